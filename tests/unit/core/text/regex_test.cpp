#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/text/regex.h"

namespace tolvo {
namespace {

struct SearchCase {
    const char* pattern;
    const char* subject;
    bool found;
    const char* text;  // the whole match when found
};

class RegexSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(RegexSearch, FindsFirstMatch) {
    const auto& c = GetParam();
    auto re = Regex::compile(c.pattern);
    ASSERT_TRUE(re.has_value()) << c.pattern << ": " << re.error();
    auto m = re->search(c.subject);
    ASSERT_EQ(m.has_value(), c.found) << c.pattern << " over " << c.subject;
    if (m) {
        EXPECT_EQ(m->text(), c.text) << c.pattern;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Regex, RegexSearch,
    ::testing::Values(
        SearchCase{"a.c", "xxabcxx", true, "abc"},
        SearchCase{"^abc$", "abc", true, "abc"},
        SearchCase{"^b", "abc", false, ""},
        // Unicode word characters and boundaries
        SearchCase{"\\w+", "  Größe ", true, "Größe"},
        SearchCase{"\\bstra\\b", "straße stra", true, "stra"},
        SearchCase{"\\bstra", "straße", true, "stra"},
        SearchCase{"stra\\b", "straße", false, ""},
        SearchCase{"\\w+", "Привет, мир", true, "Привет"},
        SearchCase{"\\d+", "x٣٤y", true, "٣٤"},
        SearchCase{"\\s", "a\u00A0b", true, "\u00A0"},
        SearchCase{"(?i)ÄBC", "äbc", true, "äbc"},
        SearchCase{".", "é", true, "é"},
        SearchCase{"(?P<y>\\d{4})", "in 2024", true, "2024"},
        // invalid UTF-8 in the subject never matches but does not stop the search
        SearchCase{"b+", "a\xff\xfe" "bb", true, "bb"},
        SearchCase{".b", "\xff" "b" "\xc3" "b", false, ""}));

TEST(Regex, CompileErrorsCarryTheEngineMessage) {
    struct Case {
        const char* pattern;
        const char* error;
    };
    const Case cases[] = {
        {"(a", "missing closing parenthesis at offset 2"},
        {"a)", "unmatched closing parenthesis at offset 1"},
        {"[a", "missing terminating ] for character class at offset 2"},
        {"*a", "quantifier does not follow a repeatable item at offset 0"},
        {"a\xff", "UTF-8 error: illegal byte (0xfe or 0xff) at offset 1"},
    };
    for (const auto& c : cases) {
        auto re = Regex::compile(c.pattern);
        ASSERT_FALSE(re.has_value()) << c.pattern;
        EXPECT_EQ(re.error(), c.error);
    }
}

TEST(Regex, GroupsAndNamedGroups) {
    auto re = Regex::compile("(?<year>\\d{4})-(?<month>\\d{2})(?:-(?<day>\\d{2}))?(x)?");
    ASSERT_TRUE(re.has_value());
    EXPECT_EQ(re->capture_count(), 4u);
    EXPECT_EQ(re->group_index("month"), 2u);
    EXPECT_EQ(re->group_index("nope"), std::nullopt);
    std::vector<std::string> names = {"", "year", "month", "day", ""};
    EXPECT_EQ(re->group_names(), names);

    std::string subject = "on 2024-05 then";
    auto m = re->search(subject);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->text(), "2024-05");
    EXPECT_EQ(m->start(), 3u);
    EXPECT_EQ(m->end(), 10u);
    EXPECT_EQ(m->group_count(), 5u);
    EXPECT_EQ(m->named("year"), "2024");
    EXPECT_EQ(m->named("month"), "05");
    EXPECT_EQ(m->named("day"), std::nullopt);  // took no part
    EXPECT_EQ(m->group(3), std::nullopt);
    EXPECT_EQ(m->group(4), std::nullopt);
    EXPECT_EQ(m->group(9), std::nullopt);
    EXPECT_EQ(m->group_range(1), (std::pair<std::size_t, std::size_t>{3, 7}));
}

TEST(Regex, SearchFromOffsetAndFullMatch) {
    auto re = Regex::compile("a+");
    ASSERT_TRUE(re.has_value());
    auto m = re->search("aa-aaa", 2);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->start(), 3u);
    EXPECT_FALSE(re->search("aa", 9).has_value());
    EXPECT_TRUE(re->match_full("aaa").has_value());
    EXPECT_FALSE(re->match_full("aab").has_value());
    EXPECT_FALSE(re->match_full("baa").has_value());
    EXPECT_TRUE(re->is_match("xa"));
}

TEST(Regex, OptionsSetFlags) {
    RegexOptions o;
    o.caseless = true;
    o.multiline = true;
    auto re = Regex::compile("^b.", o);
    ASSERT_TRUE(re.has_value());
    EXPECT_EQ(re->search("a\nBc")->text(), "Bc");
    auto plain = Regex::compile("^b.");
    EXPECT_FALSE(plain->search("a\nBc").has_value());
}

std::vector<std::string> all_texts(const Regex& re, std::string_view s) {
    std::vector<std::string> out;
    for (const auto& m : re.find_all(s)) out.emplace_back(m.text());
    return out;
}

TEST(Regex, NonOverlappingMatches) {
    using V = std::vector<std::string>;
    EXPECT_EQ(all_texts(*Regex::compile("\\w+"), "ab, cd ef"), (V{"ab", "cd", "ef"}));
    EXPECT_EQ(all_texts(*Regex::compile("aa"), "aaaaa"), (V{"aa", "aa"}));
    // Empty matches advance by one character (not one byte).
    EXPECT_EQ(all_texts(*Regex::compile("x*"), "éxx"), (V{"", "xx", ""}));
    EXPECT_EQ(all_texts(*Regex::compile("a*|b"), "b"), (V{"", "b", ""}));
    EXPECT_EQ(all_texts(*Regex::compile("q"), "abc"), V{});

    auto re = Regex::compile("\\d");
    int seen = 0;
    auto r = re->for_each_match("1 2 3 4", [&](const RegexMatch&) { return ++seen < 2; });
    EXPECT_TRUE(r.has_value());
    EXPECT_EQ(seen, 2);
}

TEST(Regex, CatastrophicPatternIsStoppedByTheLimit) {
    auto re = Regex::compile("^(a+)+$");
    ASSERT_TRUE(re.has_value());
    std::string subject(40, 'a');
    subject += "!";
    auto t0 = std::chrono::steady_clock::now();
    auto r = re->try_search(subject);
    auto elapsed = std::chrono::steady_clock::now() - t0;
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "match limit exceeded");
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    EXPECT_FALSE(re->search(subject).has_value());
    EXPECT_FALSE(re->for_each_match(subject, [](const RegexMatch&) { return true; }).has_value());
    // The same pattern still answers ordinary subjects.
    EXPECT_TRUE(re->search("aaaa").has_value());
}

