// The ordered build of bucket lists and the weighted build of JSON tailorings.
#include "libs/sertalo/weights.h"

#include <gtest/gtest.h>

#include "libs/sertalo/collator.h"

namespace tolvo::sertalo {
namespace {

CollationElement base_first(std::uint32_t cp) {
    ElementRun run;
    EXPECT_TRUE(base_table().lookup(cp, run)) << cp;
    return run[0] & ~CollationElement{0xFF};
}
std::uint32_t p(std::uint32_t cp) { return primary_of(base_first(cp)); }

BucketList buckets(std::vector<std::vector<std::uint32_t>> b, std::vector<std::string> reorder = {}) {
    BucketList list;
    list.buckets = std::move(b);
    list.reorder = std::move(reorder);
    return list;
}

std::string error_of(const BucketList& list) {
    auto built = build_ordered_weights(list, base_table());
    return built ? "ok" : debug_text(built.error());
}

// The primary that follows `after` in a new bucket: its last significant byte raised by one,
// then the byte 2k + 2.
std::uint32_t next_primary(std::uint32_t after, std::uint32_t k) {
    auto placed = placed_primary(after, std::nullopt, k, 0);
    EXPECT_TRUE(placed);
    return *placed;
}

TEST(OrderedBuild, TheEmptyListHasNoWeights) {
    auto built = build_ordered_weights(BucketList{}, base_table());
    ASSERT_TRUE(built);
    EXPECT_TRUE(built->singles.empty());
    EXPECT_FALSE(built->reorder);
}

TEST(OrderedBuild, AnchorsKeepTheirBaseElements) {
    auto built = build_ordered_weights(buckets({{'A', 'a'}, {'B', 'b'}}), base_table());
    ASSERT_TRUE(built);
    EXPECT_EQ(built->singles.at('A'), base_first('A'));
    EXPECT_EQ(built->singles.at('a'), base_first('a'));
    EXPECT_EQ(tertiary_of(built->singles.at('A')) >> 6, 2);
}

TEST(OrderedBuild, PlacesNewLettersInTheGapAfterTheirAnchor) {
    EXPECT_EQ(placed_primary(0x2B000000, std::nullopt, 1, 0).value(), 0x2C040000u);
    EXPECT_EQ(placed_primary(0x2B000000, std::nullopt, 2, 0).value(), 0x2C060000u);
    EXPECT_EQ(placed_primary(0x2B100000, std::nullopt, 1, 0).value(), 0x2B110400u);
    EXPECT_EQ(placed_primary(0, 0x2B000000u, 1, 0).value(), 0x2A040000u);
    // Anchors out of root order: b, a, c keeps the chain b, c and places a after b.
    auto built = build_ordered_weights(buckets({{'b'}, {'a'}, {'c'}}), base_table());
    ASSERT_TRUE(built);
    EXPECT_EQ(built->singles.at('b'), base_first('b'));
    EXPECT_EQ(primary_of(built->singles.at('a')), next_primary(p('b'), 1));
    EXPECT_EQ(built->singles.at('c'), base_first('c'));
}

TEST(OrderedBuild, ReportsExhaustedGapsAndMissingAnchors) {
    std::vector<std::vector<std::uint32_t>> many{{'a'}};
    for (std::uint32_t i = 0; i < 126; ++i) many.push_back({0xE000 + i});  // private use: no base entry
    EXPECT_EQ(error_of(buckets(many)), "ok");
    many.push_back({0xE000 + 126});
    EXPECT_EQ(error_of(buckets(many)), "PrimaryGapExhausted { count: 127 }");
    EXPECT_EQ(error_of(buckets({{0xE000}, {0xE001}})), "UnanchoredInsertion");
    // U+2F00 has one element whose primary has four significant bytes.
    ASSERT_EQ(significant_bytes(p(0x2F00)), 4);
    EXPECT_EQ(error_of(buckets({{'a'}, {0x2F00}, {0xE000}})), "AnchorTooDeep { bucket: 2 }");
    EXPECT_EQ(placed_primary(0, 0x2B03u << 16, 1, 0).error(), TailoringError::anchor_too_deep(0));
    EXPECT_EQ(error_of(buckets({{'a'}}, {"Hani"})), "UnsupportedReorderGroup { name: \"Hani\" }");
}

TEST(OrderedBuild, NewBucketsTakeTertiariesFromTheirMembers) {
    auto built = build_ordered_weights(buckets({{'a'}, {0xE000}, {0xE001, 0xE002}}), base_table());
    ASSERT_TRUE(built);
    EXPECT_EQ(tertiary_of(built->singles.at(0xE000)), 0x05);
    EXPECT_EQ(tertiary_of(built->singles.at(0xE001)), 0x85);
    EXPECT_EQ(tertiary_of(built->singles.at(0xE002)), 0x05);
    EXPECT_EQ(primary_of(built->singles.at(0xE001)), primary_of(built->singles.at(0xE002)));
}

TEST(OrderedBuild, AnAccentedMemberOfAnAnchorFollowsItsBaseLetter) {
    // A, a, Á, á: A fixes the primary, so the bucket is an anchor; Á keeps its accent.
    auto list = buckets({{'A', 'a', 0xC1, 0xE1}});
    auto built = build_ordered_weights(list, base_table());
    ASSERT_TRUE(built);
    EXPECT_FALSE(built->singles.contains(0xC1));
    Collator c{"t", std::move(*built), CaseOrder::Ignore, TailoringTier::Perfect, {}};
    EXPECT_EQ(c.compare("A", "\u00C1"), -1);
    EXPECT_EQ(c.compare("a", "\u00E1"), -1);
    EXPECT_EQ(c.compare("\u00C1", "\u00E1"), 0);
}

TEST(OrderedBuild, ReorderedTailoredLettersMoveTheirLeadByte) {
    auto built = build_ordered_weights(buckets({{'a'}, {0xE000}}, {"Grek"}), base_table());
    ASSERT_TRUE(built);
    auto map = build_reorder_map(base_table(), {"Grek"});
    EXPECT_EQ(built->singles.at(0xE000) >> 56, (*map)[next_primary(p('a'), 1) >> 24]);
}

TEST(AnchorChain, KeepsTheEarliestLongestRisingRun) {
    EXPECT_EQ(select_anchor_chain({{true, 0x2D}, {true, 0x2B}, {true, 0x2F}}), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(select_anchor_chain({{true, 5}, {true, 5}}), (std::vector<bool>{true, false}));
    EXPECT_EQ(select_anchor_chain({{false, 0}, {false, 0}}), (std::vector<bool>{false, false}));
}

void append_member(std::string& out, std::uint32_t cp) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
}

Tailoring spec(std::vector<std::vector<std::string>> alphabet) {
    Tailoring t;
    t.locale = "t";
    t.alphabet = std::move(alphabet);
    return t;
}

std::expected<TailoredWeights, TailoringError> weigh(const Tailoring& t) {
    return assign_tailored_weights(t, base_table(), fold_table());
}

std::string weigh_error(const Tailoring& t) {
    auto w = weigh(t);
    return w ? "ok" : debug_text(w.error());
}

TEST(WeightedBuild, PlacesADigraphBetweenItsNeighbours) {
    Tailoring t = spec({{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}, {"h"}, {"ch"}, {"i"}, {"j"}});
    t.digraphs.push_back({'c', 'h', 13});
    auto w = weigh(t);
    ASSERT_TRUE(w) << debug_text(w.error());
    ASSERT_EQ(w->digraphs.size(), 1u);
    const CollationElement ch = w->digraphs[0].element;
    EXPECT_EQ(primary_of(ch), next_primary(p('h'), 1));
    EXPECT_GT(primary_of(ch), p('h'));
    EXPECT_LT(primary_of(ch), p('i'));
    EXPECT_EQ(secondary_of(ch), 0x0500);
    EXPECT_EQ(w->singles.at('h'), base_first('h'));
    EXPECT_EQ(w->digraph_firsts, (std::vector<std::uint32_t>{'c'}));
    EXPECT_EQ(w->digraph_seconds, (std::vector<std::uint32_t>{'h'}));
}

TEST(WeightedBuild, TieGroupsShareAPrimary) {
    auto w = weigh(spec({{"d", "đ", "ð"}, {"z"}, {"æ", "ä"}, {"ø", "ö", "ő"}}));
    ASSERT_TRUE(w) << debug_text(w.error());
    EXPECT_EQ(w->singles.at('d'), base_first('d'));
    EXPECT_EQ(primary_of(w->singles.at(0x111)), p('d'));
    EXPECT_EQ(secondary_of(w->singles.at(0x111)), 0x0604);
    EXPECT_EQ(secondary_of(w->singles.at(0xF0)), 0x0606);
    EXPECT_EQ(primary_of(w->singles.at(0xE6)), next_primary(p('z'), 1));
    EXPECT_EQ(primary_of(w->singles.at(0xE4)), next_primary(p('z'), 1));
    EXPECT_EQ(primary_of(w->singles.at(0xF8)), next_primary(p('z'), 2));
}

TEST(WeightedBuild, PlacesBucketsBeforeTheFirstAnchor) {
    auto w = weigh(spec({{"x"}, {"b"}, {"c"}}));
    ASSERT_TRUE(w);
    EXPECT_EQ(primary_of(w->singles.at('x')), placed_primary(0, p('b'), 1, 0).value());
    EXPECT_LT(primary_of(w->singles.at('x')), p('b'));
    auto a = weigh(spec({{"A"}}));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->singles.at('A'), base_first('A'));
}

TEST(WeightedBuild, ReportsItsFaults) {
    EXPECT_EQ(weigh_error(spec({{"ch"}, {"dz"}})), "UnanchoredInsertion");
    Tailoring amb = spec({{"s"}, {"sz"}, {"zs"}});
    amb.digraphs = {{'s', 'z', 13}, {'z', 's', 13}};
    EXPECT_EQ(weigh_error(amb), "AmbiguousDigraphs { cp: 's' }");
    Tailoring self = spec({{"s"}, {"ss"}});
    self.digraphs = {{'s', 's', 13}};
    EXPECT_EQ(weigh_error(self), "AmbiguousDigraphs { cp: 's' }");
    EXPECT_EQ(weigh_error(spec({{"a"}, {"abc"}})), "Malformed(\"alphabet entry \\\"abc\\\" has more than two codepoints\")");
    Tailoring lone = spec({{"a"}, {"c"}});
    lone.digraphs = {{'c', 'h', 13}};
    EXPECT_EQ(weigh_error(lone), "Malformed(\"digraph [c, h] has no matching alphabet entry\")");
    Tailoring eq = spec({{"a"}, {"ch"}});
    eq.equivalents = {{"ch", {0x1C6}}};
    EXPECT_EQ(weigh_error(eq), "Malformed(\"equivalents key \\\"ch\\\" is not a single-codepoint alphabet member\")");
    Tailoring der = spec({{"a"}});
    der.derived = {{"a", 0x1E01, 0}};
    EXPECT_EQ(weigh_error(der), "Malformed(\"derived mark '\\\\u{0}' has no base secondary\")");
    der.derived = {{"q", 0x1E01, 0x325}};
    EXPECT_EQ(weigh_error(der), "Malformed(\"derived member \\\"q\\\" is not a single-codepoint alphabet member\")");
    // A tie group holds at most 127 members: the 128th finds no secondary left.
    Tailoring gap = spec({{"a"}});
    for (std::uint32_t m = 0; m < 126; ++m) {
        std::string member;
        append_member(member, 0xE000 + m);
        gap.alphabet[0].push_back(member);
    }
    EXPECT_EQ(weigh_error(gap), "ok");
    gap.alphabet[0].push_back("\uE07E");
    EXPECT_EQ(weigh_error(gap), "SecondaryGapExhausted { anchor: 1280 }");
}

TEST(WeightedBuild, PrecomposedAndDecompositions) {
    Tailoring t = spec({{"d"}, {"dž"}, {"e"}});
    t.digraphs = {{'d', 0x17E, 13}};
    t.precomposed = {{"dž", {0x1C6, 0x1C5, 0x1C4, 'd'}}};
    t.decompositions = {{0x10F, 'd', 0x30C}, {0x10E, 'D', 0x30C}, {0x10F, 'e', 0x301}};
    auto w = weigh(t);
    ASSERT_TRUE(w) << debug_text(w.error());
    const CollationElement dz = w->digraphs[0].element;
    EXPECT_EQ(w->singles.at(0x1C6), with_tertiary(dz, 0x07));
    EXPECT_EQ(w->singles.at(0x1C4), with_tertiary(dz, 0x87));
    EXPECT_EQ(w->singles.at(0x1C5), with_tertiary(dz, 0x47));
    EXPECT_EQ(w->singles.at('d'), base_first('d')) << "a precomposed list never replaces an alphabet member";
    ASSERT_EQ(w->decompositions.size(), 1u) << "equal keys after folding keep the first";
    EXPECT_EQ(w->decompositions[0].key, 0x10Fu);
    EXPECT_EQ(w->decompositions[0].base, static_cast<std::uint32_t>('d'));
    EXPECT_EQ(w->digraph_firsts, (std::vector<std::uint32_t>{'d', 0x10F}));
}

TEST(WeightedBuild, ReorderMovesEveryStoredPrimary) {
    Tailoring t = spec({{"а"}, {"я"}, {"ѣ"}});
    t.decompositions = {{0x439, 0x438, 0x306}};
    t.reorder = {"Cyrl"};
    auto w = weigh(t);
    ASSERT_TRUE(w);
    auto map = build_reorder_map(base_table(), {"Cyrl"});
    EXPECT_EQ(w->singles.at(0x430), reorder_element(base_first(0x430), *map));
    EXPECT_EQ(w->decompositions[0].element, base_first(0x306)) << "a zero primary stays";
}

}  // namespace
}  // namespace tolvo::sertalo
