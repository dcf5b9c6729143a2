// The helpers the stages share, on hand-made capsae: removal of repeats, the registers a group
// agrees on, the fresh capsae of a whole-context built-in, the provenance `#` gives, field
// chains, and what the stage walkers find in a stage.
#include <gtest/gtest.h>

#include "core/syntax/parse/parser.h"
#include "exec/stages/command_bodies.h"
#include "exec/run/common_registers.h"
#include "exec/run/dedupe.h"
#include "exec/run/driver.h"
#include "exec/operand/field_chain.h"
#include "exec/run/frame.h"
#include "exec/stages/walkers.h"
#include "formats/json/adapter.h"

namespace tolvo {
namespace {

RegisterEntry reg(std::optional<std::string> name, Value value, NodeId origin = 0) {
    RegisterEntry entry;
    entry.name = std::move(name);
    entry.value = std::move(value);
    entry.provenance = provenance_of_node(origin, 1);
    return entry;
}

Capsa at(NodeId node, std::vector<RegisterEntry> registers = {}, std::optional<Value> topic = std::nullopt,
         Provenance provenance = {}) {
    Capsa capsa = new_capsa(node, std::move(topic));
    capsa.registers = std::move(registers);
    capsa.provenance = std::move(provenance);
    return capsa;
}

std::vector<NodeId> entry_nodes(const ProvenanceSet& set) {
    std::vector<NodeId> out;
    for (const ProvenanceEntry& e : set.entries) out.push_back(e.node);
    return out;
}

TEST(Dedupe, KeepsTheFirstOfEachNodeAndRegisterKeys) {
    CapsaList in;
    in.push_back(at(1, {}, Value::make_text("first"), provenance_of_node(10, 1)));
    in.push_back(at(2));
    in.push_back(at(1, {}, Value::make_text("second"), provenance_of_node(11, 1)));
    in.push_back(at(1, {reg("a", Value::make_int(1))}));
    in.push_back(at(1, {reg("a", Value::make_text("1"), 7)}));   // same key text: a repeat
    in.push_back(at(1, {reg(std::nullopt, Value::make_int(1))}));  // unnamed: distinct
    CapsaList out = dedupe_capsae(std::move(in));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].topic->as_text(), "first");
    EXPECT_EQ(entry_nodes(out[0].provenance), (std::vector<NodeId>{10, 11}));
    EXPECT_EQ(out[1].node, 2u);
    EXPECT_EQ(entry_nodes(out[2].registers[0].provenance), (std::vector<NodeId>{0, 7}));
    EXPECT_FALSE(out[3].registers[0].name);
}

TEST(Dedupe, AKeptCapsaWithEightEntriesCountsTheRest) {
    ProvenanceSet full;
    for (NodeId n = 0; n < 8; ++n) provenance_add_entry(full, n, 1);
    CapsaList in;
    in.push_back(at(1, {}, std::nullopt, provenance_from_entries(full)));
    in.push_back(at(1, {}, std::nullopt, provenance_of_node(3, 1)));  // held already: not counted
    in.push_back(at(1, {}, std::nullopt, provenance_of_node(20, 1)));
    CapsaList out = dedupe_capsae(std::move(in));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].provenance.entries.size(), 8u);
    EXPECT_EQ(out[0].provenance.elided, 1u);
}

TEST(CommonRegisters, OnlyWhatEveryCapsaHolds) {
    std::vector<Capsa> group;
    group.push_back(at(1, {reg("a", Value::make_int(1)), reg("b", Value::make_int(2)), reg(std::nullopt, Value::make_int(3))}));
    group.push_back(at(2, {reg("b", Value::make_int(2)), reg("a", Value::make_text("1")), reg(std::nullopt, Value::make_int(3))}));
    std::vector<RegisterEntry> shared = common_registers(group);
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(*shared[0].name, "b");
    EXPECT_FALSE(shared[1].name);
    group.push_back(at(3));
    EXPECT_TRUE(common_registers(group).empty());
    EXPECT_TRUE(common_registers({}).empty());
}

TEST(CapsaProvenance, NodeWithTheCurrentOrdinalOrTheCapsasOwn) {
    push_run_frame();
    set_current_ord(2, 0);
    EXPECT_EQ(capsa_provenance(at(5)).entries, (std::vector<ProvenanceEntry>{{5, 3}}));
    EXPECT_EQ(capsa_provenance(at(5, {}, Value(), provenance_of_node(9, 1))).entries,
              (std::vector<ProvenanceEntry>{{9, 1}}));
    pop_run_frame();
}

class DocumentStages : public ::testing::Test {
protected:
    void SetUp() override {
        auto parsed = parse_json(R"({"a": {"x": 1}, "b": {"x": 2}})");
        ASSERT_TRUE(parsed);
        adapter = std::make_unique<JsonAdapter>(std::move(*parsed));
        push_run_frame();
        set_current_ord(0, 4);
    }
    void TearDown() override {
        pop_run_frame();
        take_run_error();
    }
    NodeId child(std::string_view name) const { return adapter->children_named(0, name).at(0); }
    std::unique_ptr<JsonAdapter> adapter;
};