TEST(Regex, InARunTheFirstLimitReachedFailsEveryLaterMatch) {
    auto re = Regex::compile("^(a+)+$");
    ASSERT_TRUE(re.has_value());
    const std::string subject = std::string(40, 'a') + "!";
    {
        RegexRunBudget budget;
        auto r = re->try_search(subject);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), "the regular expression '^(a+)+$' reached the match limit of 5000000 steps");
        EXPECT_EQ(budget.failure(), r.error());
        // Later matches of the run answer nothing, not even those that would match.
        EXPECT_FALSE(re->search("aaaa").has_value());
        EXPECT_FALSE(re->try_search("aaaa").has_value());
    }
    // Outside the run, matches are bounded one by one again.
    EXPECT_TRUE(re->search("aaaa").has_value());
    EXPECT_EQ(re->try_search(subject).error(), "match limit exceeded");
}

TEST(Regex, TheMatchesOfARunShareItsBudget) {
    auto re = Regex::compile("^(a+)+$");
    ASSERT_TRUE(re.has_value());
    // Far more than the uncharged first try, far less than the limit of one match.
    const std::string subject = std::string(16, 'a') + "!";
    EXPECT_TRUE(re->try_search(subject).has_value());
    RegexRunBudget budget(1'000'000);
    int answered = 0;
    while (re->try_search(subject)) ++answered;
    EXPECT_GT(answered, 0);
    EXPECT_EQ(budget.failure(), "the regular expression '^(a+)+$' reached the run's match budget of 1000000 steps");
    // A cheap search is not charged, but the run has failed.
    EXPECT_FALSE(re->try_search("aaaa").has_value());
}

TEST(Regex, DeepRecursionIsRefusedNotCrashing) {
    auto re = Regex::compile("(?:a|b(?R))");
    ASSERT_TRUE(re.has_value());
    std::string subject(1'000'000, 'b');
    auto r = re->try_search(subject);
    // Either a limit stops it or it reports no match; it never crashes.
    if (r) {
        EXPECT_FALSE(r->has_value());
    }
}

TEST(Regex, EscapeMatchesTheLiteralText) {
    const std::string texts[] = {"a.b*c", "(x)[y]{z}", "^$|?+\\", "tab\there", "ünï code", "# x",
                                 std::string("nul\0x", 5)};
    for (const std::string& lit : texts) {
        auto re = Regex::compile("^" + regex_escape(lit) + "$");
        ASSERT_TRUE(re.has_value()) << lit << ": " << re.error();
        EXPECT_TRUE(re->is_match(lit)) << lit;
        RegexOptions x;
        x.extended = true;
        auto rx = Regex::compile("^" + regex_escape(lit) + "$", x);
        ASSERT_TRUE(rx.has_value());
        EXPECT_TRUE(rx->is_match(lit)) << lit;
    }
    EXPECT_EQ(regex_escape("a.b"), "a\\.b");
    auto nul = Regex::compile(regex_escape(std::string("a\0b", 3)));
    ASSERT_TRUE(nul.has_value());
    EXPECT_TRUE(nul->is_match(std::string("xa\0by", 5)));
}

TEST(Regex, MovesOwnership) {
    auto re = Regex::compile("b");
    ASSERT_TRUE(re.has_value());
    Regex moved = std::move(*re);
    EXPECT_TRUE(moved.is_match("abc"));
    auto other = Regex::compile("z");
    moved = std::move(*other);
    EXPECT_TRUE(moved.is_match("z"));
    EXPECT_EQ(moved.pattern(), "z");
}

}  // namespace
}  // namespace tolvo
