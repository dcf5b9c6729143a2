#include <gtest/gtest.h>

#include "core/time/period.h"
#include "exec/operand/operand.h"
#include "exec/run/provenance_scope.h"
#include "exec/run/frame.h"
#include "support/operand_test_support.h"

namespace tolvo::predicate_test {
namespace {

using testing::TestServices;

constexpr std::string_view kDoc =
    R"({"items":[{"name":"a","price":5,"tag":"x"},{"name":"b","price":15,"tag":"y"},{"name":"c"}],
        "title":"2024-05 report","n":"7","zero":0,"empty":"","when":"2024-05-01T00:00:00Z",
        "size":"1500 m","span":"PT90S","year":2024,"bad":"["})";

// Whether a collector noted no node but the root (which the deciding sides read).
bool only_root(const std::optional<ProvenanceCollector>& collected, NodeId root) {
    for (const ProvenanceEntry& e : collected->entries)
        if (e.node != root) return false;
    return true;
}

class PredicateTest : public ::testing::Test {
protected:
    PredicateTest() : adapter(testing::open_json(kDoc)), guard(services) { take_run_error(); }
    ~PredicateTest() override { take_run_error(); }

    bool holds(std::string_view text, const OperandScope& scope = {}) {
        return eval_predicate(adapter, adapter.root(), testing::condition_of(text), nullptr, {}, scope);
    }

    JsonAdapter adapter;
    TestServices services;
    OperandServicesScope guard;
};

