#include <gtest/gtest.h>

#include "core/value/text.h"
#include "exec/operand/operand.h"
#include "exec/run/frame.h"
#include "support/operand_test_support.h"

namespace tolvo::record_fields_test {
namespace {

using testing::TestServices;

constexpr std::string_view kDoc = R"({"x":3,"c":"see","parts":["p","q"],"items":[{"v":1},{"v":2}]})";

class RecordFieldsTest : public ::testing::Test {
protected:
    RecordFieldsTest() : adapter(testing::open_json(kDoc)), guard(services) { take_run_error(); }
    ~RecordFieldsTest() override { take_run_error(); }

    // The field list of "| %(text)".
    std::vector<CommandArg> fields_of(std::string_view text) {
        auto q = parse_query_text("/x | %(" + std::string(text) + ")");
        EXPECT_TRUE(q) << text << ": " << (q ? "" : q.error().message);
        if (!q) return {};
        return q->stages.at(0).as<CmdStage>()->command.args;
    }

    // "name=value" of each entry with the count of its provenance entries, or the message. The
    // record the same list makes holds the same names and values, made afresh or over a record
    // that holds other entries.
    std::string shown(const std::vector<CommandArg>& fields) {
        auto entries = eval_record_fields(fields, adapter, adapter.root(), nullptr, {});
        std::string plain;
        if (entries)
            for (const FieldEntry& e : *entries) plain += e.name + "=" + value_literal(e.value) + ";";
        for (Record record : {Record{}, stale_record()}) {
            auto made = eval_record_into(fields, adapter, adapter.root(), nullptr, {}, false, record);
            EXPECT_EQ(made.has_value(), entries.has_value());
            if (!made) EXPECT_EQ(made.error(), entries.error());
            else EXPECT_EQ(record_shown(record), plain);
        }
        if (!entries) return "! " + entries.error();
        std::string out;
        for (const FieldEntry& e : *entries) {
            if (!out.empty()) out += "; ";
            out += e.name + "=" + value_literal(e.value) + "/" + std::to_string(e.provenance.entries.size());
        }
        return out;
    }

    // A record left from another field list: more entries, one of a name the lists use.
    static Record stale_record() {
        Record record;
        for (const char* name : {"a", "zz", "c", "y", "q"})
            record.push_back({name, make_list_value({Value::make_text("stale")})});
        return record;
    }

    static std::string record_shown(const Record& record) {
        std::string out;
        for (const RecordEntry& e : record) out += e.name + "=" + value_literal(e.value) + ";";
        return out;
    }

