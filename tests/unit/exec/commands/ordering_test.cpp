// The keyed commands over JSON, end to end: sort_by, unique_by, min_by, max_by, top, bottom and
// group over the whole context, inside grouped capsae and counted, with null, missing, mixed and
// tied keys, their parser messages and the provenance their capsae carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exec/stages/command_bodies.h"
#include "exec/commands/ordering.h"
#include "support/query_lines.h"

namespace tolvo::ordering_test {
namespace {

constexpr const char* kData = R"({
  "s": [{"n": "a", "k": 3}, {"n": "b", "k": null}, {"n": "c", "k": 1}, {"n": "d"}, {"n": "e", "k": 2}],
  "t": [{"k": "10"}, {"k": "9"}, {"k": "x"}, {"k": 9.5}],
  "case": [{"k": "b"}, {"k": "B"}, {"k": "a"}],
  "mix": [{"k": "t"}, {"k": [1]}, {"k": true}, {"k": 5}, {"k": null}, {"k": "2 km"}],
  "r": [{"n": "a", "k": 5}, {"n": "b", "k": 9}, {"n": "c", "k": 9}, {"n": "d", "k": 1}],
  "m": [{"n": "a", "k": 2}, {"n": "b", "k": 1}, {"n": "c", "k": 3}, {"n": "d", "k": 1}],
  "u": [{"n": "a", "k": 2}, {"n": "b", "k": 2.0}, {"n": "c", "k": "2"}, {"n": "d", "k": null}, {"n": "e"},
        {"n": "f", "k": -0.0}, {"n": "g", "k": 0}],
  "two": [{"n": "a", "g": "x", "v": 2}, {"n": "b", "g": "y", "v": 1}, {"n": "c", "g": "x", "v": 1},
          {"n": "d", "g": "y", "v": 1}],
  "nulls": [{"n": "a"}, {"n": "b", "k": null}],
  "g": {"p": {"k": "a", "v": 2}, "q": {"k": "b", "v": 5}, "r": {"k": "a", "v": 1}, "z": {"v": 0}},
  "many": [{"n": "a", "t": [2, 1]}, {"n": "b", "t": [1]}, {"n": "c", "t": [2, 1]}],
  "none": []
})";

struct OrderCase {
    const char* query;
    std::vector<std::string> lines;
};

class KeyedCommands : public ::testing::TestWithParam<OrderCase> {};

TEST_P(KeyedCommands, GiveTheLines) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(run_lines(c.query, kData), c.lines) << c.query;
}

INSTANTIATE_TEST_SUITE_P(
    SortBy, KeyedCommands,
    ::testing::Values(
        // Null and missing keys go last, in input order.
        OrderCase{"/s/* @| sort_by(::k) | ::n", {"c", "e", "a", "b", "d"}},
        // Texts that read as numbers sort among the numbers, plain texts after them.
        OrderCase{"/t/* @| sort_by(::k) | ::k", {"9", "9.5", "10", "x"}},
        OrderCase{"/case/* @| sort_by(::k) | ::k", {"B", "a", "b"}},
        // Booleans before numbers (a quantity by its magnitude), numbers before texts, texts before
        // lists; the null key last.
        OrderCase{"/mix/* @| sort_by(::k) | ::k", {"true", "5", "2 km", "t", "@(1)", ""}},
        // The second key orders within the first; equal vectors keep input order.
        OrderCase{"/two/* @| sort_by(::g; ::v) | ::n", {"c", "a", "b", "d"}},
        OrderCase{"/two/* @| sort_by(::v) | ::n", {"b", "c", "d", "a"}},
        // A key vector with a null anywhere goes after every vector without one.
        OrderCase{"/s/* @| sort_by(::n; ::k) | ::n", {"a", "c", "e", "b", "d"}},
        // The key expression sees the capsa's position and its topic.
        OrderCase{"/s/*::n @| sort_by(-$ord)", {"e", "d", "c", "b", "a"}},
        OrderCase{"/r/*::k @| sort_by($_)", {"1", "5", "9", "9"}},
        // Node capsae stay node capsae.
        OrderCase{"/r/* @| sort_by(::k)", {"/r/3", "/r/0", "/r/1", "/r/2"}},
        OrderCase{"/none/* @| sort_by(::k)", {}}));

