// Built-ins and closings run end to end: the per-capsa built-ins after "|", the whole-context ones
// after "@|", and the output closings of node and value results, as the lines a run returns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exec/stages/command_bodies.h"
#include "support/query_lines.h"

namespace tolvo {
namespace {

constexpr const char* kShop = R"({"store": {"book": [{"title": "A", "price": 8},
                                                     {"title": "B", "price": 12.5},
                                                     {"title": "C <&>", "price": 15}],
                                            "bicycle": {"color": "red", "price": 20}}})";

constexpr const char* kNumbers = R"({"n": [3, 1, 2, 1], "w": ["b", "a", "b"]})";

struct ClosingCase {
    const char* query;
    const char* input;
    std::vector<std::string> lines;
};

class ClosingsEndToEnd : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(ClosingsEndToEnd, RendersTheResultLines) {
    const ClosingCase& c = GetParam();
    EXPECT_EQ(run_lines(c.query, c.input), c.lines) << c.query;
}

INSTANTIATE_TEST_SUITE_P(
    WholeContext, ClosingsEndToEnd,
    ::testing::Values(
        ClosingCase{"/store/book/*::price @| count", kShop, {"3"}},
        ClosingCase{"/store/book/*::price @| sum", kShop, {"35.5"}},
        ClosingCase{"/nothing/*::price @| sum", kShop, {""}},
        ClosingCase{"/store/book/*::title @| xml", kShop, {"error: not yet supported: aggregate command 'xml'"}},
        ClosingCase{"/store/book/*::title @| json", kShop, {R"(["A", "B", "C <&>"])"}},
        ClosingCase{"/store/book/*::price @| jsonl", kShop, {"8\n12.5\n15"}},
        ClosingCase{"/n/*:: @| sort", kNumbers, {"1", "1", "2", "3"}},
        ClosingCase{"/w/*:: @| sort", kNumbers, {"a", "b", "b"}},
        ClosingCase{"/n/*:: @| unique", kNumbers, {"3", "1", "2"}},
        ClosingCase{"/n/*:: @| reverse", kNumbers, {"1", "2", "1", "3"}},
        ClosingCase{"/n/*:: @| join(\", \")", kNumbers, {"3, 1, 2, 1"}},
        ClosingCase{"/n/*:: @| sort @| join(\"-\")", kNumbers, {"1-1-2-3"}},
        ClosingCase{"/n/*:: @| max", kNumbers, {"3"}}));

INSTANTIATE_TEST_SUITE_P(
    PerCapsa, ClosingsEndToEnd,
    ::testing::Values(
        ClosingCase{"/store/book/*::title | json", kShop, {R"("A")", R"("B")", R"("C <&>")"}},
        ClosingCase{"/store/bicycle | json", kShop, {R"({"color": "red", "price": 20})"}},
        ClosingCase{"/store/book/2 | xml", kShop, {"<item><title>C &lt;&amp;&gt;</title><price>15</price></item>"}},
        ClosingCase{"/store/book/*::title | xml", kShop, {"<item>A</item>", "<item>B</item>", "<item>C &lt;&amp;&gt;</item>"}},
        ClosingCase{"/store/book/*::title | substr(0)", kShop, {"error: refused: substr(0): positions are 1-based — 1 is the first character, -1 the last"}},
        ClosingCase{"/store/book/0 | markdown", kShop, {""}},
        ClosingCase{"/store/book/*/title | html", kShop, {"<p>A</p>", "<p>B</p>", "<p>C &lt;&amp;&gt;</p>"}},
        ClosingCase{"/store/book/*::title | markdown", kShop, {"A\n", "B\n", "C <&>\n"}},
        ClosingCase{"/store/book/*::title | html", kShop, {"<p>A</p>\n", "<p>B</p>\n", "<p>C &lt;&amp;&gt;</p>\n"}},
        ClosingCase{"/store/book/*/price | vemra", kShop,
                    {"@@@!solmira\n\n8", "@@@!solmira\n\n12.5", "@@@!solmira\n\n15"}},
        ClosingCase{"/store/book/*::price | conllu", kShop, {"8\n", "12.5\n", "15\n"}},
        ClosingCase{"/store/book/*::title | md", kShop, {"error: not yet supported: pipeline command 'md'"}},
        ClosingCase{"/store/book/*::title @| markdown", kShop,
                    {"error: not yet supported: aggregate command 'markdown'"}},
        ClosingCase{"/store/book/*::title | nosuch", kShop, {"error: not yet supported: pipeline command 'nosuch'"}}));