TEST_F(DocumentStages, WholeContextResultsCarrySharedRegistersAndMergedProvenance) {
    CapsaList in;
    in.push_back(at(child("a"), {reg("k", Value::make_int(1)), reg("only", Value::make_int(9))}));
    in.push_back(at(child("b"), {reg("k", Value::make_int(1))}, Value::make_int(4), provenance_of_node(42, 2)));
    CapsaList out = apply_closing_builtin(Command{"count", {}}, std::move(in), *adapter);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].topic->as_int(), 2);
    EXPECT_EQ(out[0].node, child("a"));
    ASSERT_EQ(out[0].registers.size(), 1u);
    EXPECT_EQ(*out[0].registers[0].name, "k");
    EXPECT_EQ(out[0].provenance.entries, (std::vector<ProvenanceEntry>{{child("a"), 5}, {42, 2}}));

    CapsaList none = apply_closing_builtin(Command{"count", {}}, {}, *adapter);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].node, adapter->root());
    EXPECT_TRUE(none[0].registers.empty());
    EXPECT_TRUE(none[0].provenance.entries.empty());
}

TEST_F(DocumentStages, TableReadingKeepsAValueCapsasOwnProvenance) {
    CapsaList in;
    in.push_back(at(child("a"), {}, Value::make_int(1), provenance_of_node(77, 2)));
    in.push_back(at(child("b")));
    CapsaList out = table_reading_closing(Command{"#", {}}, std::move(in), *adapter);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].provenance.entries, (std::vector<ProvenanceEntry>{{77, 2}}));
    EXPECT_EQ(out[1].provenance.entries, (std::vector<ProvenanceEntry>{{child("b"), 5}}));
    EXPECT_TRUE(out[1].topic->is_null());
}

TEST(FieldChain, NamesOfAChainOnTheTopic) {
    auto names = [](std::string_view text) {
        auto query = parse_query_text(std::string("/a | ") + std::string(text));
        EXPECT_TRUE(query) << text;
        return field_chain_names(query->stages.at(0).as<ExprStage>()->expr);
    };
    EXPECT_EQ(names("$_:a:b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(names("$_"), std::vector<std::string>{});
    EXPECT_FALSE(names("::a"));
    Record record{{"a", Value::make_int(1)}, {"a", Value::make_int(2)}};
    EXPECT_EQ(value_field(Value::make_record(record), "a").as_int(), 1);
    Value list = make_list_value({Value::make_record(record), Value::make_int(3)});
    Value followed = follow_field_chain(list, {"a"});
    ASSERT_TRUE(followed.is_list());
    EXPECT_EQ(followed.as_list()[0].as_int(), 1);
    EXPECT_TRUE(followed.as_list()[1].is_null());
}

TEST(StageWalkers, PeersAndBarePropertyReads) {
    auto stage = [](std::string_view text) {
        auto query = parse_query_text(std::string("/a ") + std::string(text));
        EXPECT_TRUE(query) << text << ": " << (query ? "" : query.error().display());
        return query->stages.at(0);
    };
    EXPECT_EQ(collect_stage_refs(stage("| [::name = 1 && ::other = ::name]")),
              (std::vector<std::string>{"name", "other"}));
    EXPECT_TRUE(collect_stage_refs(stage("| [/b::name = 1]")).empty());
    EXPECT_TRUE(stage_reads_peers(stage("| [@* = 1]")));
    EXPECT_FALSE(stage_reads_peers(stage("| [::x = 1]")));
    EXPECT_FALSE(stage_reads_peers(stage("| .n(/b | [@* = 1])")));
    EXPECT_TRUE(collect_stage_refs(stage("| .n(/b | [::x = 1])")).empty());
}

TEST(StageWalkers, JoinKeysOfCorrelationConditions) {
    auto key = [](std::string_view condition) -> std::string {
        auto query = parse_query_text("/a <=> /b[" + std::string(condition) + "]");
        EXPECT_TRUE(query) << condition << ": " << (query ? "" : query.error().display());
        if (!query) return "?";
        auto [own, conditions] = split_correlated_query(query->correlations.at(0));
        EXPECT_EQ(conditions.size(), 1u) << condition;
        if (conditions.empty()) return "?";
        std::optional<JoinKey> found = predicate_join_key(*conditions[0].condition());
        return found ? std::string(found->property) : "none";
    };
    EXPECT_EQ(key("::x = _::x"), "x");
    EXPECT_EQ(key("_::y = ::x"), "x");
    EXPECT_EQ(key("::x != _::x"), "none");
    EXPECT_EQ(key("::a = _::a && ::b = _::b"), "a");
    EXPECT_EQ(key("::a = _::a || ::b = _::b"), "none");
    EXPECT_EQ(key("/c::a = _::a"), "none");
}

TEST(QueryYieldsValues, ProjectionsAndStagesDecide) {
    struct Case {
        const char* query;
        bool values;
    };
    const Case cases[] = {
        {"/a/b", false},
        {"/a/b::x", true},
        {"/a/b @| sort_by(::x)", false},
        {"/a/b | [::x = 1]", false},
        {"/a/b | upper", true},
        {"/a/b @| count", true},
        {"/a/b | /c::x", true},
        {"/a/b | /c", false},
        {"/a/b @| group(::x)", true},
        {"/a/b @| group(::x) @| ungroup", false},
        {"/a/b::x @| group(::y) @| ungroup", true},
    };
    for (const Case& c : cases) {
        auto query = parse_query_text(c.query);
        ASSERT_TRUE(query) << c.query << ": " << query.error().display();
        EXPECT_EQ(query_yields_values(*query), c.values) << c.query;
    }
}

}  // namespace
}  // namespace tolvo
