// The pattern engine: the dialect, its compile limits, and matching in linear time.
#include <gtest/gtest.h>

#include <string>

#include "libs/lusp/rex.h"

namespace tolvo::lusp {
namespace {

// "match", "no" or "invalid".
std::string run(std::string_view pattern, std::string_view text) {
  std::optional<RexProgram> program = compile_rex(pattern);
  if (!program) return "invalid";
  return rex_is_match(*program, text) ? "match" : "no";
}

TEST(Rex, Table) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"", "", "match"},         {"", "abc", "match"},          {"^-?[0-9]+$", "-12", "match"},
      {"^-?[0-9]+$", "12a", "no"}, {"^-?[0-9]+$", "1.5", "no"},   {"^-?[0-9]+$", "", "no"},
      {"\\d{4}", "12345", "match"}, {"\\d{4}", "a1234b", "match"}, {"^\\d{4}$", "12345", "no"},
      {"a{0}", "zzz", "match"},   {"^a{2,}$", "a", "no"},         {"^a{2,}$", "aaa", "match"},
      {"a{1025}", "", "invalid"}, {"a{1,1025}", "", "invalid"},   {"a{3,2}", "", "invalid"},
      {"a{,3}", "", "invalid"},   {"a{", "", "invalid"},          {"a{x}", "", "invalid"},
      {"a{ 2}", "", "invalid"},   {"^a{+2}$", "aa", "match"},     {"(", "", "invalid"},
      {"(a", "", "invalid"},      {"a)", "", "invalid"},          {"[a", "", "invalid"},
      {"\\", "", "invalid"},      {"*a", "", "invalid"},          {"a**", "", "invalid"},
      {"\\w", "", "invalid"},     {"\\x8", "", "invalid"},        {"\\x80", "", "invalid"},
      {"\\xZZ", "", "invalid"},   {"^\\x41$", "A", "match"},      {"^[a-]+$", "a-a", "match"},
      {"^[-a]+$", "-a", "match"}, {"[z-a]", "m", "no"},           {"^[\\d_]+$", "1_2", "match"},
      {"[a-\\d]", "", "invalid"}, {".", "\n", "match"},           {"a^b", "a^b", "no"},
      {"a^b", "ab", "no"},        {"^[]a]+$", "]a", "match"},     {"^[^]]$", "x", "match"},
      {"^[^]]$", "]", "no"},      {"^(ab|cd)+$", "abcdab", "match"}, {"^(ab|cd)+$", "abc", "no"},
      {"^é.$", "éü", "match"},    {"x$", "x\n", "no"},            {"^a?b$", "b", "match"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.pattern, c.text), c.want) << c.pattern << " on " << c.text;
}

TEST(Rex, Limits) {
  EXPECT_EQ(run(std::string(4096, 'a'), std::string(4096, 'a')), "match");
  EXPECT_EQ(run(std::string(4097, 'a'), ""), "invalid");
  EXPECT_EQ(run(std::string(128, '(') + "a" + std::string(128, ')'), "a"), "match");
  EXPECT_EQ(run(std::string(129, '(') + "a" + std::string(129, ')'), "a"), "invalid");
  // Repeats of repeats that would pass 200000 instructions are refused.
  EXPECT_EQ(run("((a{1000}){1000})", ""), "invalid");
}

TEST(Rex, NestedStarsStayLinear) {
  // A backtracking matcher takes exponential time here; this one is bounded by text x program.
  const std::string text(100 * 1024, 'a');
  EXPECT_EQ(run("(a*)*b", text), "no");
  EXPECT_EQ(run("^(a|aa)*c$", text), "no");
  EXPECT_EQ(run("(a*)*b", text + "b"), "match");
}

}  // namespace
}  // namespace tolvo::lusp
