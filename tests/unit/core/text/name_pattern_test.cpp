#include "core/text/name_pattern.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/text/regex.h"

namespace tolvo {
namespace {

Matcher glob_of(const std::string& text) {
    Matcher m;
    m.kind = MatcherKind::Glob;
    m.text = text;
    std::string literal;
    for (char c : text) {
        if (c == '*') {
            if (!literal.empty()) m.glob.push_back(PatternSegment::literal(literal));
            literal.clear();
            m.glob.push_back(PatternSegment::wildcard());
        } else {
            literal.push_back(c);
        }
    }
    if (!literal.empty()) m.glob.push_back(PatternSegment::literal(literal));
    return m;
}

Matcher regex_of(const std::string& text) {
    Matcher m;
    m.kind = MatcherKind::Regex;
    m.text = text;
    m.regex = cached_regex(text);
    return m;
}

struct MatchCase {
    const char* label;
    Matcher pattern;
    const char* name;
    bool expected;
};

class NamePatternMatches : public ::testing::TestWithParam<MatchCase> {};

TEST_P(NamePatternMatches, Decides) {
    EXPECT_EQ(name_pattern_matches(GetParam().pattern, GetParam().name), GetParam().expected)
        << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamePatternMatches,
    ::testing::Values(MatchCase{"literal equal", Matcher::name("ab"), "ab", true},
                      MatchCase{"literal longer", Matcher::name("ab"), "abc", false},
                      MatchCase{"literal case", Matcher::name("ab"), "AB", false},
                      MatchCase{"glob middle", glob_of("a*c"), "abc", true},
                      MatchCase{"glob over slash", glob_of("a*c"), "a/c", true},
                      MatchCase{"glob wrong end", glob_of("a*c"), "abd", false},
                      MatchCase{"glob empty star", glob_of("a*c"), "ac", true},
                      MatchCase{"glob overlap", glob_of("ab*ba"), "aba", false},
                      MatchCase{"glob two stars", glob_of("*b*d*"), "abcde", true},
                      MatchCase{"glob order", glob_of("*d*b*"), "abcde", false},
                      MatchCase{"glob whole text", glob_of("ab"), "cabin", false},
                      MatchCase{"glob leading", glob_of("*.json"), "a.json", true},
                      MatchCase{"glob leading miss", glob_of("*.json"), "a.jsonl", false},
                      MatchCase{"regex anywhere", regex_of("b"), "abc", true},
                      MatchCase{"regex anchored", regex_of("^b"), "abc", false},
                      MatchCase{"regex cabin", regex_of("ab"), "cabin", true},
                      MatchCase{"regex unicode class", regex_of("^\\w+$"), "\xc3\xa9t\xc3\xa9", true},
                      MatchCase{"any", Matcher::any(), "", true},
                      MatchCase{"dot", Matcher::dot(), "x", true}));

LabelMatcher literal(const char* text, bool negated) { return {Matcher::name(text), negated}; }

struct GroupCase {
    const char* label;
    std::vector<LabelMatcher> group;
    std::vector<std::string> labels;
    bool expected;
};

class GroupAccepts : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupAccepts, Decides) {
    EXPECT_EQ(name_pattern_group_accepts(GetParam().group, GetParam().labels), GetParam().expected)
        << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupAccepts,
    ::testing::Values(GroupCase{"negated x on y", {literal("x", true)}, {"y"}, true},
                      GroupCase{"negated x on x,y", {literal("x", true)}, {"x", "y"}, false},
                      GroupCase{"negated x on none", {literal("x", true)}, {}, true},
                      GroupCase{"plain x on none", {literal("x", false)}, {}, false},
                      GroupCase{"plain x on y,x", {literal("x", false)}, {"y", "x"}, true},
                      GroupCase{"second literal", {literal("a", false), literal("b", false)}, {"b"}, true},
                      GroupCase{"any on labels", {{Matcher::any(), false}}, {"q"}, true}));

TEST(RegexCache, CompilesOnceAndRemembersFailures) {
    auto a = cached_regex("x+y");
    auto b = cached_regex("x+y");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(cached_regex("X+y"), a);
    EXPECT_EQ(cached_regex("("), nullptr);
    const std::size_t size = regex_cache_size();
    EXPECT_EQ(cached_regex("("), nullptr);
    EXPECT_EQ(regex_cache_size(), size);
}

TEST(RegexCache, EmptiedWholeWhenAMissFindsItFull) {
    std::thread([] {
        auto first = cached_regex("p0");
        for (std::size_t i = 1; i < kRegexCacheLimit; ++i) cached_regex("p" + std::to_string(i));
        EXPECT_EQ(regex_cache_size(), kRegexCacheLimit);
        EXPECT_EQ(cached_regex("p0"), first);  // a hit does not clear
        cached_regex("p-new");
        EXPECT_EQ(regex_cache_size(), 1u);
        auto again = cached_regex("p0");
        EXPECT_NE(again, first);  // compiled anew
        EXPECT_EQ(regex_cache_size(), 2u);
    }).join();
}

struct PatternValueCase {
    const char* label;
    Value value;
    Value pattern;
    bool expect;
    bool result;
};

class ValueMatchesPattern : public ::testing::TestWithParam<PatternValueCase> {};

TEST_P(ValueMatchesPattern, Decides) {
    const auto& c = GetParam();
    EXPECT_EQ(value_matches_pattern(c.value, c.pattern, c.expect), c.result) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueMatchesPattern,
    ::testing::Values(
        PatternValueCase{"null plain", Value::null(), Value::make_text("a"), true, false},
        PatternValueCase{"null negated", Value::null(), Value::make_text("a"), false, true},
        PatternValueCase{"null pattern", Value::make_text("a"), Value::null(), true, false},
        PatternValueCase{"bad pattern plain", Value::make_text("("), Value::make_text("("), true, false},
        PatternValueCase{"bad pattern negated", Value::make_text("("), Value::make_text("("), false, false},
        PatternValueCase{"number display", Value::make_int(12), Value::make_text("^1"), true, true},
        PatternValueCase{"number negated", Value::make_int(12), Value::make_text("^1"), false, false},
        PatternValueCase{"no match negated", Value::make_text("abc"), Value::make_text("z"), false, true}));

}  // namespace
}  // namespace tolvo
