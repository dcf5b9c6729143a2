// The count or rank range of first, last, top and bottom over a number of items.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "exec/builtins/count_argument.h"

namespace tolvo::count_argument_test {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

CommandArg count(std::int64_t n) { return CommandArg{ArgLiteral{Value::make_int(n)}}; }
CommandArg ranks(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    return CommandArg{ArgRange{a.has_value(), a.value_or(0), b.has_value(), b.value_or(0)}};
}

struct SpanCase {
    CommandArg arg;
    std::size_t items;
    bool from_end;
    std::string span;  // "start..end", or "none"
};

std::string shown(const std::optional<CountSpan>& span) {
    return span ? std::to_string(span->start) + ".." + std::to_string(span->end) : "none";
}

class CountArgument : public ::testing::TestWithParam<SpanCase> {};

TEST_P(CountArgument, SelectsTheSpan) {
    const SpanCase& c = GetParam();
    EXPECT_EQ(shown(count_argument(&c.arg, c.items, c.from_end)), c.span);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, CountArgument,
    ::testing::Values(
        SpanCase{count(3), 10, false, "0..3"}, SpanCase{count(0), 10, false, "0..0"},
        SpanCase{count(-2), 10, false, "8..10"}, SpanCase{count(-20), 10, false, "0..10"},
        SpanCase{ranks(2, 4), 10, false, "1..4"}, SpanCase{ranks(std::nullopt, 3), 10, false, "0..3"},
        SpanCase{ranks(8, 20), 10, false, "7..10"}, SpanCase{ranks(5, 2), 10, false, "0..0"},
        SpanCase{ranks(-3, -2), 10, false, "7..9"}, SpanCase{count(3), 10, true, "7..10"},
        SpanCase{count(-2), 10, true, "0..2"}, SpanCase{ranks(2, 4), 10, true, "6..9"},
        SpanCase{ranks(2, std::nullopt), 10, true, "0..9"}, SpanCase{count(20), 10, true, "0..10"},
        SpanCase{count(0), 10, true, "0..0"}, SpanCase{count(3), 0, false, "0..0"},
        // The ends of the integers are clamped, never overflowed.
        SpanCase{count(kMax), 10, false, "0..10"}, SpanCase{count(kMin), 10, false, "0..10"},
        SpanCase{count(kMin), 10, true, "0..10"}, SpanCase{ranks(kMin, kMax), 10, true, "0..10"},
        SpanCase{ranks(std::nullopt, kMin), 10, true, "0..0"}, SpanCase{ranks(kMax, kMin), 10, false, "0..0"},
        // Anything but an integer or a rank range is no count.
        SpanCase{CommandArg{ArgLiteral{Value::make_text("x")}}, 10, false, "none"},
        SpanCase{CommandArg{ArgLiteral{Value::make_float(2.0)}}, 10, false, "none"}));

TEST(CountArgument, NoArgumentIsNoCount) { EXPECT_FALSE(count_argument(nullptr, 10, false)); }

}  // namespace
}  // namespace tolvo::count_argument_test
