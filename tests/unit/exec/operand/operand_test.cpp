#include "exec/operand/operand.h"

#include <gtest/gtest.h>

#include "core/value/text.h"
#include "exec/run/frame.h"
#include "support/operand_test_support.h"

namespace tolvo {
namespace {

using testing::TestServices;

constexpr std::string_view kDoc =
    R"({"items":[{"name":"a","price":5},{"name":"b","price":15},{"name":"c"}],"title":"T","n":"7"})";

class OperandTest : public ::testing::Test {
protected:
    OperandTest() : adapter(testing::open_json(kDoc)), guard(services) { take_run_error(); }
    ~OperandTest() override { take_run_error(); }

    ValueList eval(std::string_view text, const OperandScope& scope = {}) {
        const Expr expr = testing::operand_of(text);
        return eval_operand(adapter, adapter.root(), expr, nullptr, {}, scope);
    }
    // The values as query literals, joined by " | ".
    std::string shown(std::string_view text, const OperandScope& scope = {}) {
        return shown_expr(testing::operand_of(text), scope);
    }
    std::string shown_expr(const Expr& expr, const OperandScope& scope) {
        std::string out;
        for (const Value& v : eval_operand(adapter, adapter.root(), expr, nullptr, {}, scope)) {
            if (!out.empty()) out += " | ";
            out += value_literal(v);
        }
        return out;
    }

