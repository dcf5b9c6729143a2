#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "services/ldap/connection.h"

namespace tolvo::ldap {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// A search as the connection saw it: the wait for its first message, the time from there to its
// result, and how many of the messages received in that time were its own.
struct Seen {
    SearchPacing::Span waited;
    SearchPacing::Span took;
    std::uint64_t own = 1;
    std::uint64_t all = 1;
};

struct PacingCase {
    const char* what;
    std::vector<Seen> searches;
    std::size_t in_flight;
};

class Pacing : public ::testing::TestWithParam<PacingCase> {};

TEST_P(Pacing, KeepsInFlight) {
    SearchPacing pacing;
    for (const Seen& seen : GetParam().searches) {
        pacing.first_answered(seen.waited);
        pacing.streamed(seen.took, seen.own, seen.all);
    }
    EXPECT_EQ(pacing.in_flight(), GetParam().in_flight) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Searches, Pacing,
    ::testing::Values(
        PacingCase{"nothing answered yet", {}, 1},
        // slapd on this machine: a unit of 1,000 people streams for some 8 ms after 150 us.
        PacingCase{"a near server's large listings", {{microseconds(150), milliseconds(8)}}, 1},
        PacingCase{"a far server's large listings", {{milliseconds(10), milliseconds(13)}}, 3},
        PacingCase{"listings whose entries come with their result", {{microseconds(250), microseconds(0)}}, 32},
        PacingCase{"a far server's small listings", {{milliseconds(10), microseconds(200)}}, 32},
        // Three quarters of the 12 ms were other searches' messages: 3 ms were its own.
        PacingCase{"a listing interleaved with others", {{milliseconds(3), milliseconds(12), 250, 1000}}, 3},
        // A wait lengthened by searches queued ahead says nothing of the server's distance.
        PacingCase{"the least wait",
                   {{microseconds(150), milliseconds(8)}, {milliseconds(40), milliseconds(8)}}, 1},
        // One small listing among large ones moves the average a quarter of the way.
        PacingCase{"the recent listings' average",
                   {{microseconds(150), milliseconds(8)}, {microseconds(150), milliseconds(8)},
                    {microseconds(150), microseconds(10)}},
                   1}));

}  // namespace
}  // namespace tolvo::ldap
