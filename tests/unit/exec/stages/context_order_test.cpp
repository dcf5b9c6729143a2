// The context ordering commands over hand-made capsae: a capsa at a node takes its node's name and
// provenance, every capsa keeps its node, registers and members whichever command moves it, and
// unique folds a dropped repeat's provenance into the capsa it keeps.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/query_lines.h"
#include "exec/run/frame.h"
#include "exec/stages/context_order.h"
#include "formats/json/adapter.h"

namespace tolvo {
namespace {

constexpr std::uint32_t kOrd = 4;

Command call(const char* name) { return Command{name, {}}; }

class ContextOrder : public ::testing::Test {
protected:
    void SetUp() override {
        push_run_frame();
        set_current_ord(0, kOrd - 1);
    }
    void TearDown() override { pop_run_frame(); }

    // The nodes of {"c": 3, "a": 1, "b": 2}: named c, a and b.
    JsonAdapter adapter = *parse_json(R"({"c": 3, "a": 1, "b": 2})");
    std::vector<NodeId> nodes = adapter.children(adapter.root());

    // A capsa at each node, without a topic, carrying a register, a member and a stale provenance.
    CapsaList node_capsae() const {
        CapsaList capsae;
        for (NodeId node : nodes) {
            Capsa capsa = new_capsa(node, std::nullopt);
            capsa.provenance = provenance_of_node(99, 1);
            const Value at = Value::make_int(static_cast<std::int64_t>(node));
            capsa.registers.push_back(RegisterEntry{{}, "at", at, node, 1});
            CapsaList members;
            members.push_back(new_capsa(node, Value::make_int(7)));
            capsa.members = CapsaMembers(std::move(members));
            capsae.push_back(std::move(capsa));
        }
        return capsae;
    }

    CapsaList run(const Command& command, CapsaList capsae) const {
        return order_context(command, std::move(capsae), StageContext{adapter});
    }
};

TEST_F(ContextOrder, CapsaeAtNodesTakeNamesAndKeepWhatTheyCarry) {
    struct Case {
        Command command;
        std::vector<std::size_t> order;  // indexes into `nodes`
    };
    const Case cases[] = {
        {call("sort"), {1, 2, 0}},   {call("reverse"), {2, 1, 0}}, {call("first"), {0}},
        {call("last"), {2}},         {call("unique"), {0, 1, 2}},  {call("rotate"), {0, 1, 2}},
    };
    const std::vector<std::string> names{"c", "a", "b"};
    for (const Case& c : cases) {
        const CapsaList out = run(c.command, node_capsae());
        ASSERT_EQ(out.size(), c.order.size()) << c.command.name;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const Capsa& capsa = out[i];
            const NodeId node = nodes[c.order[i]];
            SCOPED_TRACE(c.command.name + " #" + std::to_string(i));
            EXPECT_EQ(capsa.node, node);
            ASSERT_TRUE(capsa.topic);
            EXPECT_EQ(capsa.topic->as_text(), names[c.order[i]]);
            EXPECT_EQ(capsa.provenance.entries, (std::vector<ProvenanceEntry>{{node, kOrd}}));
            ASSERT_EQ(capsa.registers.size(), 1u);
            EXPECT_EQ(capsa.registers[0].value.as_int(), static_cast<std::int64_t>(node));
            ASSERT_EQ(capsa.members.size(), 1u);
            EXPECT_EQ(capsa.members[0].node, node);
        }
    }
}

TEST_F(ContextOrder, ValueCapsaeKeepTheirOwnProvenance) {
    CapsaList capsae;
    capsae.push_back(new_capsa(nodes[0], Value::make_int(2)));
    capsae.push_back(new_capsa(nodes[1], Value::make_int(1)));
    capsae[0].provenance = provenance_of_node(50, 1);
    capsae[1].provenance = provenance_of_node(51, 1);
    const CapsaList out = run(call("sort"), std::move(capsae));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].provenance.entries, (std::vector<ProvenanceEntry>{{51, 1}}));
    EXPECT_EQ(out[1].provenance.entries, (std::vector<ProvenanceEntry>{{50, 1}}));
}

TEST_F(ContextOrder, UniqueFoldsRepeatsAndKeepsNodesApartFromValues) {
    CapsaList capsae;
    // The integer 1 and the float 1.0 are one value; the text "c" is no node named c.
    capsae.push_back(new_capsa(nodes[0], Value::make_int(1)));
    capsae.push_back(new_capsa(nodes[1], Value::make_float(1.0)));
    capsae.push_back(new_capsa(nodes[2], Value::make_text("c")));
    capsae.push_back(new_capsa(nodes[0], std::nullopt));
    capsae.push_back(new_capsa(nodes[0], std::nullopt));
    capsae[0].provenance = provenance_of_node(50, 1);
    capsae[1].provenance = provenance_of_node(51, 1);
    const CapsaList out = run(call("unique"), std::move(capsae));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].node, nodes[0]);
    EXPECT_EQ(out[0].provenance.entries, (std::vector<ProvenanceEntry>{{50, 1}, {51, 1}}));
    EXPECT_EQ(out[1].topic->as_text(), "c");
    EXPECT_EQ(out[2].topic->as_text(), "c");
    EXPECT_EQ(out[2].provenance.entries, (std::vector<ProvenanceEntry>{{nodes[0], kOrd}}));
}

TEST_F(ContextOrder, EmptyContextsStayEmpty) {
    for (const char* name : {"sort", "first", "last", "unique", "reverse"})
        EXPECT_TRUE(run(call(name), {}).empty()) << name;
}

// The run's locale orders the texts of a plain sort, the root order when the collation library
// has no tailoring for it; texts that read as numbers still sort as numbers, and atergo keeps its
// own reading.
TEST(ContextSortUnderARunLocale, OrdersByTheRunsCollation) {
    RunOptions options;
    options.locale = "sv-SE";
    const char* data = R"({"w": ["\u00e5l", "zebra", "10", "9", "ab"]})";
    EXPECT_EQ(run_lines("/w/*:: @| sort", data, options), (std::vector<std::string>{"9", "10", "ab", "zebra", "\u00e5l"}));
    EXPECT_EQ(run_lines("/w/*:: @| sort(atergo)", data, options),
              (std::vector<std::string>{"10", "9", "zebra", "ab", "\u00e5l"}));
    options.locale = "xx";
    EXPECT_EQ(run_lines("/w/*:: @| sort", data, options), (std::vector<std::string>{"9", "10", "ab", "\u00e5l", "zebra"}));
}

}  // namespace
}  // namespace tolvo