INSTANTIATE_TEST_SUITE_P(
    TopAndBottom, KeyedCommands,
    ::testing::Values(
        OrderCase{"/r/* @| top(0; ::k) | ::n", {}},
        // Equal keys keep input order in the descending order too.
        OrderCase{"/r/* @| top(2; ::k) | ::n", {"b", "c"}},
        OrderCase{"/r/* @| top(-2; ::k) | ::n", {"a", "d"}},
        OrderCase{"/r/* @| top(2..3; ::k) | ::n", {"c", "a"}},
        OrderCase{"/r/* @| top(10; ::k) | ::n", {"b", "c", "a", "d"}},
        OrderCase{"/r/* @| top(-10; ::k) | ::n", {"b", "c", "a", "d"}},
        OrderCase{"/r/* @| top(3..; ::k) | ::n", {"a", "d"}},
        OrderCase{"/r/* @| top(..2; ::k) | ::n", {"b", "c"}},
        OrderCase{"/r/* @| top(-2..-1; ::k) | ::n", {"a", "d"}},
        OrderCase{"/r/* @| top(3..2; ::k) | ::n", {}},
        OrderCase{"/r/* @| top(5..9; ::k) | ::n", {}},
        OrderCase{"/r/* @| bottom(2; ::k) | ::n", {"d", "a"}},
        OrderCase{"/r/* @| bottom(-1; ::k) | ::n", {"c"}},
        // Null-keyed capsae are never ranked.
        OrderCase{"/s/* @| top(10; ::k) | ::n", {"a", "e", "c"}},
        OrderCase{"/nulls/* @| bottom(1; ::k)", {}},
        OrderCase{"/none/* @| top(3; ::k)", {}}));

INSTANTIATE_TEST_SUITE_P(
    Extremes, KeyedCommands,
    ::testing::Values(
        // Every capsa tied at the extreme stays, in input order.
        OrderCase{"/m/* @| min_by(::k) | ::n", {"b", "d"}},
        OrderCase{"/r/* @| max_by(::k) | ::n", {"b", "c"}},
        OrderCase{"/r/* @| min_by(::k) | ::n", {"d"}},
        OrderCase{"/s/* @| min_by(::k) | ::n", {"c"}},
        OrderCase{"/two/* @| max_by(::g; -::v) | ::n", {"b", "d"}},
        OrderCase{"/nulls/* @| max_by(::k)", {}},
        OrderCase{"/none/* @| min_by(::k)", {}}));

INSTANTIATE_TEST_SUITE_P(
    UniqueBy, KeyedCommands,
    ::testing::Values(
        // 2, 2.0 and "2" are one key; null and missing keys are one key too; minus zero is zero.
        OrderCase{"/u/* @| unique_by(::k) | ::n", {"a", "d", "f"}},
        OrderCase{"/two/* @| unique_by(::g) | ::n", {"a", "b"}},
        OrderCase{"/two/* @| unique_by(::g; ::v) | ::n", {"a", "b", "c"}},
        // A key expression that yields several values keys on its first.
        OrderCase{"/many/* @| unique_by(/t/*::) | ::n", {"a", "b"}},
        OrderCase{"/many/* @| sort_by(/t/*::) | ::n", {"b", "a", "c"}},
        // A list value is one key.
        OrderCase{"/many/* @| unique_by(::t) | ::n", {"a", "b"}},
        OrderCase{"/none/* @| unique_by(::k)", {}}));

INSTANTIATE_TEST_SUITE_P(
    Group, KeyedCommands,
    ::testing::Values(
        // Members without a topic stand by their node's name; the capsa without a key is left out.
        OrderCase{"/g/* @| group(::k)", {"@(\"p\"; \"r\")", "@(\"q\")"}},
        OrderCase{"/g/*::v @| group(::k)", {"@(2; 1)", "@(5)"}},
        // The key is a register named after the key field.
        OrderCase{"/g/* @| group(::k) | $.k", {"a", "b"}},
        OrderCase{"/g/* @| group(key = ::k) | $.key", {"a", "b"}},
        OrderCase{"/two/* @| group(::g; ::v) | $.v", {"2", "1", "1"}},
        // An array element stands by its index.
        OrderCase{"/two/* @| group(::g)", {"@(\"0\"; \"2\")", "@(\"1\"; \"3\")"}},
        OrderCase{"/nulls/* @| group(::k)", {}},
        OrderCase{"/none/* @| group(::k)", {}},
        // Counted: one capsa per group with its size and its key registers, in first-seen order.
        OrderCase{"/g/* @| group(::k) | count", {"2", "1"}},
        OrderCase{"/g/* @| group(::k) | count | $.k", {"a", "b"}},
        OrderCase{"/two/* @| group(::g; ::v) | count", {"1", "2", "1"}},
        OrderCase{"/none/* @| group(::k) | count", {}},
        // A key that yields several values keys the group on their List.
        OrderCase{"/many/* @| group(t = /t/*::) | count | $.t", {"@(2; 1)", "1"}},
        OrderCase{"/many/*::n @| group(t = /t/*::)", {"@(\"a\"; \"c\")", "@(\"b\")"}}));

