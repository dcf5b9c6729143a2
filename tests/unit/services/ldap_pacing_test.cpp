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
// result, its messages (entries and result), and all the messages received in that time.
struct Seen {
    SearchPacing::Span waited;
    SearchPacing::Span took;
    std::uint64_t own;
    std::uint64_t all;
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

// slapd on this machine: a unit of 1,000 people streams for some 8 ms after 150 us; a unit of
// ten comes in 125 us after 250.
const Seen kNearLarge{microseconds(150), milliseconds(8), 1001, 1001};
const Seen kNearSmall{microseconds(250), microseconds(125), 11, 11};

std::vector<Seen> large_after_small(std::size_t small) {
    std::vector<Seen> out{kNearLarge};
    out.insert(out.end(), small, kNearSmall);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Searches, Pacing,
    ::testing::Values(
        PacingCase{"nothing answered yet", {}, 1},
        PacingCase{"a near server's large listings", {kNearLarge}, 1},
        PacingCase{"a far server's large listings", {{milliseconds(10), milliseconds(13), 1001, 1001}}, 3},
        PacingCase{"a near server's small listings", {kNearSmall}, 32},
        PacingCase{"a far server's small listings", {{milliseconds(10), microseconds(200), 11, 11}}, 32},
        PacingCase{"an entry that comes with its result", {{microseconds(250), microseconds(0), 2, 2}}, 32},
        // Three quarters of the 12 ms were other searches' messages: 3 ms were its own.
        PacingCase{"a listing interleaved with others", {{milliseconds(3), milliseconds(12), 250, 1000}}, 3},
        // A wait lengthened by searches queued ahead says nothing of the server's distance.
        PacingCase{"the least wait", {kNearLarge, {milliseconds(40), milliseconds(8), 1001, 1001}}, 1},
        PacingCase{"a large listing after small ones", {kNearSmall, kNearSmall, kNearSmall, kNearLarge}, 1},
        PacingCase{"a small listing after a large one", large_after_small(1), 1},
        PacingCase{"many small listings after a large one", large_after_small(20), 32}));

}  // namespace
}  // namespace tolvo::ldap
