#include "files/fs/gitignore.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvo::fs {
namespace {

struct IgnoreCase {
    const char* rules;
    const char* path;  // relative to the ignore file's directory
    bool is_dir;
    int expected;  // 1 ignored, 0 re-included, -1 no rule matched
};

class IgnoreRules : public ::testing::TestWithParam<IgnoreCase> {};

TEST_P(IgnoreRules, Decide) {
    const IgnoreCase& c = GetParam();
    const std::optional<bool> decided = rules_decide(parse_ignore_rules(c.rules), c.path, c.is_dir);
    EXPECT_EQ(decided ? (*decided ? 1 : 0) : -1, c.expected) << c.rules << " on " << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IgnoreRules,
    ::testing::Values(
        IgnoreCase{"*.log\n", "a.log", false, 1}, IgnoreCase{"*.log\n", "deep/er/a.log", false, 1},
        IgnoreCase{"*.log\n!keep.log\n", "keep.log", false, 0}, IgnoreCase{"!keep.log\n*.log\n", "keep.log", false, 1},
        IgnoreCase{"build/\n", "build", false, -1}, IgnoreCase{"build/\n", "src/build", true, 1},
        IgnoreCase{"/top\n", "top", false, 1}, IgnoreCase{"/top\n", "sub/top", false, -1},
        IgnoreCase{"doc/frotz\n", "doc/frotz", true, 1}, IgnoreCase{"doc/frotz\n", "a/doc/frotz", true, -1},
        IgnoreCase{"**/build/\n", "build", true, 1}, IgnoreCase{"**/build/\n", "x/y/build", true, 1},
        IgnoreCase{"a/**/b\n", "a/b", false, 1}, IgnoreCase{"a/**/b\n", "a/x/y/b", false, 1},
        IgnoreCase{"a/**/b\n", "ab/b", false, -1}, IgnoreCase{"logs/**\n", "logs/x/y", false, 1},
        IgnoreCase{"*\n", "a/b", false, 1},  // unanchored: the last name only
        IgnoreCase{"a*c\n", "a/c", false, -1}, IgnoreCase{"f?o\n", "foo", false, 1},
        IgnoreCase{"[a-c]x\n", "bx", false, 1}, IgnoreCase{"[!a-c]x\n", "bx", false, -1},
        IgnoreCase{"# comment\n\n", "# comment", false, -1}, IgnoreCase{"\\#hash\n", "#hash", false, 1},
        IgnoreCase{"\\!bang\n", "!bang", false, 1}, IgnoreCase{"trail   \n", "trail", false, 1},
        IgnoreCase{"Case\n", "case", false, -1}));

TEST(GlobMatches, ManyStarsStayLinear) {
    // A pattern that backtracking matchers take exponential time over.
    std::string pattern(40, '*');
    pattern += "b";
    const std::vector<IgnoreRule> rules = parse_ignore_rules(pattern);
    ASSERT_EQ(rules.size(), 1U);
    EXPECT_FALSE(glob_matches(rules[0].glob, std::string(4000, 'a')));
}

}  // namespace
}  // namespace tolvo::fs
