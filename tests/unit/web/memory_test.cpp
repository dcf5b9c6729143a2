// Link figures of a saved website, and the in-memory page store built from
// saved pages: its orders, indexes and answers.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <numeric>

#include "web/db/analyze.h"

namespace tolvo {
namespace {

using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

TEST(AnalyzeLinks, EmptyInputGivesNothing) {
    EXPECT_TRUE(analyze_links({}, {{1, 2}}, {{1, 3}}).empty());
}

TEST(AnalyzeLinks, SinglePageKeepsRankOne) {
    const std::vector<PageStats> out = analyze_links({7}, {}, {});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].page_id, 7);
    EXPECT_EQ(out[0].pagerank, 1.0);
    EXPECT_EQ(out[0].in_degree + out[0].out_degree + out[0].mutual_degree + out[0].redlinks, 0u);
}

TEST(AnalyzeLinks, OneLinkAfterTwentyIterations) {
    const std::vector<PageStats> out = analyze_links({10, 20}, {{10, 20}}, {});
    ASSERT_EQ(out.size(), 2u);
    // Twenty iterations exactly: the limit 20/57 lies below, and 19 or 21
    // iterations differ in the ninth digit.
    EXPECT_EQ(out[0].pagerank, 0x1.674c5a31c93d6p-2);
    EXPECT_EQ(out[1].pagerank, 0x1.4c59d2e71b614p-1);
    EXPECT_GT(out[0].pagerank, 20.0 / 57.0);
    EXPECT_EQ(out[0].out_degree, 1u);
    EXPECT_EQ(out[0].in_degree, 0u);
    EXPECT_EQ(out[1].in_degree, 1u);
    EXPECT_EQ(out[1].out_degree, 0u);
    EXPECT_EQ(out[0].mutual_degree + out[1].mutual_degree, 0u);
}

TEST(AnalyzeLinks, MutualPairAndIgnoredLinks) {
    // Self-links, repeats and links naming pages outside the list change nothing.
    const Pairs noisy = {{1, 2}, {2, 1}, {1, 1}, {1, 2}, {1, 2}, {2, 99}, {99, 1}, {2, 2}};
    const std::vector<PageStats> out = analyze_links({1, 2}, noisy, {});
    const std::vector<PageStats> plain = analyze_links({1, 2}, {{1, 2}, {2, 1}}, {});
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(out[i].pagerank, 0.5);
        EXPECT_EQ(out[i].pagerank, plain[i].pagerank);
        EXPECT_EQ(out[i].in_degree, 1u);
        EXPECT_EQ(out[i].out_degree, 1u);
        EXPECT_EQ(out[i].mutual_degree, 1u);
    }
}

TEST(AnalyzeLinks, RanksSumToOneWithDanglingPages) {
    std::vector<std::int64_t> ids(50);
    std::iota(ids.begin(), ids.end(), 1);
    Pairs pairs;
    for (std::int64_t i = 1; i <= 20; ++i)
        for (std::int64_t j = 1; j <= i % 7; ++j) pairs.emplace_back(i, (i * 13 + j * 7) % 50 + 1);
    const std::vector<PageStats> out = analyze_links(ids, pairs, {});
    double sum = 0;
    for (const PageStats& s : out) sum += s.pagerank;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    const std::vector<PageStats> again = analyze_links(ids, pairs, {});
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(std::bit_cast<std::uint64_t>(out[i].pagerank),
                                                           std::bit_cast<std::uint64_t>(again[i].pagerank));
}

TEST(AnalyzeLinks, RedLinksAndRepeatedIds) {
    // 5 appears twice: only its later place takes links; 8 is not analysed.
    const std::vector<PageStats> out = analyze_links({5, 6, 5}, {{6, 5}, {5, 6}}, {{6, 4}, {8, 2}});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].page_id, 5);
    EXPECT_EQ(out[0].in_degree + out[0].out_degree, 0u);
    EXPECT_EQ(out[2].in_degree, 1u);
    EXPECT_EQ(out[2].mutual_degree, 1u);
    EXPECT_EQ(out[1].redlinks, 4u);
    EXPECT_EQ(out[0].redlinks, 0u);
}

}  // namespace
}  // namespace tolvo
