#include "core/time/clock.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

TEST(Clock, WithNothingPresetTheSystemClockAnswers) {
    EXPECT_FALSE(fixed_now());
    EXPECT_EQ(preset_source(), nullptr);
    // 2020-01-01T00:00:00Z: any machine running this reads a later time.
    EXPECT_GT(clock_unix_seconds(), 1577836800);
}

}  // namespace
}  // namespace tolvo
