#include <gtest/gtest.h>

#include "core/interrupt/interrupt.h"

namespace tolvo {
namespace {

// A check that counts its questions and answers yes from the `yes_from`-th on.
struct Asked {
    int count = 0;
    int yes_from = 1 << 30;
};

bool ask(void* context) {
    auto* asked = static_cast<Asked*>(context);
    return ++asked->count >= asked->yes_from;
}

TEST(InterruptWatch, WithoutAWatchNothingIsInterrupted) {
    EXPECT_FALSE(interrupt_requested());
    InterruptTicker ticker(2);
    EXPECT_FALSE(ticker.tick());
    EXPECT_FALSE(ticker.tick());
}

TEST(InterruptWatch, TheFirstYesStaysWithoutAskingAgain) {
    Asked asked{0, 2};
    InterruptWatch watch(&ask, &asked);
    EXPECT_FALSE(interrupt_requested());
    EXPECT_FALSE(watch.fired());
    EXPECT_TRUE(interrupt_requested());
    EXPECT_TRUE(interrupt_requested());
    EXPECT_TRUE(watch.fired());
    EXPECT_EQ(asked.count, 2);
}

TEST(InterruptWatch, ANestedWatchGivesTheOuterOneBackAsItWas) {
    Asked outer{0, 1 << 30};
    InterruptWatch watch(&ask, &outer);
    {
        Asked inner{0, 1};
        InterruptWatch nested(&ask, &inner);
        EXPECT_TRUE(interrupt_requested());
        EXPECT_EQ(inner.count, 1);
    }
    EXPECT_FALSE(watch.fired());
    EXPECT_FALSE(interrupt_requested());
    EXPECT_EQ(outer.count, 1);
}

TEST(InterruptTicker, AsksOnceEveryPeriod) {
    Asked asked{0, 3};
    InterruptWatch watch(&ask, &asked);
    InterruptTicker ticker(4);
    int ticks = 0;
    while (!ticker.tick()) ++ticks;
    // Questions at ticks 4, 8 and 12; the third is the first yes.
    EXPECT_EQ(ticks, 11);
    EXPECT_EQ(asked.count, 3);
}

}  // namespace
}  // namespace tolvo