    JsonAdapter adapter;
    TestServices services;
    OperandServicesScope guard;
};

struct OperandCase {
    const char* text;
    const char* values;
};

TEST_F(OperandTest, ValuesOfOperands) {
    const OperandCase cases[] = {
        {"/items/*::price", "5 | 15 | null"},
        {"/items/*", "true | true | true"},
        {"/nothing", ""},
        {"/items/*[::price > 10]::name", "\"b\""},
        {"/items/*[::price != 5]::name", "\"b\" | \"c\""},
        {"::title", "\"T\""},
        {"::missing", "null"},
        {"1 + 2", "3"},
        {"\"3\" + 4", "7"},
        {"2 * 3 - 1", "5"},
        {"- \"7\"", "-7"},
        {"- null", "null"},
        {"- true", "null"},
        {"- \"x\"", "null"},
        {"- (-9223372036854775807 - 1)", "9.223372036854776e+18"},
        {"- 9223372036854775807", "-9223372036854775807"},
        {"9223372036854775807 + 1", "9.223372036854776e+18"},
        {"(-9223372036854775807 - 1) idiv -1", "9.223372036854776e+18"},
        {"(-9223372036854775807 - 1) mod -1", "0"},
        {"7 idiv 0", "nan"},
        {"@()", "@()"},
        {"@(1; @(2; 3))", "@(1; @(2; 3))"},
        {"@(/items/*::price; 9)", "@(5; 15; null; 9)"},
        {"@(/nothing; 1)", "@(1)"},
        {"1..5", "1 | 2 | 3 | 4 | 5"},
        {"5..1", "5 | 4 | 3 | 2 | 1"},
        {"1..10..3", "1 | 4 | 7 | 10"},
        {"1..9..3", "1 | 4 | 7"},
        {"1..9..-3", "3 | 6 | 9"},
        {"9..1..3", "9 | 6 | 3"},
        {"9..1..-3", "7 | 4 | 1"},
        {"3..3", "3"},
        {"3..3..-7", "3"},
        {"9223372036854775806..9223372036854775807", "9223372036854775806 | 9223372036854775807"},
        {"9223372036854775806..9223372036854775807..2", "9223372036854775806"},
        {"(::n)..8", "7 | 8"},
        {"(::missing ?? 3)", "3"},
        {"(::title ?? 3)", "\"T\""},
        {"(::title = \"T\" ? 1 : 2)", "1"},
        {"(::title = \"U\" ? 1 : /nothing)", ""},
        {"(::n ?= 7 ? \"seven\" : \"other\")", "\"seven\""},
        {"(::n ?= 8 ? \"eight\" : 7 ? \"first\" : \"other\")", "\"first\""},
        {"(::title ?= (/^T/) ? 1 : 2)", "1"},
        {"(::missing ?= (/x/) ? 1 : 2)", "2"},
        {"\"x${::title}y\"", "\"xTy\""},
        {"\"x${::missing}y\"", "\"xy\""},
        {"\"${::missing:-d}\"", "\"d\""},
        {"\"${/items/*::price}\"", "\"5\""},
        {"\"${@(1; 2)}\"", "\"1, 2\""},
        {"\"\"", "\"\""},
        {"@(1; 2; 3)[1]", "1"},
        {"@(1; 2; 3)[-1]", "3"},
        {"@(1; 2; 3)[0]", "null"},
        {"@(1; 2; 3)[4]", "null"},
        {"@(1; 2; 3)[2..9]", "@(2; 3)"},
        {"@(1; 2; 3)[3..1]", "@()"},
        {"$ord", "null"},
        {"$1", "null"},
        {"%+", "%()"},
        {"$_", "null"},
        {"@*", "null"},
        {"$-", "null"},
        {"@-", "@()"},
        {"_::title", "null"},
        {"(::title = \"T\")", "true"},
        {"@%(@(name; age); %(\"Lisket\"; 41))", "@(%(name = \"Lisket\"; age = 41))"},
        {"@%(@(a; b); %(1))", "@(%(a = 1; b = null))"},
        {"@%(@(a; b); %(b = 1; 2))", "@(%(a = 2; b = 1))"},
        {"@%(@(a); %(a = 1; 2))", "@(%(a = 2))"},
        {"@%(@(a); %(1); %(b = 2))", "@%(@(a; b); %(1; null); %(null; 2))"},
        {"@%(@(a; b); %(c = 3); %(5; 6))", "@%(@(a; b; c); %(null; null; 3); %(5; 6; null))"},
        {"@%(@(a; a); %(1; 2))", "@(%(a = 2; a = 2))"},
        {"@%(@(a; b))", "@()"},
    };
    for (const OperandCase& c : cases) {
        EXPECT_EQ(shown(c.text), c.values) << c.text;
        EXPECT_EQ(take_run_error(), std::nullopt) << c.text;
    }
}

TEST_F(OperandTest, FailuresYieldOneNullAndAreRecorded) {
    const OperandCase cases[] = {
        {"(2.5)..3", "a range's start is an integer, not a number"},
        {"(\"seven\")..3", "a range's start is an integer, not text"},
        {"(\"7.0\")..3", "a range's start is an integer, not text"},
        {"(::missing)..3", "a range's start is an integer, not null"},
        {"(/items/*::price)..3", "a range's start is an integer, not a list"},
        {"1..(\"x\")", "a range's end is an integer, not text"},
        {"1..5..0", "a range's step is not zero"},
        {"1..5..(3 - 3)", "a range's step is not zero"},
        {"0..9223372036854775807",
         "a range of more than 1000000 values is not built: 0..9223372036854775807 would hold "
         "9223372036854775808; narrow it or raise its step"},
        {"-9223372036854775807..9223372036854775807",
         "a range of more than 1000000 values is not built: -9223372036854775807..9223372036854775807 would "
         "hold 18446744073709551615; narrow it or raise its step"},
        {"@(1; 2)[\"a\"]", "a list is indexed by position, not by name ('a'); a record's field is ':a'"},
        {"@(1; 2)[1; 2]", "a list has one dimension: '[i]' or '[a..b]', not '[i; j]'"},
        {"\"abc\"[1]", "a string is not indexed: 'substr' and 'cc' read its characters"},
        {"(1 + 1)[1]", "a number has no index"},
        {"\"${::missing:?}\"", "the strict expansion '${::missing:?}' produced nothing"},
        {"\"${::missing:?no title here}\"", "no title here"},
        {"@%(@(a); %(1; 2))", "row 1 has more positional values than the header has names (1); name the rest"},
    };
    for (const OperandCase& c : cases) {
        const ValueList values = eval(c.text);
        if (std::string_view(c.text).starts_with("\"")) {
            EXPECT_EQ(values.size(), 1u) << c.text;
        } else {
            ASSERT_EQ(values.size(), 1u) << c.text;
            EXPECT_TRUE(values.front().is_null()) << c.text;
        }
        EXPECT_EQ(take_run_error(), c.values) << c.text;
    }
}

TEST_F(OperandTest, RangeStopsAtTheFirstFailingBound) {
    // The end would fail too; only the start's message is recorded.
    EXPECT_EQ(shown("(\"a\")..(\"b\")"), "null");
    EXPECT_EQ(take_run_error(), "a range's start is an integer, not text");
}

TEST_F(OperandTest, RangeLengthIsCappedAtAMillionValues) {
    EXPECT_EQ(eval("1..1000000").size(), 1000000u);
    EXPECT_EQ(eval("1..2000000..2").size(), 1000000u);
    EXPECT_EQ(take_run_error(), std::nullopt);
    EXPECT_EQ(shown("0..1000000"), "null");
    EXPECT_EQ(take_run_error(),
              "a range of more than 1000000 values is not built: 0..1000000 would hold 1000001; narrow it or raise "
              "its step");
    EXPECT_EQ(shown("1000000..0..-1"), "null");
    EXPECT_EQ(take_run_error(),
              "a range of more than 1000000 values is not built: 1000000..0 would hold 1000001; narrow it or raise "
              "its step");
}

TEST_F(OperandTest, LaterFailuresDoNotReplaceTheFirst) {
    EXPECT_EQ(shown("@((\"a\")..1; 1..5..0)"), "@(null; null)");
    EXPECT_EQ(take_run_error(), "a range's start is an integer, not text");
}

TEST_F(OperandTest, TableLiterals) {
    const OperandCase cases[] = {
        {"#(%(1; 2); %(3))", "#(%(1; 2); %(3; null))"},
        {"#(@(a; b); %(b = 1; 2))", "#(@(a; b); %(2; 1))"},
        {"#(@(a; b); %(a = 1; 2))", "#(@(a; b); %(2; null))"},
        {"#(%(a = 1; b = 2))", "#(@(a; b); %(1; 2))"},
        {"#(%(a = 1; a = 2))", "#(@(a; a); %(2; null))"},
        {"#(%(\"1\"); %(2))", "#(%(1); %(2))"},
        {"#(%(\"a\"); %(2))", "#(%(\"a\"); %(\"2\"))"},
        {"#(%(\"1\"; null); %(\"2.5\"; \"true\"))", "#(%(1; null); %(2.5; true))"},
        {"#(@(a; b))", "#(@(a; b))"},
        {"#()", "#()"},
    };
    for (const OperandCase& c : cases) {
        const ValueList values = eval(c.text);
        ASSERT_EQ(values.size(), 1u) << c.text;
        ASSERT_TRUE(values.front().is_table()) << c.text;
        EXPECT_EQ(value_literal(values.front()), c.values) << c.text;
    }
    const ValueList floats = eval("#(%(\"1\"); %(\"2.5\"))");
    EXPECT_TRUE(floats.front().as_table().rows[0][0].is_float());
    const OperandCase failures[] = {
        {"#(@(a); %(a = 1; 2; 3))", "row 1 has 3 values, the header 1 columns"},
        {"#(%(a = 1; 2))", "row 1: item 2 has no name while the others name their columns"},
        {"#(%(1; 2); %(x = 3))", "row 2: 'x' names no column of an array (its columns are positions); write the header first"},
        {"#(@(name; age); %(Name = 1))", "row 1: 'Name' is not a column of the table (the header: name, age)"},
        {"#(%(); %(1))", "row 2 has 1 values, the table 0 columns"},
        {"#(%(1; @(2)))", "row 1, column 2: a table is flat, its cell a scalar or null, not a list"},
        {"#(%(1; /items/*::price))", "row 1, column 2: a table is flat, its cell a scalar or null, not a list"},
        {"#(@(a); %(x = 1; y = 2))", "row 1: 'x' is not a column of the table (the header: a)"},
    };
    for (const OperandCase& c : failures) {
        EXPECT_EQ(shown(c.text), "null") << c.text;
        EXPECT_EQ(take_run_error(), c.values) << c.text;
    }
}

// List rows, which the parser does not make, are placed by position and measured against the
// header as the table's width.
TEST_F(OperandTest, ListRowsOfATableLiteral) {
    auto list_row = [](std::vector<Expr> items) {
        TableRow row;
        row.is_record = false;
        row.items = std::move(items);
        return row;
    };
    auto lit = [](std::int64_t n) { return Expr::literal(Value::make_int(n)); };
    TableExpr fits;
    fits.header = std::vector<std::string>{"a", "b"};
    fits.rows.push_back(list_row({lit(1)}));
    fits.rows.push_back(list_row({lit(2), lit(3)}));
    EXPECT_EQ(shown_expr(Expr{fits}, {}), "#(@(a; b); %(1; null); %(2; 3))");
    TableExpr too_long;
    too_long.header = std::vector<std::string>{"a"};
    too_long.rows.push_back(list_row({lit(1), Expr{ListExpr{{lit(2)}}}}));
    EXPECT_EQ(shown_expr(Expr{too_long}, {}), "null");
    EXPECT_EQ(take_run_error(), "row 1 has 2 values, the table 1 columns");  // width before flatness
    TableExpr nested;
    nested.rows.push_back(list_row({lit(1), Expr{ListExpr{{lit(2)}}}}));
    EXPECT_EQ(shown_expr(Expr{nested}, {}), "null");
    EXPECT_EQ(take_run_error(), "row 1, column 2: a table is flat, its cell a scalar or null, not a list");
}

TEST_F(OperandTest, ScopeOperands) {
    Capsa capsa;
    capsa.node = adapter.root();
    capsa.topic = Value::make_int(42);
    capsa.captures = {"2024", "05"};
    capsa.named_captures = {{"year", "2024"}};
    capsa.registers.push_back(RegisterEntry{{}, std::nullopt, Value::make_int(5), 0, 0});
    capsa.registers.push_back(RegisterEntry{{}, std::string("a"), Value::make_int(1), 0, 0});
    capsa.registers.push_back(RegisterEntry{{}, std::string("a"), Value::make_int(2), 0, 0});
    capsa.edges = {{"knows", 1, 2}, {"likes", 1, 3}};
    const OperandScope scope = scope_of_capsa(capsa, 3);
    const OperandCase cases[] = {
        {"$ord", "3"},
        {"$1", "\"2024\""},
        {"$2", "\"05\""},
        {"$3", "null"},
        {"%+", "%(year = \"2024\")"},
        {"$_", "42"},
        {"$_ + 1", "43"},
        {"$.", "2"},
        {"$.1", "5"},
        {"$.0", "5"},
        {"$.9", "null"},
        {"$.a", "2"},
        {"@-", "@(\"knows\"; \"likes\")"},
        {"@-::", "@(\"knows\"; \"likes\")"},
        {"@-::weight", "@(null; null)"},
    };
    for (const OperandCase& c : cases) EXPECT_EQ(shown(c.text, scope), c.values) << c.text;
    EXPECT_EQ(shown_expr(Expr{RecallExpr{RegisterRef::of(RegisterForm::AllFields)}}, scope), "%(.1 = 5; a = 2)");
    EXPECT_EQ(shown_expr(Expr{ParamExpr{"name"}}, scope), "null");
}

TEST_F(OperandTest, TopicFallsBackToTheBoundValue) {
    EXPECT_EQ(shown("$_"), "null");
    push_bound_value(Value::make_text("bound"));
    EXPECT_EQ(shown("$_"), "\"bound\"");
    pop_bound_value();
    // Inside a path's brackets the topic of the capsa whose path is walked is bound.
    Capsa capsa;
    capsa.node = adapter.root();
    capsa.topic = Value::make_int(15);
    EXPECT_EQ(shown("/items/*[::price = $_]::name", scope_of_capsa(capsa)), "\"b\"");
}

TEST_F(OperandTest, PeersAndOuterScopes) {
    CapsaList peers(3);
    for (int i = 0; i < 3; ++i) {
        peers[i].node = adapter.root();
        peers[i].topic = Value::make_int(i + 1);
    }
    OperandScope scope;
    scope.node = adapter.root();
    scope.peers = peers;
    scope.has_peers = true;
    EXPECT_EQ(shown("@*", scope), "@(1; 2; 3)");
    for (Capsa& peer : peers) peer.topic.reset();
    EXPECT_EQ(shown("@*", scope), "@(null; null; null)");  // the root has no name
    scope.peers = {};
    EXPECT_EQ(shown("@*", scope), "@()");

    OperandScope outer;
    outer.node = adapter.root();
    OperandScope inner;
    inner.outer = &outer;
    EXPECT_EQ(shown("_::title", inner), "\"T\"");
    EXPECT_EQ(shown("_/items/*::price", inner), "5 | 15 | null");
}

TEST_F(OperandTest, PeerRegistersOfCapsaeAtNodes) {
    const std::vector<NodeId> items = adapter.children(adapter.children_named(adapter.root(), "items").front());
    CapsaList peers(3);
    peers[0].node = items[0];
    peers[1].node = items[2];
    peers[2].node = items[0];
    peers[0].registers.push_back(RegisterEntry{{}, std::string("k"), Value::make_int(10), 0, 0});
    peers[2].registers.push_back(RegisterEntry{{}, std::string("k"), Value::make_int(30), 0, 0});
    CapsaNodeIndex index;
    OperandScope scope;
    scope.node = adapter.root();
    scope.peers = peers;
    scope.has_peers = true;
    scope.peer_index = &index;
    EXPECT_EQ(shown("/items/*:.k", scope), "10 | 30 | null");
    EXPECT_EQ(shown("/items/*:.k"), "null");  // outside a stage
}

// `$*` and `$$N` with the steps and projection of a relative path.
Expr context(ContextKind kind, std::uint64_t number, std::string_view path) {
    const Expr parsed = testing::operand_of(path);
    const Branch& branch = parsed.as<PathExpr>()->branch;
    return Expr{ContextExpr{kind, number, branch.steps, branch.projection}};
}

TEST_F(OperandTest, ContextOperands) {
    const NodeId items = adapter.children_named(adapter.root(), "items").front();
    const std::optional<NodeId> bound[] = {items, std::nullopt};
    OperandScope scope;
    scope.node = adapter.root();
    scope.bound_nodes = bound;
    EXPECT_EQ(shown("$*", scope), "true");
    EXPECT_EQ(shown("$*::title", scope), "\"T\"");
    EXPECT_EQ(shown_expr(context(ContextKind::Bound, 1, "/*::price"), scope), "5 | 15 | null");
    EXPECT_EQ(shown_expr(context(ContextKind::Bound, 0, "/*::price"), scope), "5 | 15 | null");
    EXPECT_EQ(shown_expr(context(ContextKind::Bound, 2, "/*::price"), scope), "null");
    EXPECT_EQ(shown_expr(context(ContextKind::Bound, 3, "/*::price"), scope), "");
    EXPECT_EQ(shown_expr(context(ContextKind::Whole, 0, "/items/*[::price > 9]::name"), scope), "\"b\"");
    EXPECT_TRUE(operand_nodes(adapter, adapter.root(), context(ContextKind::Bound, 3, "/*"), nullptr, {}, scope).empty());
    EXPECT_TRUE(operand_nodes(adapter, adapter.root(), context(ContextKind::Bound, 2, "/*"), nullptr, {}, scope).empty());
    Expr bare = context(ContextKind::Bound, 1, "/*");
    bare.as<ContextExpr>()->steps.clear();
    EXPECT_EQ(operand_nodes(adapter, adapter.root(), bare, nullptr, {}, scope), std::vector<NodeId>{items});
    EXPECT_TRUE(operand_nodes(adapter, adapter.root(), testing::operand_of("1"), nullptr, {}, scope).empty());
    EXPECT_TRUE(operand_nodes(adapter, adapter.root(), testing::operand_of("_/items"), nullptr, {}, scope).empty());
    OperandScope inner;
    inner.outer = &scope;
    EXPECT_EQ(operand_nodes(adapter, items, testing::operand_of("_/items"), nullptr, {}, inner),
              std::vector<NodeId>{items});
}

TEST_F(OperandTest, FieldsOfValues) {
    Capsa capsa;
    capsa.node = adapter.root();
    capsa.topic = Value::make_record({{"a", Value::make_int(1)}, {"a", Value::make_int(2)}});
    TableBody table;
    table.header = std::vector<std::string>{"a", "b"};
    table.rows = {{Value::make_int(1), Value::make_int(2)}, {Value::make_int(3)}};
    TableBody array;
    array.rows = {{Value::make_int(1), Value::make_int(2)}, {Value::make_int(3)}};
    capsa.registers.push_back(RegisterEntry{{}, std::string("t"), make_table_value(table), 0, 0});
    capsa.registers.push_back(RegisterEntry{{}, std::string("arr"), make_table_value(array), 0, 0});
    capsa.registers.push_back(RegisterEntry{
        {}, std::string("xs"), make_list_value({Value::make_record({{"a", Value::make_int(7)}})}), 0, 0});
    const OperandScope scope = scope_of_capsa(capsa);
    const OperandCase cases[] = {
        {":a", "1"},
        {":zz", "null"},
        {"$.t:a", "@(1; 3)"},
        {"$.t:b", "@(2; null)"},
        {"$.t:2", "null"},
        {"$.arr:2", "@(2; null)"},
        {"$.arr:0", "null"},
        {"$.arr:3", "null"},
        {"$.arr:2x", "null"},
        {"$.xs:a", "null"},
        {"@($.xs; @(%(a = 8)))[1]:a", "@(7)"},
        {"$.t:::shape", "@(2; 2)"},
        {"$_:::shape", "null"},
        {"$_:::colour", "null"},
    };
    for (const OperandCase& c : cases) EXPECT_EQ(shown(c.text, scope), c.values) << c.text;
    const Expr plus_two{FieldExpr{Expr{RecallExpr{RegisterRef::named("arr")}}, "+2"}};
    EXPECT_EQ(shown_expr(plus_two, scope), "@(2; null)");
}

TEST_F(OperandTest, IndexingRecordsAndTables) {
    Capsa capsa;
    capsa.node = adapter.root();
    TableBody frame;
    frame.header = std::vector<std::string>{"a", "b"};
    frame.rows = {{Value::make_int(1), Value::make_int(2)}, {Value::make_int(3), Value::make_int(4)}};
    TableBody array;
    array.rows = {{Value::make_int(1), Value::make_int(2)}, {Value::make_int(3)}};
    capsa.registers.push_back(RegisterEntry{{}, std::string("t"), make_table_value(frame), 0, 0});
    capsa.registers.push_back(RegisterEntry{{}, std::string("arr"), make_table_value(array), 0, 0});
    capsa.registers.push_back(RegisterEntry{
        {}, std::string("r"), Value::make_record({{"a", Value::make_int(1)}, {"b", Value::make_int(2)}}), 0, 0});
    const OperandScope scope = scope_of_capsa(capsa);
    const OperandCase values[] = {
        {"$.r[1]", "1"},
        {"$.r[-1]", "2"},
        {"$.r[\"a\"]", "1"},
        {"$.r[\"zz\"]", "null"},
        {"$.r[1..1]", "%(a = 1)"},
        {"$.r[3]", "null"},
        {"$.t[2]", "%(a = 3; b = 4)"},
        {"$.t[2; \"b\"]", "4"},
        {"$.t[1; 2]", "2"},
        {"$.t[9]", "null"},
        {"$.t[2..9]", "#(@(a; b); %(3; 4))"},
        {"$.t[1..2; \"a\"]", "@(1; 3)"},
        {"$.arr[2; 2]", "null"},
    };
    for (const OperandCase& c : values) {
        EXPECT_EQ(shown(c.text, scope), c.values) << c.text;
        EXPECT_EQ(take_run_error(), std::nullopt) << c.text;
    }
    const OperandCase failures[] = {
        {"$.r[1; 2]", "a record has one dimension: '[i]', not '[i; j]'"},
        {"$.t[\"a\"]", "rows are indexed by position, not by name ('a')"},
        {"$.t[1; \"zz\"]", "no column 'zz' (the header: a, b)"},
        {"$.arr[1; \"a\"]", "'a' names no column: the table has no header, its columns are positions"},
        {"$.arr[1; 5]", "no column 5: the table has 2"},
        {"$.arr[1; 0]", "no column 0: the table has 2"},
    };
    for (const OperandCase& c : failures) {
        EXPECT_EQ(shown(c.text, scope), "null") << c.text;
        EXPECT_EQ(take_run_error(), c.values) << c.text;
    }
}

TEST_F(OperandTest, NowIsTheRunsFixedTime) {
    RunOptions options;
    options.now = RunInstant{1714521600, 5};
    push_run_frame(options);
    const ValueList a = eval("now()");
    const ValueList b = eval("now()");
    pop_run_frame();
    ASSERT_EQ(a.size(), 1u);
    ASSERT_TRUE(a.front().is_instant());
    EXPECT_EQ(a.front().as_instant(), (Instant{1714521600, 5, std::int16_t{0}}));
    EXPECT_EQ(a.front().as_instant(), b.front().as_instant());
}

TEST_F(OperandTest, ChoicesEvaluateOnlyWhatTheyChoose) {
    // The branch that is not taken would fail the run if it were evaluated.
    EXPECT_EQ(shown("(::title = \"T\" ? 1 : 1..2..0)"), "1");
    EXPECT_EQ(shown("(3 ?? 1..2..0)"), "3");
    EXPECT_EQ(shown("(1 ?= 1 ? 2 : 1..2..0 ? 3 : 4)"), "2");
    EXPECT_EQ(shown("\"${::title:-1..2..0}\""), "\"T\"");
    EXPECT_EQ(shown("(/items/*::price ?? 1..2..0)"), "@(5; 15; null)");
    EXPECT_EQ(shown("(\"\" ?? 1..2..0)"), "\"\"");
    EXPECT_EQ(shown("\"${\"\":-1..2..0}\""), "\"\"");
    EXPECT_EQ(take_run_error(), std::nullopt);
}

TEST_F(OperandTest, ProvenanceOfOperands) {
    auto collected = [&](std::string_view text) {
        push_prov_collector();
        eval(text);
        return pop_prov_collector()->entries.size();
    };
    EXPECT_EQ(collected("/items/*::price"), 3u);
    EXPECT_EQ(collected("(/items/*::price > 1)"), 0u);
    EXPECT_EQ(collected("(/items/* ? 1 : 2)"), 0u);
    EXPECT_EQ(collected("(::n ?= /items/*::price ? 1 : 2)"), 0u);
    EXPECT_EQ(collected("(/nothing ?? /items/*::price)"), 3u);
    EXPECT_EQ(collected("\"${/items/*::price}\""), 3u);
}

TEST_F(OperandTest, DeepExpressionsFailCleanly) {
    std::string text = "1";
    for (int i = 0; i < 300; ++i) text = "@(" + text + ")";
    Expr expr = Expr::literal(Value::make_int(1));
    for (int i = 0; i < 300; ++i) expr = Expr{ListExpr{{std::move(expr)}}};
    const ValueList values = eval_operand(adapter, adapter.root(), expr, nullptr, {}, {});
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(take_run_error(), "the expression nests more than 200 levels deep; write it in smaller parts");
}

}  // namespace
}  // namespace tolvo

