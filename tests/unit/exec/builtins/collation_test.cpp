// The collation of a sort: from its arguments, or from the run's locale setting.
#include "exec/builtins/collation.h"

#include <gtest/gtest.h>

#include "exec/run/frame.h"
#include "support/value_builders.h"

namespace tolvo::collation_test {
namespace {

using test_values::I;
using test_values::T;

CommandArg lit(Value v) { return CommandArg{ArgLiteral{std::move(v)}}; }

template <class F>
auto with_locale(std::optional<std::string> locale, F f) {
    RunOptions options;
    options.locale = std::move(locale);
    push_run_frame(std::move(options));
    auto result = f();
    pop_run_frame();
    return std::pair{std::move(result), take_run_error()};
}

int order(std::weak_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; }

TEST(RunCollator, NoneWithoutARunLocale) {
    auto [collation, error] = with_locale(std::nullopt, [] { return run_collator(); });
    EXPECT_FALSE(collation);
    EXPECT_FALSE(error);
}

TEST(RunCollator, TheRunsLocaleOrdersItsTexts) {
    auto [result, error] = with_locale("sv", [] {
        const std::optional<Collation> c = run_collator();
        EXPECT_TRUE(c);
        return std::vector<int>{order(collated_compare(T("zebra"), T("\u00E5l"), &*c, normalize_unit_expr)),
                                order(collated_compare(T("10"), T("9"), &*c, normalize_unit_expr)),
                                order(collated_compare(I(10), T("abc"), &*c, normalize_unit_expr))};
    });
    // zebra before ål as in Swedish; texts that read as numbers still compare as numbers.
    EXPECT_EQ(result, (std::vector<int>{-1, 1, -1}));
    EXPECT_FALSE(error);
}

TEST(RunCollator, AnUnknownRunLocaleFallsBackToTheRootOrder) {
    auto [result, error] = with_locale("xx", [] {
        const std::optional<Collation> c = run_collator();
        EXPECT_TRUE(c);
        return order(collated_compare(T("zebra"), T("\u00E5l"), &*c, normalize_unit_expr));
    });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(error) << "no failure is recorded for the run's own locale";
}

TEST(SortCollator, ReadsTheLocaleAndAtergo) {
    auto [result, error] = with_locale(std::nullopt, [] {
        std::vector<int> out;
        const Command plain{"sort", {}};
        EXPECT_FALSE(sort_collator(plain));
        const auto atergo = sort_collator(Command{"sort", {lit(T("atergo"))}});
        out.push_back(atergo->compare("ab", "ba"));
        const auto de = sort_collator(Command{"sort", {lit(T("de")), lit(T("fr"))}});
        out.push_back(de->compare("\u00C4pfel", "Bach"));
        const auto de_end = sort_collator(Command{"sort", {lit(T("de")), lit(T("atergo"))}});
        out.push_back(de_end->compare("ab", "ba"));
        return out;
    });
    EXPECT_EQ(result, (std::vector<int>{1, -1, 1}));
    EXPECT_FALSE(error);
}

TEST(SortCollator, ALocaleWithoutCollationIsRecorded) {
    auto [collation, error] = with_locale(std::nullopt, [] { return sort_collator(Command{"sort", {lit(T("ko"))}}); });
    EXPECT_FALSE(collation);
    EXPECT_EQ(error.value_or(""), "sort: no collation for locale ko");
}

TEST(AtergoCompare, ComparesCodePointsFromTheEnd) {
    EXPECT_EQ(atergo_compare("ba", "ab"), -1);
    EXPECT_EQ(atergo_compare("b", "ab"), -1);
    EXPECT_EQ(atergo_compare("ab", "ab"), 0);
    EXPECT_EQ(atergo_compare("\u00E9", "e"), 1);
}

}  // namespace
}  // namespace tolvo::collation_test