INSTANTIATE_TEST_SUITE_P(
    PerGroup, KeyedCommands,
    ::testing::Values(
        // Inside each group: the members reordered or selected, the topic their values.
        OrderCase{"/g/* @| group(::k) | sort_by(::v)", {"@(\"r\"; \"p\")", "@(\"q\")"}},
        OrderCase{"/g/*::v @| group(::k) | sort_by($_)", {"@(1; 2)", "@(5)"}},
        OrderCase{"/g/* @| group(::k) | top(1; ::v)", {"@(\"p\")", "@(\"q\")"}},
        OrderCase{"/g/* @| group(::k) | min_by(::v)", {"@(\"r\")", "@(\"q\")"}},
        OrderCase{"/two/*::n @| group(::g) | unique_by(::v)", {"@(\"a\"; \"c\")", "@(\"b\")"}},
        // A group within a group gives the lists of the inner groups' values.
        OrderCase{"/two/*::n @| group(::g) | group(::v)", {"@(@(\"a\"); @(\"c\"))", "@(@(\"b\"; \"d\"))"}},
        // The reordered members are what later per-group stages see.
        OrderCase{"/g/*::v @| group(::k) | sort_by($_) | top(1; -$_)", {"@(1)", "@(5)"}},
        OrderCase{"/many/* @| group(::n) | sort_by(/t/*::)", {"@(\"0\")", "@(\"1\")", "@(\"2\")"}}));

INSTANTIATE_TEST_SUITE_P(
    Messages, KeyedCommands,
    ::testing::Values(
        OrderCase{"/r/* @| top(::k)",
                  {"error: parse error: top takes a count or a rank range first: top(3; ::key), top(11..20; ::key), "
                   "top(-10; ::key) (at character 16)"}},
        OrderCase{"/r/* @| sort_by(3)",
                  {"error: parse error: sort_by needs value-expression keys, e.g. sort_by(::age) (at character 18)"}},
        OrderCase{"/r/* @| bottom(2)",
                  {"error: parse error: bottom needs value-expression keys, e.g. bottom(::age) (at character 17)"}},
        // The per-capsa form works inside groups only.
        OrderCase{"/r/*::k | sort_by($_)",
                  {"error: parse error: 'sort_by' ranks a context: write '@| sort_by(\u2026)' (on the plain pipe it "
                   "works per group, after '@| group') (at character 21)"}},
        // A key the evaluator cannot compute records its message, which becomes the result.
        OrderCase{"/r/* @| sort_by(stress(::n))", {"error: refused: stress takes a vowel position \u2014 stress(3), stress(-1); positions are 1-based, negative from the end"}},
        OrderCase{"/g/* @| group(k = stress(::k)) | count",
                  {"error: refused: stress takes a vowel position \u2014 stress(3), stress(-1); positions are 1-based, negative from the end"}}));

// The key fields of group evaluate like a record push's; a capsa whose fields fail records the
// message and is left out, and the other capsae are still grouped. The parser gives group no
// field that fails for one capsa alone, so the pairwise field is handed in directly.
TEST(KeyedGroup, AFailingKeyIsRecordedAndTheOthersGroup) {
    auto parsed = parse_json(R"({"x": [{"v": [1, 2]}, {"v": [1]}, {"v": [1, 2]}]})");
    auto nodes = parse_query_text("/x/*");
    auto fields = parse_query_text(R"(/x @| %(@("p"; "q") = ::v))");
    ASSERT_TRUE(parsed && nodes && fields);
    const Command call{"group", fields->stages.at(0).as<AggRecordStage>()->record.args};
    push_run_frame();
    CapsaList capsae = drive_query(*nodes, *parsed, parsed->root()).capsae;
    ASSERT_EQ(capsae.size(), 3u);
    const NodeId first = capsae[0].node;
    const NodeId third = capsae[2].node;
    const StageContext context{*parsed};
    CapsaList groups = order_by_keys(call, std::move(capsae), context, false);
    pop_run_frame();
    // A popped frame hands its failure to the frame below.
    std::optional<std::string> message = take_run_error();
    EXPECT_EQ(message, "the pairwise field's names and values differ in number, 2 and 1");
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].members.size(), 2u);
    EXPECT_EQ(groups[0].members[0].node, first);
    EXPECT_EQ(groups[0].members[1].node, third);
    ASSERT_EQ(groups[0].registers.size(), 2u);
    EXPECT_EQ(groups[0].registers[0].name, "p");
    EXPECT_EQ(value_to_string(groups[0].registers[1].value), "2");
}