namespace tolvo {
namespace {

// Two nodes joined by one link whose "weight" is 3.
class LinkedPair final : public Adapter {
public:
    std::vector<NodeId> children(NodeId node) const override { return node == 0 ? std::vector<NodeId>{1, 2} : std::vector<NodeId>{}; }
    std::optional<std::string> name(NodeId node) const override {
        return node == 0 ? std::nullopt : std::optional<std::string>(node == 1 ? "a" : "b");
    }
    std::optional<NodeId> parent(NodeId node) const override { return node == 0 ? std::nullopt : std::optional<NodeId>(0); }
    std::optional<Value> metadata(NodeId, std::string_view) const override { return std::nullopt; }
    std::optional<Value> link_property(NodeId source, std::string_view label, NodeId target,
                                       std::string_view property) const override {
        if (source == 1 && label == "knows" && target == 2 && property == "weight") return Value::make_int(3);
        return std::nullopt;
    }
};

TEST(EdgeOperands, TheEdgeUnderTestAndItsProperties) {
    const LinkedPair adapter;
    const ArrivedEdge edge{"knows", 1, 2};
    const ArrivedEdge arrived[] = {edge, {"likes", 1, 2}};
    OperandScope scope;
    scope.edge = &edge;
    scope.edges = arrived;
    auto shown = [&](const Expr& expr) {
        std::string out;
        for (const Value& v : eval_operand(adapter, 2, expr, nullptr, {}, scope)) out += value_literal(v) + ";";
        return out;
    };
    const Projection weight{ProjectionKind::Property, std::string("weight")};
    EXPECT_EQ(shown(Expr{EdgeExpr{}}), "\"knows\";");
    EXPECT_EQ(shown(Expr{EdgeExpr{Projection{}}}), "\"knows\";");
    EXPECT_EQ(shown(Expr{EdgeExpr{weight}}), "3;");
    EXPECT_EQ(shown(Expr{EdgeExpr{Projection{ProjectionKind::Property, std::string("colour")}}}), "null;");
    EXPECT_EQ(shown(Expr{EdgesExpr{weight}}), "@(3; null);");
    // The edge operand in a condition: `$- = "knows"` holds while that edge is tested.
    const Condition is_knows{CompareCond{Expr{EdgeExpr{}}, Expr::literal(Value::make_text("knows")), CompareOp::Eq}};
    EXPECT_TRUE(eval_predicate(adapter, 2, is_knows, nullptr, {}, scope));
    scope.edge = nullptr;
    EXPECT_EQ(shown(Expr{EdgeExpr{weight}}), "null;");
    EXPECT_FALSE(eval_predicate(adapter, 2, is_knows, nullptr, {}, scope));
}

}  // namespace
}  // namespace tolvo
