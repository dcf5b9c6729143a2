#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "services/ldap/reply_clock.h"

namespace tolvo::ldap {
namespace {

using std::chrono::milliseconds;

// A message of exchange `of`, come `after` the one before it (the first after the wait began).
struct Message {
    std::size_t of;
    milliseconds after;
};

struct ClockCase {
    const char* what;
    std::size_t exchanges;
    std::vector<Message> messages;
    // The message at which an exchange first passes its whole limit (5 s for an idle limit of 1 s).
    std::optional<std::size_t> over_at;
};

class Charges : public ::testing::TestWithParam<ClockCase> {};

TEST_P(Charges, EndAnExchangeAtItsOwnLimit) {
    const ClockCase& c = GetParam();
    WaitClock::time_point now{};
    ReplyClock clock(1, now);
    std::vector<ReplyClock::Span> charged(c.exchanges);
    std::optional<std::size_t> over;
    for (std::size_t i = 0; i < c.messages.size() && !over; ++i) {
        now += c.messages[i].after;
        if (!clock.charge(charged[c.messages[i].of], now)) over = i;
    }
    EXPECT_EQ(over, c.over_at) << c.what;
}

// Listings of 32 exchanges of 11 messages each, 20 ms apart, in the order `order` gives.
std::vector<Message> listings(const std::vector<std::size_t>& order) {
    std::vector<Message> out;
    for (const std::size_t of : order) out.insert(out.end(), 11, Message{of, milliseconds(20)});
    return out;
}

std::vector<std::size_t> in_order() {
    std::vector<std::size_t> out(32);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
    return out;
}

std::vector<std::size_t> first_last() {
    std::vector<std::size_t> out = in_order();
    std::rotate(out.begin(), out.begin() + 1, out.end());
    return out;
}

// The first exchange's answer begun, held back while the 31 others come, then ended.
std::vector<Message> held_back() {
    std::vector<Message> out(5, Message{0, milliseconds(20)});
    for (std::size_t of = 1; of < 32; ++of) out.insert(out.end(), 11, Message{of, milliseconds(20)});
    out.insert(out.end(), 6, Message{0, milliseconds(20)});
    return out;
}

// Exchanges 0 and 1 sent a message each 900 ms in turn: each is charged only its own.
std::vector<Message> two_trickles() {
    std::vector<Message> out;
    for (int i = 0; i < 10; ++i) out.push_back(Message{static_cast<std::size_t>(i % 2), milliseconds(900)});
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, Charges,
    ::testing::Values(
        // 7 s in all, past any exchange's limit counted from the start, but 220 ms each.
        ClockCase{"32 answers in the order sent", 32, listings(in_order()), std::nullopt},
        ClockCase{"the first sent answered last", 32, listings(first_last()), std::nullopt},
        ClockCase{"the first's answer held back behind the others'", 32, held_back(), std::nullopt},
        // 900 ms apart, within the idle limit each: the sixth makes 5.4 s.
        ClockCase{"one exchange trickling", 1, std::vector<Message>(8, Message{0, milliseconds(900)}), 5},
        ClockCase{"two trickling in turn", 2, two_trickles(), std::nullopt},
        ClockCase{"the whole limit to the end", 1, {{0, milliseconds(4000)}, {0, milliseconds(1000)}}, std::nullopt},
        ClockCase{"just past the whole limit", 1, {{0, milliseconds(4000)}, {0, milliseconds(1001)}}, 1}));

// The wait for the next message ends at the idle limit, or sooner where even the exchange with
// the most time left could not be charged it; a wait that is none of theirs is charged to none.
TEST(ReplyClock, WaitsWhileAnExchangeCouldBeCharged) {
    WaitClock::time_point now{};
    ReplyClock clock(1, now);
    EXPECT_EQ(clock.whole_seconds(), 5u);
    ReplyClock::Span charged{};
    now += milliseconds(4500);
    ASSERT_TRUE(clock.charge(charged, now));
    EXPECT_EQ(clock.left(charged), milliseconds(500));
    EXPECT_EQ(clock.idle_end(now), now + milliseconds(1000));
    EXPECT_EQ(clock.whole_end(clock.left(charged)), now + milliseconds(500));
    EXPECT_EQ(clock.whole_end(clock.left(ReplyClock::Span{})), now + milliseconds(5000));
    now += milliseconds(3000);
    clock.restart(now);
    now += milliseconds(400);
    EXPECT_TRUE(clock.charge(charged, now));
    now += milliseconds(200);
    EXPECT_FALSE(clock.charge(charged, now));
    EXPECT_EQ(clock.left(charged), ReplyClock::Span::zero());
}

// An idle limit too large to count in the clock's span waits as long as the clock can.
TEST(ReplyClock, SaturatesAHugeLimit) {
    const WaitClock::time_point now{};
    ReplyClock clock(~std::uint64_t{0}, now);
    EXPECT_GT(clock.idle_end(now), now + std::chrono::hours(24 * 365 * 20));
    ReplyClock::Span charged{};
    EXPECT_TRUE(clock.charge(charged, now + std::chrono::hours(24 * 365)));
    EXPECT_GT(clock.whole_end(clock.left(charged)), now);
}

}  // namespace
}  // namespace tolvo::ldap
