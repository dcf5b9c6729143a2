#include "core/syntax/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tolvo {
namespace {

using S = BuiltinShape;
using A = ArgForm;

TEST(BuiltinCatalogue, HoldsEachOf190NamesOnceWithAOneLineDescription) {
  std::set<std::string_view> seen;
  ASSERT_EQ(builtins().size(), 190u);
  for (const Builtin& b : builtins()) {
    EXPECT_TRUE(seen.insert(b.name).second) << b.name;
    EXPECT_FALSE(b.doc.empty()) << b.name;
    EXPECT_EQ(b.doc.find('\n'), std::string_view::npos) << b.name;
    EXPECT_NE(b.doc.back(), '.') << b.name;
    EXPECT_EQ(find_builtin(b.name), &b) << b.name;
  }
  EXPECT_EQ(builtins().front().name, "upper");
  EXPECT_EQ(builtins().back().name, "group");
}

// Every descriptor group, name by name; with the 105 plain Scalar entries
// this covers all 190 entries.
struct Group {
  S shape;
  A args;
  std::uint8_t level;
  std::vector<std::string_view> names;
};

const std::vector<Group>& groups() {
  static const std::vector<Group> g{
      {S::Scalar, A::RetiredRecord, 1, {"record", "rec"}},
      {S::Scalar, A::Scheme, 1, {"decode", "dec"}},
      {S::Aggregate, A::Sized, 1, {"ngrams"}},
      {S::Aggregate, A::NoArgs, 1,
       {"@", "%", "transpose", "#", "rows", "columns", "header", "dim", "keys", "values", "flatten",
        "types", "[]", "cell", "row-to-header", "header-to-row", "pivot", "melt", "json", "jsonl",
        "lusp"}},
      {S::Aggregate, A::NoArgs, 0,
       {"count", "sum", "product", "min", "max", "mean", "avg", "median", "percentile", "entropy",
        "ttr", "hapax", "jaccard", "yule_k", "mtld", "unique", "reverse", "first", "last", "join"}},
      {S::Aggregate, A::TwoOperands, 0, {"std", "var", "stddev", "variance"}},
      {S::Aggregate, A::Sized, 0,
       {"skipgrams", "bigrams", "trigrams", "frequencies", "combinations", "pairs", "triples"}},
      {S::Aggregate, A::Ordering, 0, {"sort"}},
      {S::Pairwise, A::TwoOperands, 0, {"corr", "spearman", "cosine", "delta", "dp"}},
      {S::LabelledPairwise, A::TwoOperands, 0, {"kappa", "precision", "recall", "f1"}},
      {S::ContextTransform, A::Sized, 1, {"number", "csv", "pretty", "table"}},
      {S::ContextTransform, A::NoArgs, 0, {"ungroup", "encoding"}},
      {S::ContextTransform, A::Sized, 0, {"window", "shift", "zscore", "outline", "timeline"}},
      {S::Keyed, A::Ordering, 0, {"sort_by", "unique_by", "min_by", "max_by", "top", "bottom", "group"}},
  };
  return g;
}

TEST(BuiltinCatalogue, DescriptorBytesByGroup) {
  std::set<std::string_view> grouped;
  for (const Group& g : groups())
    for (std::string_view n : g.names) {
      const Builtin* b = find_builtin(n);
      ASSERT_TRUE(b) << n;
      EXPECT_EQ(b->shape, g.shape) << n;
      EXPECT_EQ(b->args, g.args) << n;
      EXPECT_EQ(b->value_level, g.level) << n;
      grouped.insert(n);
    }
  std::size_t plain = 0;
  for (const Builtin& b : builtins()) {
    if (grouped.count(b.name)) continue;
    ++plain;
    EXPECT_EQ(b.shape, S::Scalar) << b.name;
    EXPECT_EQ(b.args, A::NoArgs) << b.name;
    EXPECT_EQ(b.value_level, 1) << b.name;
  }
  EXPECT_EQ(plain, 105u);
  EXPECT_EQ(static_cast<int>(S::Scalar), 255);
  EXPECT_EQ(static_cast<int>(S::Keyed), 4);
  EXPECT_EQ(static_cast<int>(A::TwoOperands), 5);
}

struct TestCase {
  std::string_view name;
  bool pairwise, labelled, keyed, non_scalar;
  int level;
};

class BuiltinTests : public ::testing::TestWithParam<TestCase> {};

TEST_P(BuiltinTests, AnswerByTheEntry) {
  const TestCase& c = GetParam();
  EXPECT_EQ(builtin_is_pairwise(c.name), c.pairwise) << c.name;
  EXPECT_EQ(builtin_is_labelled_pairwise(c.name), c.labelled) << c.name;
  EXPECT_EQ(builtin_is_keyed(c.name), c.keyed) << c.name;
  EXPECT_EQ(builtin_is_non_scalar(c.name), c.non_scalar) << c.name;
  EXPECT_EQ(builtin_value_level(c.name), c.level) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Names, BuiltinTests,
                         ::testing::Values(TestCase{"", false, false, false, false, 0},
                                           TestCase{"Upper", false, false, false, false, 0},
                                           TestCase{"uper", false, false, false, false, 0},
                                           TestCase{"upper", false, false, false, false, 1},
                                           TestCase{"kappa", true, true, false, true, 0},
                                           TestCase{"corr", true, false, false, true, 0},
                                           TestCase{"number", false, false, false, true, 1},
                                           TestCase{"csv", false, false, false, true, 1},
                                           TestCase{"pretty", false, false, false, true, 1},
                                           TestCase{"json", false, false, false, true, 1},
                                           TestCase{"sh", false, false, false, false, 1},
                                           TestCase{"decode", false, false, false, false, 1},
                                           TestCase{"@", false, false, false, true, 1},
                                           TestCase{"ngrams", false, false, false, true, 1},
                                           TestCase{"count", false, false, false, true, 0},
                                           TestCase{"sort", false, false, false, true, 0},
                                           TestCase{"window", false, false, false, true, 0},
                                           TestCase{"sort_by", false, false, true, true, 0}));

TEST(BuiltinCatalogue, SymbolsAndHyphenatedNamesAreFound) {
  for (std::string_view n : {"[]", "#", "row-to-header", "header-to-row"})
    ASSERT_TRUE(find_builtin(n)) << n;
  EXPECT_FALSE(find_builtin("[ ]"));
  EXPECT_FALSE(find_builtin("row_to_header"));
}

TEST(BuiltinCatalogue, OnlyMeltHasOptions) {
  for (const Builtin& b : builtins()) {
    if (b.name == "melt") {
      ASSERT_EQ(b.options.size(), 2u);
      EXPECT_EQ(b.options[0], "--name");
      EXPECT_EQ(b.options[1], "--value");
    } else {
      EXPECT_TRUE(b.options.empty()) << b.name;
    }
  }
}

struct DocCase {
  std::string_view name, doc;
};

TEST(BuiltinCatalogue, DescriptionsOfTellingEntriesAndAliases) {
  const DocCase cases[] = {
      {"ngrams", "the word n-grams of the text: ngrams(N); as an aggregate, the adjacent N-windows of "
                 "the stream, full windows only"},
      {"jaro_winkler", "the Jaro–Winkler similarity to the argument, 0 to 1"},
      {"s", "regex substitution: s/pattern/replacement/mods"},
      {"#", "the table reading: a list of records as a frame, a list of lists as an array, a list "
            "of values as a sample"},
      {"[]", "a row of a table by position, or a slice of its rows (written '| [n]', '| [a..b]')"},
      {"rec", "retired: the record is %(…)"},
      {"table", "the aligned table, as 'pretty' (accepted through 0.37; retired after)"},
      {"avg", "mean, alias"},
      {"logdice", "log_dice, alias"},
      {"tscore", "t_score, alias"},
      {"stddev", "std, alias"},
      {"variance", "var, alias"},
      {"td", "duration, short"},
      {"tp", "strptime, short"},
      {"tfmt", "strftime, short"},
      {"dec", "decode, short"},
  };
  for (const DocCase& c : cases) {
    const Builtin* b = find_builtin(c.name);
    ASSERT_TRUE(b) << c.name;
    EXPECT_EQ(b->doc, c.doc) << c.name;
  }
}

TEST(BuiltinCatalogue, AliasesShareTheDescriptorBytesOfTheirEntry) {
  const std::pair<std::string_view, std::string_view> aliases[] = {
      {"avg", "mean"},    {"logdice", "log_dice"}, {"tscore", "t_score"}, {"stddev", "std"},
      {"variance", "var"}, {"td", "duration"},     {"tp", "strptime"},    {"tfmt", "strftime"},
      {"dec", "decode"},  {"rec", "record"}};
  for (auto [alias, entry] : aliases) {
    const Builtin* a = find_builtin(alias);
    const Builtin* e = find_builtin(entry);
    ASSERT_TRUE(a && e) << alias;
    EXPECT_EQ(a->shape, e->shape) << alias;
    EXPECT_EQ(a->args, e->args) << alias;
    EXPECT_EQ(a->value_level, e->value_level) << alias;
  }
}

}  // namespace
}  // namespace tolvo