TEST_F(PredicateTest, SomePairRuleAndOperators) {
    const std::pair<const char*, bool> cases[] = {
        {"/items/*::tag = \"x\"", true},
        {"/items/*::tag != \"x\"", true},  // "y" and the missing tag differ
        {"/nothing = 1", false},
        {"/nothing != 1", false},
        {"!(/nothing != 1)", true},
        {"::missing != 3", true},
        {"::missing = 3", false},
        {"!!(::title = \"2024-05 report\")", true},
        {"!!!(::title = \"2024-05 report\")", false},
        {"::zero", false},
        {"::empty", false},
        {"::missing", false},
        {"::title", true},
        {"/nothing", false},
        {"/items/*", true},
        {" @(1; 2) = @(1; 2)", true},
        {" @(1; 2) = @(2; 1)", false},
        {" @(1; 2) = 2", true},
        {" @(1; 2) != 3", true},
        {"2 != @(1; 2)", false},
        {" @() != 1", true},
        {" @() = 1", false},
        {" @(@(1)) = @(@(1))", false},
        {"\"10\" > \"9\"", true},
        {"\"abc\" < \"abd\"", true},
        {"true < false", false},
        {"true >= false", false},
        {"::n = 7", true},
        {"::n = \"7.0\"", true},
        {"::n == \"7.0\"", false},
        {"::title == \"2024\"*", true},
        {"::title == *\"report\"", true},
        {"::title == *\"-05\"*", true},
        {"::title == \"report\"", false},
        {"::title !== \"2024\"*", false},
        {"/items/*::name == \"a\"*", true},
        {"/items/*::name !== \"a\"*", true},
        {"/nothing == \"a\"*", false},
        {"/nothing !== \"a\"*", false},
        {"::title == (/^\\d+-\\d+/)", true},
        {"::title !== (/^\\d+-\\d+/)", false},
        // A pattern from the data that does not compile matches nothing, either way.
        {"::title == ::bad", false},
        {"::title !== ::bad", false},
        {"::title *= \"\"", true},
        {"::missing *= \"\"", false},
        {"::title *= \"05 r\"", true},
        {"::when = \"2024-05-01T00:00:00Z\"", true},
        {"::price > 1 || /items/*::price > 10", true},
        {"/items/*::price > 10 && /items/*::price < 10", true},
        {"::zero || ::empty || ::title", true},
        {"::title && ::zero", false},
        {"::zero || ::empty && ::title", false},
        {"::title || ::zero && ::empty", true},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(holds(text), expected) << text;
    EXPECT_EQ(take_run_error(), std::nullopt);
}

// Texts of the document read as the typed values on the other side ask for: instants, durations,
// quantities and calendar periods; two texts compare as numbers or bytes only.
TEST_F(PredicateTest, TypedValuesAgainstTextsOfTheDocument) {
    RunOptions options;
    options.now = RunInstant{1714608000, 0};  // 2024-05-02T00:00:00Z
    push_run_frame(options);
    Capsa may;
    may.node = adapter.root();
    may.topic = Value::make_period(*parse_calendar_text("2024-05"));
    const OperandScope in_may = scope_of_capsa(may);
    const std::pair<const char*, bool> cases[] = {
        {"::when < now()", true},
        {"::when > now()", false},
        {"::when = now() - \"P1D\"", true},
        {"now() - ::when = \"PT24H\"", true},
        {"::span = 90", false},
        {"::span = \"PT1M\" + \"PT30S\"", true},
        {"::span > \"PT1M\" * 1", true},
        {"::size = \"1500 m\"", true},
        {"::size = \"1.5 km\"", false},
        {"::size = \"1.5 km\" * 1", true},
        {"::size < \"2 km\" * 1", true},
        {"::size = 1500", false},
        {"\"2 km\" * 1 > 1999", true},
        {"\"2 km\" * 1 < \"3 s\"", false},
        {"\"2 km\" * 1 >= \"3 s\"", false},
        {"::n = 7.0", true},
        {"::n < 10", true},
        {"::n > \"10\"", false},
        {"::n = \"seven\"", false},
        {"::n != \"seven\"", true},
        {"/items/*::price = @(15; 99)", true},
        {"/items/*::price > 14", true},
        {"/items/*::price > 15", false},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(holds(text), expected) << text;
    const std::pair<const char*, bool> periods[] = {
        {"$_ = ::when", true},
        {"$_ = ::year", true},
        {"$_ < \"2024-06-01\"", true},
        {"$_ > ::year", false},
        {"$_ > \"2024-04\"", true},
        {"$_ = \"2024-06-01T00:00:00Z\"", false},
    };
    for (auto [text, expected] : periods) EXPECT_EQ(holds(text, in_may), expected) << text;
    pop_run_frame();
    EXPECT_EQ(take_run_error(), std::nullopt);
}

// A text against a literal list of 64 or more texts decides as the element loop does: the
// numeric text 7 equals the element 7.0.
TEST_F(PredicateTest, LongListsOfTextsAgreeWithTheLoop) {
    for (int size : {63, 64, 100}) {
        std::string list = " @(";
        for (int i = 0; i + 1 < size; ++i) list += "\"k" + std::to_string(i) + "\"; ";
        list += "\"7.0\")";
        EXPECT_TRUE(holds("::n =" + list)) << size;
        EXPECT_FALSE(holds("::n !=" + list)) << size;
        EXPECT_TRUE(holds("/items/*::name !=" + list)) << size;
        EXPECT_FALSE(holds("/items/*::name =" + list)) << size;
        EXPECT_TRUE(holds("\"k5\" =" + list)) << size;
    }
}

TEST_F(PredicateTest, LazyConnectivesSkipTheirRightSide) {
    // The right side would fail the run and note provenance if it were evaluated.
    push_prov_collector();
    EXPECT_TRUE(holds("::title || 1..2..0 = /items/*::price"));
    EXPECT_FALSE(holds("::zero && 1..2..0 = /items/*::price"));
    EXPECT_TRUE(only_root(pop_prov_collector(), adapter.root()));
    EXPECT_EQ(take_run_error(), std::nullopt);
}

TEST_F(PredicateTest, LongChainsDecideByALoop) {
    // 5000 terms nest 5000 deep on the left; deciding them must not recurse per term.
    Condition chain{ValueCond{Expr::literal(Value::make_bool(false))}};
    for (int i = 0; i < 5000; ++i)
        chain = Condition{OrCond{std::move(chain), Condition{ValueCond{Expr::literal(Value::make_bool(i == 4999))}}}};
    EXPECT_TRUE(eval_predicate(adapter, adapter.root(), chain, nullptr, {}, {}));
    Condition conj{ValueCond{Expr::literal(Value::make_bool(true))}};
    for (int i = 0; i < 5000; ++i)
        conj = Condition{AndCond{std::move(conj), Condition{ValueCond{Expr::literal(Value::make_bool(true))}}}};
    EXPECT_TRUE(eval_predicate(adapter, adapter.root(), conj, nullptr, {}, {}));
    EXPECT_EQ(take_run_error(), std::nullopt);
}

TEST_F(PredicateTest, DeepNegationsAreStrippedByALoop) {
    Condition c{ValueCond{Expr::literal(Value::make_bool(true))}};
    for (int i = 0; i < 10001; ++i) c = Condition{NotCond{std::move(c)}};
    EXPECT_FALSE(eval_predicate(adapter, adapter.root(), c, nullptr, {}, {}));
}

TEST_F(PredicateTest, DeepRightNestingFailsTheRunCleanly) {
    Condition c{ValueCond{Expr::literal(Value::make_bool(true))}};
    for (int i = 0; i < 300; ++i)
        c = Condition{AndCond{Condition{ValueCond{Expr::literal(Value::make_bool(true))}}, std::move(c)}};
    EXPECT_FALSE(eval_predicate(adapter, adapter.root(), c, nullptr, {}, {}));
    EXPECT_EQ(take_run_error(), "the condition nests more than 200 levels deep; write it in smaller parts");
}

TEST_F(PredicateTest, LibraryValueTruth) {
    class Lib final : public LibraryObject {
    public:
        std::string describe() const override { return "a lib"; }
        std::string display_text() const override { return "lib"; }
    };
    Capsa capsa;
    capsa.topic = Value::make_library(std::make_shared<Lib>());
    push_run_frame();
    EXPECT_FALSE(holds("$_", scope_of_capsa(capsa)));
    pop_run_frame();
    EXPECT_EQ(take_run_error(), "a predicate: a lib is a library value; '| @' exports its rows, '| %' its columns");
}

struct CaptureCase {
    const char* condition;
    std::vector<std::string> captures;
    std::vector<NamedCapture> named;
    bool answers;
};

TEST_F(PredicateTest, CaptureGroupsOfTheDecidingComparison) {
    const CaptureCase cases[] = {
        {"::title == (/^(\\d+)-(\\d+)/)", {"2024", "05"}, {}, true},
        {"::title == (/(?P<year>\\d+)/)", {"2024"}, {{"year", "2024"}}, true},
        {"\"a\" == (/(a)|(b)/)", {"a", ""}, {}, true},
        {"::title == (/^2024/)", {}, {}, false},
        {"::title == \"2024\"*", {}, {}, false},
        {"::missing == (/(a*)/)", {""}, {}, true},
        {"!::title == (/^(\\d+)/)", {"2024"}, {}, true},
        {"::title == (/(x)/)", {}, {}, false},
        {"::title == (/(\\d+)/) || ::n == (/(\\w+)/)", {"2024"}, {}, true},
        {"::zero || ::n == (/(\\w+)/)", {"7"}, {}, true},
        {"::title == (/(\\d+)/) && ::n == (/(\\w+)/)", {"7"}, {}, true},
        {"::n == (/(\\d+)/) && ::zero", {"7"}, {}, true},
        {"::title == (/^(\\d+)/) && ::zero && ::n == (/(\\w+)/)", {"2024"}, {}, true},
    };
    for (const CaptureCase& c : cases) {
        const Condition cond = testing::condition_of(c.condition);
        std::optional<PatternCaptures> got = predicate_captures(cond, adapter, adapter.root(), nullptr, {});
        ASSERT_EQ(got.has_value(), c.answers) << c.condition;
        if (!got) continue;
        EXPECT_EQ(got->captures, c.captures) << c.condition;
        EXPECT_EQ(got->named_captures, c.named) << c.condition;
    }
}

TEST_F(PredicateTest, CaptureSearchSkipsWhatTheDecisionSkipped) {
    // The first side decides the `||`; the second side would record a failure and provenance.
    const Condition cond = testing::condition_of("::title == (/(\\d+)/) || 1..2..0 == (/(\\d)/)");
    push_prov_collector();
    std::optional<PatternCaptures> got = predicate_captures(cond, adapter, adapter.root(), nullptr, {});
    EXPECT_TRUE(only_root(pop_prov_collector(), adapter.root()));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->captures, std::vector<std::string>{"2024"});
    EXPECT_EQ(take_run_error(), std::nullopt);
    const Condition skipped_and = testing::condition_of("::zero && /items/*::name == (/(\\w)/)");
    push_prov_collector();
    EXPECT_FALSE(predicate_captures(skipped_and, adapter, adapter.root(), nullptr, {}).has_value());
    EXPECT_TRUE(only_root(pop_prov_collector(), adapter.root()));
}

}  // namespace
}  // namespace tolvo::predicate_test
