// Building a block's tier from its source, caching it once, and the index of
// token forms.
#include "text/tier/tier_cache.h"

#include <gtest/gtest.h>

#include "libs/plexadon/bond_file.h"

namespace tolvo {
namespace {

TEST(BuildTier, GivenSpansWinThenTitlesThenTheRules) {
    const std::string text = "  Chapter 1. Two.  ";
    const SentenceSpans given = {{2, 12}};
    EXPECT_EQ(build_tier({text, &given, true, nullptr}).sentences,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 12}}));
    EXPECT_EQ(build_tier({text, nullptr, true, nullptr}).sentences,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 17}}));
    EXPECT_EQ(build_tier({text, nullptr, false, nullptr}).sentences.size(), 2u);
    // A text of white space only: one sentence over the whole of it, no tokens.
    const Tier blank = build_tier({"   ", nullptr, false, nullptr});
    EXPECT_EQ(blank.sentences, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 3}}));
    EXPECT_TRUE(blank.tokens.empty());

    plexadon::IncludeContext context;
    auto en = plexadon::parse_bond_file("#!cldr en", context);
    ASSERT_TRUE(en);
    EXPECT_EQ(build_tier({"Mr. Smith left. Bye.", nullptr, false, &*en}).sentences.size(), 2u);
    EXPECT_EQ(build_tier({"Mr. Smith left. Bye.", nullptr, false, nullptr}).sentences.size(), 3u);
}

TEST(TierCache, BuildsEachTierOnceAndSharesIt) {
    TierCache cache;
    int builds = 0;
    auto make = [&] {
        ++builds;
        return build_tier({"One. Two.", nullptr, false, nullptr});
    };
    const auto first = cache.get(4, make);
    const auto again = cache.get(4, make);
    EXPECT_EQ(first.get(), again.get());
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(cache.find(5), nullptr);
    cache.clear();
    EXPECT_EQ(cache.find(4), nullptr);
    // A tier handed out stays valid after the cache drops it.
    EXPECT_EQ(first->sentences.size(), 2u);
    cache.get(4, make);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(cache.built(), 2u);
}

}  // namespace
}  // namespace tolvo