// The results of an ordering built-in keep the provenance of the item each came from; a repeat
// that unique drops hands its provenance to the one kept.
TEST(ClosingProvenance, OrderedResultsKeepTheirItemsProvenance) {
    const auto items = final_provenance("/n/*::", kNumbers);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(final_provenance("/n/*:: @| sort", kNumbers),
              (std::vector<std::vector<ProvenanceEntry>>{items[1], items[3], items[2], items[0]}));
    std::vector<ProvenanceEntry> kept = items[1];
    kept.insert(kept.end(), items[3].begin(), items[3].end());
    EXPECT_EQ(final_provenance("/n/*:: @| unique", kNumbers),
              (std::vector<std::vector<ProvenanceEntry>>{items[0], kept, items[2]}));
}

}  // namespace
}  // namespace tolvo

namespace tolvo {
namespace {

const Command& stage_command(const Query& query) { return query.stages.back().as<CmdStage>()->command; }

// Expression arguments are bound to each capsa in turn; literal arguments stay as written.
TEST(BuiltinCommandStage, BindsExpressionArgumentsPerCapsa) {
    auto doc = parse_json(kShop);
    ASSERT_TRUE(doc);
    auto query = parse_query_text("/store/book/* | pretty(::title, \"x\")");
    ASSERT_TRUE(query);
    const Command& call = stage_command(*query);
    StageContext context{*doc};
    const std::vector<std::pair<const char*, std::string>> rows = {{"/store/book/0", "A"}, {"/store/book/2", "C <&>"},
                                                                   {"/store/bicycle", ""}};
    push_run_frame();
    for (const auto& [pointer, title] : rows) {
        const Capsa capsa = new_capsa(*doc->node_at_pointer(doc->root(), pointer), std::nullopt);
        ASSERT_EQ(doc->locator(capsa.node), pointer);
        const Command bound = bind_call_arguments(call, capsa, context);
        ASSERT_EQ(bound.args.size(), 2u);
        const ArgLiteral* first = bound.args[0].as<ArgLiteral>();
        ASSERT_TRUE(first) << pointer;
        EXPECT_EQ(value_to_string(first->value), title) << pointer;
        EXPECT_EQ(bound.args[1], call.args[1]);
    }
    pop_run_frame();
    EXPECT_FALSE(take_run_error());
}

// Each value a capsa's call gives becomes a capsa with the input's node, registers and provenance
// entries, in input order.
TEST(BuiltinCommandStage, ResultsKeepNodeRegistersAndProvenance) {
    auto doc = parse_json(kShop);
    ASSERT_TRUE(doc);
    auto query = parse_query_text("/store/book/* | substr(0)");
    ASSERT_TRUE(query);
    CapsaList capsae;
    for (const char* pointer : {"/store/book/0", "/store/book/1"}) {
        const NodeId node = *doc->node_at_pointer(doc->root(), pointer);
        Capsa capsa = new_capsa(node, Value::make_text(pointer));
        capsa.provenance = provenance_of_node(node, 3);
        capsa.registers.push_back(RegisterEntry{{}, std::string("r"), Value::make_int(7)});
        capsae.push_back(std::move(capsa));
    }
    const CapsaList inputs = capsae;
    push_run_frame();
    const CapsaList out = builtin_command_expand(stage_command(*query), std::move(capsae), StageContext{*doc});
    pop_run_frame();
    const std::optional<std::string> message = take_run_error();
    EXPECT_EQ(message, "substr(0): positions are 1-based — 1 is the first character, -1 the last");
    ASSERT_EQ(out.size(), inputs.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].node, inputs[i].node);
        ASSERT_TRUE(out[i].topic);
        EXPECT_TRUE(out[i].topic->is_null());
        EXPECT_EQ(out[i].provenance.entries, inputs[i].provenance.entries);
        ASSERT_EQ(out[i].registers.size(), 1u);
        EXPECT_EQ(out[i].registers[0].name, "r");
        EXPECT_TRUE(out[i].members.empty());
    }
}

}  // namespace
}  // namespace tolvo
