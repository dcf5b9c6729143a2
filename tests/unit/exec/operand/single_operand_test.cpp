// A comparison whose two sides each yield one value (`::qty > 50`) is decided without building
// lists. Written with `$*::qty`, the same read takes the general road; both must agree on the
// answer, the nodes noted for provenance and the failure, at every node of a varied document.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "exec/operand/operand.h"
#include "exec/run/provenance_scope.h"
#include "exec/run/frame.h"
#include "support/operand_test_support.h"

namespace tolvo::single_operand_test {
namespace {

using testing::TestServices;

constexpr std::string_view kDoc = R"({"items": [
    {"qty": 60, "name": "apple"}, {"qty": 50}, {"qty": "60"}, {"qty": "abc"}, {"qty": 2.5},
    {"qty": -0.0}, {"qty": null}, {}, {"qty": [60, 1]}, {"qty": {"a": 60}}, {"qty": true},
    {"qty": "nan"}, {"qty": "1500 m"}, {"qty": "PT90S"}, {"qty": "2024-05-01T00:00:00Z"},
    {"qty": 9223372036854775807}, {"qty": 1e300}, {"name": "banana"}]})";

// What one evaluation leaves: the answer, the nodes noted, and the failure.
struct Outcome {
    bool holds = false;
    std::vector<ProvenanceEntry> noted;
    std::optional<std::string> error;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

class SingleOperands : public ::testing::TestWithParam<const char*> {
protected:
    SingleOperands() : adapter(testing::open_json(kDoc)), guard(services) { take_run_error(); }

    Outcome decide(const Condition& condition, NodeId node) {
        push_prov_collector();
        Outcome out;
        out.holds = eval_predicate(adapter, node, condition, nullptr, {}, OperandScope{});
        out.noted = pop_prov_collector().value_or(ProvenanceCollector()).entries;
        out.error = take_run_error();
        return out;
    }

    // The document's nodes: the root, the list, every item and every item's fields.
    std::vector<NodeId> nodes() const {
        std::vector<NodeId> out{adapter.root()};
        for (NodeId list : adapter.children(adapter.root())) {
            out.push_back(list);
            for (NodeId item : adapter.children(list)) {
                out.push_back(item);
                for (NodeId field : adapter.children(item)) out.push_back(field);
            }
        }
        return out;
    }

    JsonAdapter adapter;
    TestServices services;
    OperandServicesScope guard;
};

// The condition with every `::` read of the current node written as `$*::`.
std::string general_form(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "::") == 0) out += "$*";
        out += text[i];
        while (i + 1 < text.size() && text[i] == ':' && text[i + 1] == ':') out += text[++i];
    }
    return out;
}

TEST_P(SingleOperands, DecideAsTheGeneralRoadDoes) {
    const Condition fast = testing::condition_of(GetParam());
    const Condition general = testing::condition_of(general_form(GetParam()));
    for (NodeId node : nodes()) {
        const Outcome expected = decide(general, node);
        EXPECT_EQ(decide(fast, node), expected) << GetParam() << " at node " << node;
        // Every condition reads the node, so an empty note means it was not evaluated at all.
        EXPECT_FALSE(expected.noted.empty()) << GetParam();
    }
}

TEST_F(SingleOperands, AnswersDependOnTheNode) {
    const Condition condition = testing::condition_of("::qty > 50");
    std::vector<bool> answers;
    for (NodeId item : adapter.children(adapter.children(adapter.root()).at(0)))
        answers.push_back(decide(condition, item).holds);
    // 60, 50, "60", "abc", 2.5, -0.0, null, none, [60, 1], {"a": 60}, true, "nan", "1500 m", ...
    const std::vector<bool> expected{true, false, true, false, false, false, false, false, true,
                                     false, false, false, false, false, false, true, true, false};
    EXPECT_EQ(answers, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Comparisons, SingleOperands,
    ::testing::Values("::qty > 50", "::qty >= 50", "::qty < 50", "::qty <= 2.5", "::qty = 60", "::qty != 60",
                      "50 < ::qty", "60 = ::qty", "::qty = \"60\"", "::qty > \"5\"", "::qty = true",
                      "::qty != null", "::qty = null", "::qty > 1e299", "::qty >= 9223372036854775807",
                      "::qty > \"nan\"", "::qty != \"nan\"", "::qty > \"1 km\"", "::qty < \"2 min\"",
                      "::qty > \"2024-01-01T00:00:00Z\"", "::qty *= \"6\"", "::qty == \"6*\"",
                      "::qty !== \"a\"", "::qty = ::qty", "::name < ::qty", "::name > \"b\"",
                      "!(::qty > 50)", "::qty > 50 && ::qty < 61", "::qty < 0 || ::name = \"banana\"",
                      // A metadata read this build cannot make fails the same way on both roads.
                      "::qty > 1 || :::size > 1"));

TEST(SingleOperandShape, OnlyLiteralsAndReadsOfTheCurrentNodeOrWhatItsReferenceLeadsTo) {
    const OperandScope scope;
    for (const char* text : {"::qty", ".", "50", "\"x\"", "::ref-->::qty", "::ref-->"})
        EXPECT_TRUE(is_single_operand(testing::operand_of(text), scope)) << text;
    for (const char* text : {"$*::qty", "/items/*::qty", "^::qty", "::qty + 1", "@(1; 2)", "::ref-->[true]::qty",
                             "::ref-->/a::qty", "/a::ref-->::qty"})
        EXPECT_FALSE(is_single_operand(testing::operand_of(text), scope)) << text;
    // Inside a group a path without an anchor starts at the members, not at the node.
    const Capsa member;
    OperandScope group;
    group.members = std::span<const Capsa>(&member, 1);
    EXPECT_FALSE(is_single_operand(testing::operand_of("::qty"), group));
}

}  // namespace
}  // namespace tolvo::single_operand_test
