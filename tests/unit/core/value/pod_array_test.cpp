#include "core/value/pod_array.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace tolvo::json {
namespace {

// Growing from the heap into a mapping and remapping it keeps every element.
TEST(PodArray, GrowthKeepsTheElements) {
    PodArray<std::uint64_t> a;
    for (std::uint64_t i = 0; i < 3'000'000; ++i) a.push_back(i * 7);
    ASSERT_EQ(a.size(), 3'000'000u);
    bool intact = true;
    for (std::uint64_t i = 0; i < a.size(); ++i) intact = intact && a[i] == i * 7;
    EXPECT_TRUE(intact);
    PodArray<std::uint64_t> moved = std::move(a);
    EXPECT_EQ(moved.size(), 3'000'000u);
    EXPECT_EQ(moved.back(), 2'999'999u * 7);
    EXPECT_TRUE(a.empty());
}

// A hint the system cannot meet is dropped; the array stays usable.
TEST(PodArray, RefusedHintIsOnlyMissed) {
    PodArray<std::uint64_t> a;
    a.push_back(1);
    a.reserve_hint(std::size_t{1} << 60);
    a.reserve_hint(std::size_t{1} << 44);  // 128 TiB of address space
    a.push_back(2);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], 1u);
    EXPECT_EQ(a[1], 2u);
}

}  // namespace
}  // namespace tolvo::json
