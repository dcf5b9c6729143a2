#include "exec/operand/compare.h"

#include <gtest/gtest.h>

#include "core/time/duration.h"
#include "core/time/instant.h"
#include "core/time/period.h"
#include "core/value/quantity.h"
#include "exec/run/frame.h"

namespace tolvo::compare_test {
namespace {

// The source's own unit reader: time units here come from it, beside the standard expansions.
const UnitReader kUnits = [](std::string_view t) -> std::optional<UnitReading> {
    if (t == "min") return UnitReading{60.0, "s"};
    if (t == "h") return UnitReading{3600.0, "s"};
    return normalize_unit_expr(t);
};

Value T(const char* s) { return Value::make_text(s); }
Value I(int64_t n) { return Value::make_int(n); }
Value F(double f) { return Value::make_float(f); }
Value L(ValueList items) { return make_list_value(std::move(items)); }
Value Q(const char* text) { return Value::make_quantity(quantity_from_reading(*parse_quantity(text, kUnits))); }
Value At(const char* iso) { return Value::make_instant(*parse_iso_instant(iso)); }
Value Dur(int64_t secs) { return Value::make_duration(Duration{secs, 0}); }
Value Per(const char* text) { return Value::make_period(*parse_calendar_text(text)); }

class LibraryThing final : public LibraryObject {
public:
    std::string describe() const override { return "a test library value"; }
    std::string display_text() const override { return "thing"; }
};

struct CompareCase {
    const char* what;
    Value left;
    CompareOp op;
    Value right;
    bool holds;
};

TEST(CompareCollections, CaseTable) {
    const CompareCase cases[] = {
        {"empty lists equal", L({}), CompareOp::Eq, L({}), true},
        {"empty lists not unequal", L({}), CompareOp::Ne, L({}), false},
        {"empty list != 1", L({}), CompareOp::Ne, I(1), true},
        {"1 != empty list", I(1), CompareOp::Ne, L({}), true},
        {"empty list = 1", L({}), CompareOp::Eq, I(1), false},
        {"whole lists", L({I(1), I(2)}), CompareOp::Eq, L({I(1), I(2)}), true},
        {"order matters", L({I(1), I(2)}), CompareOp::Eq, L({I(2), I(1)}), false},
        {"some element", L({I(1), I(2)}), CompareOp::Eq, I(2), true},
        {"no element differs", L({I(1), I(2)}), CompareOp::Ne, I(2), false},
        {"no element equals", L({I(1), I(3)}), CompareOp::Ne, I(2), true},
        {"right list ne", I(2), CompareOp::Ne, L({I(1), I(2)}), false},
        {"nested lists never equal", L({L({I(1)})}), CompareOp::Eq, L({L({I(1)})}), false},
        {"recursing into nested", L({L({I(3)})}), CompareOp::Eq, I(3), true},
        {"nested ne", L({L({I(3)})}), CompareOp::Ne, I(3), true},
        {"some pair orders", L({I(1), I(2)}), CompareOp::Lt, L({I(3)}), true},
        {"numeric texts", T("5"), CompareOp::Eq, I(5), true},
        {"5.0 text", T("5.0"), CompareOp::Eq, T("5"), true},
        {"10 > 9 as numbers", T("10"), CompareOp::Gt, T("9"), true},
        {"bytes", T("abc"), CompareOp::Lt, T("abd"), true},
        {"B before a", T("B"), CompareOp::Lt, T("a"), true},
        {"shorter prefix first", T("ab"), CompareOp::Lt, T("abc"), true},
        {"non-ascii bytes unsigned", T("z"), CompareOp::Lt, T("\xC3\xA9"), true},
        {"nan text", T("nan"), CompareOp::Eq, T("nan"), false},
        {"inf text", T("inf"), CompareOp::Eq, T("inf"), true},
        {"bools unordered", Value::make_bool(true), CompareOp::Lt, Value::make_bool(false), false},
        {"bools ge unordered", Value::make_bool(true), CompareOp::Ge, Value::make_bool(false), false},
        {"bool equality", Value::make_bool(true), CompareOp::Eq, Value::make_bool(true), true},
        {"null = null", Value(), CompareOp::Eq, Value(), true},
        {"null <= null", Value(), CompareOp::Le, Value(), false},
        {"null != 0", Value(), CompareOp::Ne, I(0), true},
        {"number vs word", I(1), CompareOp::Lt, T("x"), false},
        {"records equal nothing", Value::make_record({{"a", I(1)}}), CompareOp::Eq,
         Value::make_record({{"a", I(1)}}), false},
        {"int exact", I(9007199254740993), CompareOp::Eq, I(9007199254740992), false},
        {"int vs float", I(2), CompareOp::Eq, F(2.0), true},
        {"instant = epoch int", At("2024-05-01T00:00:00Z"), CompareOp::Eq, I(1714521600), true},
        {"instant = iso text", At("2024-05-01T00:00:00Z"), CompareOp::Eq, T("2024-05-01T00:00:00Z"), true},
        {"instant offset ignored", At("2024-05-01T02:00:00+02:00"), CompareOp::Eq, At("2024-05-01T00:00:00Z"), true},
        {"instant in month", At("2024-05-01T00:00:00Z"), CompareOp::Eq, Per("2024-05"), true},
        {"year before day", Per("2024"), CompareOp::Lt, Per("2025-01-01"), true},
        {"year overlaps second", Per("2024"), CompareOp::Eq, Per("2024-12-31T23:59:59"), true},
        {"int is a year against a period", I(2024), CompareOp::Eq, Per("2024-03-04"), true},
        {"duration = seconds", Dur(90), CompareOp::Eq, I(90), true},
        {"duration = period text", Dur(90), CompareOp::Eq, T("PT1M30S"), true},
        {"duration = unit text", Dur(90), CompareOp::Eq, T("1.5 min"), true},
        {"duration order", Dur(90), CompareOp::Gt, T("PT1M"), true},
        {"quantity vs text", Q("2 km"), CompareOp::Gt, T("1500 m"), true},
        {"quantity vs number", Q("2 km"), CompareOp::Gt, I(1999), true},
        {"quantity = metres", Q("5 km"), CompareOp::Eq, T("5000 m"), true},
        {"quantity other unit", Q("5 km"), CompareOp::Eq, Q("5 kg"), false},
        {"quantity vs time text lt", Q("2 km"), CompareOp::Lt, T("3 s"), false},
        {"quantity vs time text ge", Q("2 km"), CompareOp::Ge, T("3 s"), false},
        {"texts that look like quantities", T("5 km"), CompareOp::Eq, T("5000 m"), false},
        {"regex found", T("2024-05 report"), CompareOp::Match, T("^\\d+-"), true},
        {"regex not found", T("report"), CompareOp::NotMatch, T("^\\d"), true},
        {"invalid regex ==", T("a"), CompareOp::Match, T("["), false},
        {"invalid regex !==", T("a"), CompareOp::NotMatch, T("["), false},
        {"null == anything", Value(), CompareOp::Match, T("x"), false},
        {"null !== anything", Value(), CompareOp::NotMatch, T("x"), true},
        {"display of 1 vs 1.0", I(1), CompareOp::Match, T("^1\\.0$"), false},
        {"contains", T("haystack"), CompareOp::Contains, T("st"), true},
        {"contains empty", I(7), CompareOp::Contains, T(""), true},
        {"contains null", Value(), CompareOp::Contains, T(""), false},
        {"contains null right", T("x"), CompareOp::Contains, Value(), false},
    };
    for (const CompareCase& c : cases)
        EXPECT_EQ(compare_collections(c.left, c.op, c.right, kUnits), c.holds) << c.what;
}

// A text against a long list of texts must answer as the element loop does for short lists.
TEST(CompareCollections, LongListsAnswerLikeShortOnes) {
    for (std::size_t size : {63u, 64u, 200u}) {
        ValueList items;
        for (std::size_t i = 0; i + 1 < size; ++i) items.push_back(T(("k" + std::to_string(i)).c_str()));
        items.push_back(T("5.0"));
        const Value list = L(items);
        EXPECT_TRUE(compare_collections(T("5"), CompareOp::Eq, list, kUnits)) << size;
        EXPECT_FALSE(compare_collections(T("5"), CompareOp::Ne, Value(L({T("5.0")})), kUnits)) << size;
        EXPECT_TRUE(compare_collections(T("k3"), CompareOp::Eq, list, kUnits)) << size;
        EXPECT_FALSE(compare_collections(T("zz"), CompareOp::Eq, list, kUnits)) << size;
        EXPECT_TRUE(compare_collections(T("zz"), CompareOp::Ne, list, kUnits)) << size;
        EXPECT_FALSE(compare_collections(T("k3"), CompareOp::Ne, list, kUnits)) << size;
    }
}

TEST(CompareCollections, TextSetFollowsTheListAskedAbout) {
    ValueList a, b;
    for (int i = 0; i < 70; ++i) {
        a.push_back(T(("a" + std::to_string(i)).c_str()));
        b.push_back(T(("b" + std::to_string(i)).c_str()));
    }
    const Value la = L(a), lb = L(b);
    EXPECT_EQ(text_list_contains(la, "a5"), true);
    EXPECT_EQ(text_list_contains(lb, "a5"), false);
    EXPECT_EQ(text_list_contains(la, "a69"), true);
    ValueList mixed = a;
    mixed.push_back(I(1));
    EXPECT_EQ(text_list_contains(L(mixed), "a5"), std::nullopt);
    // A list with a number among its texts still compares element by element.
    EXPECT_TRUE(compare_collections(T("1"), CompareOp::Eq, L(mixed), kUnits));
}

TEST(CompareCollections, LibraryValues) {
    const Value lib = Value::make_library(std::make_shared<LibraryThing>());
    EXPECT_TRUE(compare_collections(lib, CompareOp::Eq, lib, kUnits));
    EXPECT_FALSE(take_run_error().has_value());
    EXPECT_FALSE(compare_collections(lib, CompareOp::Eq, I(1), kUnits));
    EXPECT_TRUE(compare_collections(I(1), CompareOp::Ne, lib, kUnits));
    EXPECT_EQ(take_run_error(),
              "a comparison: a test library value is a library value; '| @' exports its rows, '| %' its columns");
}

TEST(PatternMatches, CaseTable) {
    const auto star = PatternSegment::wildcard();
    auto lit = [](const char* t) { return PatternSegment::literal(t); };
    struct Case {
        std::vector<PatternSegment> pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {{star, lit("aa")}, "aa", true},     {{star, lit("aa")}, "aaa", true},   {{star, lit("aa")}, "xaa", true},
        {{star, lit("aa")}, "aax", false},   {{lit("a"), star, lit("b")}, "ab", true},
        {{lit("a"), star, lit("b")}, "axxb", true}, {{lit("a"), star, lit("b")}, "abx", false},
        {{star, lit("a"), star}, "xxaxx", true},   {{star, lit("a"), star}, "xyz", false},
        {{lit("a"), star, lit("a")}, "aa", true},  {{lit("a"), star, lit("a")}, "aba", true},
        {{lit("a"), star, lit("a")}, "a", false},  {{}, "", true}, {{}, "x", false},
        {{lit("abc")}, "abc", true},         {{lit("abc")}, "abcd", false},
    };
    for (const Case& c : cases) EXPECT_EQ(pattern_matches(c.pattern, c.text), c.matches) << c.text;
    EXPECT_FALSE(value_text_matches({{star}}, Value()));
    EXPECT_TRUE(value_text_matches({{lit("1")}}, I(1)));
}

TEST(DescribeValue, Kinds) {
    TableBody array;
    array.rows = {{I(1), I(2), I(3)}, {I(4)}};
    TableBody frame = array;
    frame.header = std::vector<std::string>{"a", "b"};
    EXPECT_EQ(describe_value(Value()), "null");
    EXPECT_EQ(describe_value(F(1.5)), "a number");
    EXPECT_EQ(describe_value(T("")), "text");
    EXPECT_EQ(describe_value(make_table_value(array)), "an array 2\xC3\x97" "3");
    EXPECT_EQ(describe_value(make_table_value(frame)), "a frame 2\xC3\x97" "2");
    EXPECT_EQ(describe_value(Dur(1)), "a duration");
}

TEST(CoerceForComparison, OnlyLiteralTexts) {
    const Expr literal = Expr::literal(T("x"));
    const Expr other = Expr::topic();
    EXPECT_TRUE(coerce_for_comparison(literal, T("2024-05-01T10:00:00Z"), kUnits).is_instant());
    EXPECT_TRUE(coerce_for_comparison(literal, T("P1D"), kUnits).is_duration());
    EXPECT_EQ(coerce_for_comparison(literal, T("1.5 h"), kUnits).as_duration(), (Duration{5400, 0}));
    const Value km = coerce_for_comparison(literal, T("3 km"), kUnits);
    ASSERT_TRUE(km.is_quantity());
    EXPECT_EQ(km.as_quantity().magnitude, 3000.0);
    EXPECT_TRUE(coerce_for_comparison(literal, T("plain words"), kUnits).is_text());
    EXPECT_TRUE(coerce_for_comparison(other, T("P1D"), kUnits).is_text());
    EXPECT_TRUE(coerce_for_comparison(literal, I(3), kUnits).is_int());
}

TEST(IsLiteralText, CaseTable) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},           {"/a/b", true},       {"/a[$.x]", false},  {"/a[%.]", false},
        {"a & b", false},     {"/a[@.]", false},    {"/((@))", false},   {"/a(12)", false},
        {"/a(12", true},      {"/a(x)", true},      {"/my_name", true},  {"_a", true},
        {"a_", true},         {"/a[_ ]", false},    {"_", false},        {"(_)", false},
        {"\xC3\xA9_\xC3\xA9", true},
    };
    for (auto [text, literal] : cases) EXPECT_EQ(is_literal_text(text), literal) << text;
}

}  // namespace
}  // namespace tolvo::compare_test