// Per capsa, a capsa that is no group passes untouched.
TEST(KeyedGroup, ACapsaWithoutMembersPassesThePerCapsaForm) {
    auto parsed = parse_json(R"({"x": [{"k": 2}, {"k": 1}]})");
    auto query = parse_query_text("/x/* @| group(::k) | sort_by(::k)");
    ASSERT_TRUE(parsed && query);
    const Command& call = query->stages.at(1).as<CmdStage>()->command;
    CapsaList capsae;
    capsae.push_back(new_capsa(parsed->root(), Value::make_int(7)));
    push_run_frame();
    CapsaList out = keyed_closing(call, std::move(capsae), StageContext{*parsed});
    pop_run_frame();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(value_to_string(*out[0].topic), "7");
    EXPECT_TRUE(out[0].members.empty());
}

using Entries = std::vector<ProvenanceEntry>;

TEST(KeyedProvenance, GroupsMergeTheirMembersAndOrderingKeepsIt) {
    // Stage 1 is the group: node capsae enter with their node under that ordinal.
    const std::vector<Entries> grouped = final_provenance("/g/* @| group(::k)", kData);
    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_EQ(grouped[0].size(), 2u);
    EXPECT_EQ(grouped[1].size(), 1u);
    const std::vector<Entries> counted = final_provenance("/g/* @| group(::k) | count", kData);
    ASSERT_EQ(counted.size(), 2u);
    EXPECT_EQ(counted[0], grouped[0]);
    EXPECT_EQ(counted[1], grouped[1]);
    // Per group, the members left stand for the group, each by its node under the later stage.
    const std::vector<Entries> topped = final_provenance("/g/* @| group(::k) | top(1; ::v)", kData);
    ASSERT_EQ(topped.size(), 2u);
    ASSERT_EQ(topped[0].size(), 1u);
    EXPECT_EQ(topped[0][0].node, grouped[0][0].node);
    EXPECT_EQ(topped[0][0].ordinal, grouped[0][0].ordinal + 1);
    EXPECT_EQ(topped[1][0].node, grouped[1][0].node);
    // Ordering moves capsae whole: their provenance is the projection's.
    const std::vector<Entries> projected = final_provenance("/r/*::k", kData);
    const std::vector<Entries> sorted = final_provenance("/r/*::k @| sort_by($_)", kData);
    ASSERT_EQ(projected.size(), 4u);
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0], projected[3]);
    EXPECT_EQ(sorted[1], projected[0]);
    EXPECT_EQ(sorted[3], projected[2]);
}

TEST(KeyedProvenance, ACountedGroupKeepsEightEntriesAndCountsTheRest) {
    std::string json = R"({"a": [)";
    for (int i = 0; i < 11; ++i) json += std::string(i ? ", " : "") + R"({"k": 1})";
    json += "]}";
    auto parsed = parse_json(json);
    auto query = parse_query_text("/a/* @| group(::k) | count");
    ASSERT_TRUE(parsed && query);
    push_run_frame();
    QueryRunOutcome outcome = drive_query(*query, *parsed, parsed->root());
    pop_run_frame();
    ASSERT_EQ(outcome.capsae.size(), 1u);
    const Capsa& group = outcome.capsae.front();
    EXPECT_EQ(group.topic->as_int(), 11);
    EXPECT_EQ(group.provenance.entries.size(), 8u);
    EXPECT_EQ(group.provenance.elided, 3u);
    EXPECT_TRUE(group.members.empty());
    ASSERT_EQ(group.registers.size(), 1u);
    EXPECT_EQ(group.registers[0].node, group.node);
}