    JsonAdapter adapter;
    TestServices services;
    OperandServicesScope guard;
};

TEST_F(RecordFieldsTest, FieldListsAsWritten) {
    const std::pair<const char*, const char*> cases[] = {
        {"a = 1; b = ::x", "a=1/0; b=3/1"},
        {"@(a; b) = @(1; 2)", "a=1/0; b=2/0"},
        {"@(a; b) = /items/*::v", "a=1/2; b=2/2"},
        {"a = \"b\"; ::c", "a=\"b\"/0; c=\"see\"/1"},
        {"@(a; b) = @(1)", "! the pairwise field's names and values differ in number, 2 and 1"},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(shown(fields_of(text)), expected) << text;
}

CommandArg lit(Value v) { return CommandArg{ArgLiteral{std::move(v)}}; }
CommandArg ex(std::string_view text) { return CommandArg{ArgExpr{testing::operand_of(text)}}; }
CommandArg pairs(std::string_view names, std::string_view values) {
    return CommandArg{ArgPairwise{testing::operand_of(names), testing::operand_of(values)}};
}

// Field lists the parser would refuse or normalise, built directly.
TEST_F(RecordFieldsTest, FieldListsBuiltDirectly) {
    const Value a = Value::make_text("a");
    const Value x = Value::make_text("x");
    const std::pair<std::vector<CommandArg>, const char*> cases[] = {
        {{ex("::c"), ex("::c")}, "c=\"see\"/1; c=\"see\"/1"},
        {{ex("1 + 1")}, "=2/0"},
        {{lit(Value::make_int(5))}, "=5/0"},
        {{lit(a), CommandArg{ArgRange{}}, ex("::x")}, "a=null/0; x=3/1"},
        {{pairs(" @(1; null)", " @(@(5); @(6))")}, "1=@(5)/0; =@(6)/0"},
        {{pairs(" @(\"x\"; \"y\")", " @(1; 2)"), lit(x), lit(Value::make_int(1))}, "x=1/0; y=2/0; x=1/0"},
        {{}, ""},
        {{lit(x), lit(Value::make_int(1)), pairs(" @(\"x\"; \"y\")", " @(1; 2)")}, "! 'x' is already a field of the record"},
        {{pairs(" @(\"a\"; \"b\")", "5")}, "! the pairwise field takes a list of values on the right of '=', not a number"},
        {{pairs("\"a\"", " @(1)")}, "! the pairwise field takes a list of names on the left of '=', not text"},
        {{pairs("/nothing", " @(1)")}, "! the pairwise field takes a list of names on the left of '=', not null"},
        {{pairs("/items/*::v", " @(1; 2)")}, "1=1/0; 2=2/0"},
        {{pairs("\"a\"", "5")}, "! the pairwise field takes a list of names on the left of '=', not text"},
        {{pairs(" @(\"a\"; \"a\")", " @(1; 2)")}, "! 'a' is already a field of the record"},
    };
    for (const auto& [fields, expected] : cases) EXPECT_EQ(shown(fields), expected) << expected;
}

// Merged, a name given again keeps its first place and takes the last value, as a field merged
// into an empty register view does; over a record that holds other entries too. The parser
// refuses such lists, so they are built directly.
TEST_F(RecordFieldsTest, MergedRecords) {
    const Value a = Value::make_text("a");
    const Value b = Value::make_text("b");
    const std::pair<std::vector<CommandArg>, const char*> cases[] = {
        {{lit(a), lit(Value::make_int(1)), lit(b), ex("::x"), lit(a), ex("::c")}, "a=\"see\";b=3;"},
        {{ex("::c"), lit(a), ex("::x"), ex("::c")}, "c=\"see\";a=3;"},
        {{lit(a), lit(Value::make_int(1)), lit(a)}, "a=null;"},
        {{lit(b), lit(Value::make_int(1)), lit(a), lit(Value::make_int(2))}, "b=1;a=2;"},
        {{lit(a), lit(Value::make_int(1)), pairs(" @(\"a\"; \"b\")", " @(1; 2)")},
         "! 'a' is already a field of the record"},
    };
    for (const auto& [fields, expected] : cases) {
        for (Record record : {Record{}, stale_record()}) {
            auto made = eval_record_into(fields, adapter, adapter.root(), nullptr, {}, true, record);
            EXPECT_EQ(made ? record_shown(record) : "! " + made.error(), expected) << expected;
        }
    }
}

// A list of reads of the node's own fields is prepared once and then makes, for every node, the
// record the general road makes, written over any record; every other list is declined.
TEST_F(RecordFieldsTest, CurrentFieldRecordsAreTheGeneralRoads) {
    const Value a = Value::make_text("a");
    const Value b = Value::make_text("b");
    const std::pair<std::vector<CommandArg>, bool> cases[] = {
        {{ex("::x"), ex("::c")}, true},
        {{lit(a), ex("::parts"), lit(b), ex("::v")}, true},      // a list of scalars; a member some lack
        {{lit(a), ex("::items"), lit(b), ex("::missing")}, true},  // a list of objects; a member none has
        {{lit(a), ex(":::@name"), lit(b), ex("::::line")}, true},  // metadata of both kinds
        {{}, true},
        {{ex("::c"), ex("::c")}, false},  // a name given twice
        {{lit(a), ex("::x"), lit(a), ex("::c")}, false},
        {{lit(a), ex("::x + 1")}, false},  // no plain read
        {{lit(a), ex("/items/*::v")}, false},
        {{lit(a), lit(Value::make_int(1))}, false},
        {{lit(Value::make_int(5))}, false},
        {{lit(a)}, false},
        {{lit(a), CommandArg{ArgRange{}}, ex("::x")}, false},
        {{pairs(" @(\"a\"; \"b\")", " @(1; 2)")}, false},
    };
    std::vector<NodeId> nodes{adapter.root()};
    for (NodeId child : adapter.children(adapter.root())) {
        nodes.push_back(child);  // objects, texts, numbers and lists alike
        for (NodeId item : adapter.children(child)) nodes.push_back(item);
    }
    ASSERT_GT(nodes.size(), 8u);
    for (const auto& [fields, planned] : cases) {
        const std::optional<CurrentFieldsRecord> plan = current_fields_record(fields, OperandScope{});
        ASSERT_EQ(plan.has_value(), planned) << shown(fields);
        if (!plan) continue;
        Record reused;
        for (NodeId node : nodes) {
            for (bool merged : {false, true}) {
                Record general;
                ASSERT_TRUE(eval_record_into(fields, adapter, node, nullptr, {}, merged, general));
                Record stale = stale_record();
                for (Record* record : {&reused, &stale}) {
                    current_fields_into(*plan, adapter, node, *record);
                    EXPECT_EQ(record_shown(*record), record_shown(general)) << shown(fields) << " at " << node;
                }
            }
        }
    }
}

TEST_F(RecordFieldsTest, ANameLastTakesNull) {
    std::vector<CommandArg> fields{CommandArg{ArgLiteral{Value::make_text("last")}}};
    auto entries = eval_record_fields(fields, adapter, adapter.root(), nullptr, {});
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().name, "last");
    EXPECT_TRUE(entries->front().value.is_null());
}

Capsa value_capsa(Value topic, NodeId node) {
    Capsa capsa;
    capsa.node = node;
    capsa.topic = std::move(topic);
    capsa.provenance = provenance_of_node(node, 0);
    return capsa;
}

TEST_F(RecordFieldsTest, NestedQueryValues) {
    const Query query = *parse_query_text("/items/*");
    const NodeId root = adapter.root();
    auto fold = [&](QueryOutcome outcome) {
        services.query_answer = [&outcome](NodeId) { return outcome; };
        return eval_subquery_value(query, adapter, root, nullptr, OperandScope{});
    };
    auto [none, none_prov] = fold(QueryOutcome{{}, true});
    EXPECT_TRUE(none.is_null());
    EXPECT_TRUE(none_prov.entries.empty());

    CapsaList one;
    one.push_back(value_capsa(make_list_value({Value::make_int(1)}), 7));
    auto [single, single_prov] = fold(QueryOutcome{one, true});
    EXPECT_EQ(value_literal(single), "@(1)");
    ASSERT_EQ(single_prov.entries.size(), 1u);
    EXPECT_EQ(single_prov.entries[0].node, 7u);

    CapsaList three;
    for (int v : {1, 2, 2}) three.push_back(value_capsa(Value::make_int(v), static_cast<NodeId>(v)));
    three.push_back(Capsa{});  // a capsa without a topic still counts
    auto [list, list_prov] = fold(QueryOutcome{three, true});
    EXPECT_EQ(value_literal(list), "@(1; 2; 2; null)");
    ASSERT_EQ(provenance_parts(list_prov).size(), 4u);
    EXPECT_EQ(provenance_parts(list_prov)[2].name, "2");

    CapsaList nodes;
    for (NodeId n = 1; n <= 10; ++n) nodes.push_back(value_capsa(Value(), n));
    nodes.push_back(value_capsa(Value(), 1));  // a repeat counts but is listed once
    auto [count, count_prov] = fold(QueryOutcome{nodes, false});
    EXPECT_EQ(value_literal(count), "11");
    EXPECT_EQ(count_prov.entries.size(), 8u);
    EXPECT_EQ(count_prov.elided, 2u);

    auto [zero, zero_prov] = fold(QueryOutcome{{}, false});
    EXPECT_EQ(value_literal(zero), "0");
    EXPECT_TRUE(zero_prov.entries.empty());
    EXPECT_EQ(services.query_runs, 5);
}

TEST(NestedQueries, WithoutADriverTheRunFails) {
    take_run_error();
    const JsonAdapter adapter = testing::open_json("{}");
    const Query query = *parse_query_text("/items/*");
    auto [value, provenance] = eval_subquery_value(query, adapter, adapter.root(), nullptr, OperandScope{});
    EXPECT_TRUE(value.is_null());
    EXPECT_EQ(take_run_error(), "a nested query cannot run here: no query driver is installed for this run");
}

TEST_F(RecordFieldsTest, PipedOperandRunsItsStagesOverTheHead) {
    // The stage runner here counts the stream it is given.
    std::vector<std::size_t> seen;
    services.command_answer = [&](const Stage&, CapsaList stream) {
        seen.push_back(stream.size());
        return stream;
    };
    auto eval = [&](std::string_view text, const OperandScope& scope = {}) {
        return eval_operand(adapter, adapter.root(), testing::operand_of(text), nullptr, {}, scope);
    };
    ValueList values = eval("(/items/* | count)");
    EXPECT_EQ(values.size(), 2u);
    EXPECT_TRUE(values[0].is_bool());
    EXPECT_EQ(seen.back(), 2u);
    values = eval("(/items/*::v | count)");
    EXPECT_EQ(value_literal(make_list_value(values)), "@(1; 2)");
    // One list is spread before an aggregation.
    eval("(::parts @| count)");
    EXPECT_EQ(seen.back(), 2u);
    // Nothing before `default` gives it one Null capsa.
    values = eval("(/nothing::v | default(1))");
    EXPECT_EQ(seen.back(), 1u);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_TRUE(values[0].is_null());
    // A value-level built-in receives its expression arguments evaluated once, in the pipe's own
    // scope: `$_` is the topic of the capsa that evaluates the pipe.
    std::vector<CommandArg> args_seen;
    services.command_answer = [&](const Stage& stage, CapsaList stream) {
        args_seen = stage.as<CmdStage>()->command.args;
        return stream;
    };
    Capsa evaluating;
    evaluating.node = adapter.root();
    evaluating.topic = Value::make_text("outer");
    eval("(::c | levenshtein($_))", scope_of_capsa(evaluating));
    ASSERT_EQ(args_seen.size(), 1u);
    ASSERT_TRUE(args_seen[0].is<ArgLiteral>());
    EXPECT_EQ(value_literal(args_seen[0].as<ArgLiteral>()->value), "\"outer\"");
    // A stage that drops the topics of value capsae leaves them Null.
    services.command_answer = [&](const Stage&, CapsaList stream) {
        for (Capsa& c : stream) c.topic.reset();
        return stream;
    };
    values = eval("(::x | count)");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_TRUE(values[0].is_null());
}

}  // namespace
}  // namespace tolvo::record_fields_test