// A key that is one field of the node is read without a field list; its groups, counts and key
// registers are those of the same key written with its name, which takes the field list.
TEST(KeyedProvenance, ALoneFieldKeyGroupsAsTheNamedFieldDoes) {
    std::string json = R"({"a": [)";
    for (int i = 0; i < 11; ++i) json += std::string(i ? ", " : "") + R"({"k": 1})";
    json += R"(, {"j": 2}, {"k": "x"}, {"k": 1.0}, {"k": "x"}, {"k": [1]}]})";
    auto parsed = parse_json(json);
    ASSERT_TRUE(parsed);
    const auto groups_of = [&](const char* text) {
        auto query = parse_query_text(text);
        EXPECT_TRUE(query) << text;
        push_run_frame();
        QueryRunOutcome outcome = query ? drive_query(*query, *parsed, parsed->root()) : QueryRunOutcome{};
        pop_run_frame();
        return outcome.capsae;
    };
    for (const char* tail : {" | count", ""}) {
        const CapsaList lone = groups_of((std::string("/a/* @| group(::k)") + tail).c_str());
        const CapsaList named = groups_of((std::string("/a/* @| group(k = ::k)") + tail).c_str());
        ASSERT_EQ(lone.size(), named.size()) << tail;
        ASSERT_EQ(lone.size(), 3u) << tail;
        for (std::size_t g = 0; g < lone.size(); ++g) {
            EXPECT_EQ(lone[g].node, named[g].node);
            EXPECT_EQ(value_to_string(lone[g].topic.value_or(Value())), value_to_string(named[g].topic.value_or(Value())));
            EXPECT_EQ(lone[g].provenance.entries, named[g].provenance.entries);
            EXPECT_EQ(lone[g].provenance.elided, named[g].provenance.elided);
            ASSERT_EQ(lone[g].registers.size(), 1u);
            ASSERT_EQ(named[g].registers.size(), 1u);
            const RegisterEntry& a = lone[g].registers[0];
            const RegisterEntry& b = named[g].registers[0];
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(value_to_string(a.value), value_to_string(b.value));
            EXPECT_EQ(a.provenance.entries, b.provenance.entries);
            EXPECT_EQ(a.provenance.elided, b.provenance.elided);
        }
        // Twelve ones (1.0 among them), past eight entries the rest counted.
        EXPECT_EQ(lone[0].registers[0].provenance.entries.size(), 8u);
        EXPECT_EQ(lone[0].registers[0].provenance.elided, 4u);
    }
}

// A source that reads one unit of its own: texts in "zork" are thousandths of a metre.
class ZorkAdapter final : public Adapter {
public:
    explicit ZorkAdapter(JsonAdapter inner) : inner_(std::move(inner)) {}
    NodeId root() const override { return inner_.root(); }
    std::vector<NodeId> children(NodeId node) const override { return inner_.children(node); }
    std::optional<std::string> name(NodeId node) const override { return inner_.name(node); }
    std::optional<NodeId> parent(NodeId node) const override { return inner_.parent(node); }
    std::optional<Value> property(NodeId node, std::string_view key) const override {
        return inner_.property(node, key);
    }
    std::optional<Value> metadata(NodeId node, std::string_view key) const override {
        return inner_.metadata(node, key);
    }
    std::optional<UnitReading> parse_unit(std::string_view text) const override {
        if (text == "zork") return UnitReading{0.001, "m"};
        return inner_.parse_unit(text);
    }

private:
    JsonAdapter inner_;
};

// Keys are compared with the source's own unit reader.
TEST(KeyedUnits, TheSourceReadsTheUnitsOfTextKeys) {
    const char* json = R"({"q": [{"k": "5 m"}, {"k": "3 zork"}, {"k": "x"}]})";
    auto query = parse_query_text("/q/*::k @| sort_by($_)");
    auto plain = parse_json(json);
    auto zork = parse_json(json);
    ASSERT_TRUE(query && plain && zork);
    const ZorkAdapter own(std::move(*zork));
    auto topics = [&query](const Adapter& adapter) {
        push_run_frame();
        QueryRunOutcome outcome = drive_query(*query, adapter, adapter.root());
        pop_run_frame();
        std::vector<std::string> out;
        for (const Capsa& capsa : outcome.capsae) out.push_back(value_to_string(*capsa.topic));
        return out;
    };
    EXPECT_EQ(topics(*plain), (std::vector<std::string>{"5 m", "3 zork", "x"}));
    EXPECT_EQ(topics(own), (std::vector<std::string>{"3 zork", "5 m", "x"}));
}

}  // namespace
}  // namespace tolvo::ordering_test
