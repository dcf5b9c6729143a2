// The node-list builders of the importers: each builder's cases, as the
// node lists they make.
#include <gtest/gtest.h>

#include "libs/vemra/doc_builders.h"
#include "libs/vemra/nodes/nodes.h"

namespace tolvo::vemra {
namespace {

using namespace test;

struct PiecesCase {
    std::string text;
    std::string want;
};

class Pieces : public ::testing::TestWithParam<PiecesCase> {};
TEST_P(Pieces, EidosMonosims) { EXPECT_EQ(dump(endo_nodes_from_pieces(GetParam().text)), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(Cases, Pieces,
                         ::testing::Values(PiecesCase{"", ""}, PiecesCase{" \t  ", ""},
                                           PiecesCase{" #a\u3000#b ", "@?%(a) @?%(b)"},
                                           PiecesCase{"#", "@?%()"}, PiecesCase{"##x y#", "@?%(x) @?%(y#)"},
                                           PiecesCase{"a\u00A0b\nc", "@?%(a) @?%(b) @?%(c)"}));

TEST(CiteMonosims, KeysStayAsWritten) {
    EXPECT_TRUE(cite_monosims({}).empty());
    EXPECT_EQ(dump(cite_monosims({"smith 2001", "(x)", ""})), "@>[(smith 2001) @>[((x)) @>[()");
}

TEST(RefmiraFieldBlocks, OnePerPairWithAValue) {
    std::vector<ParaNode> owned = refmira_field_blocks(std::vector<FieldPair>{{"title", "X"}, {"note", ""}, {"", "Y"}});
    EXPECT_EQ(dump(owned), R"([: <"title"> P("X")] [: <""> P("Y")])");
    EXPECT_EQ(owned[0].node.get<para::SimBlock>().bracket_matching, 1);

    std::string name = "year";
    std::vector<ParaNode> borrowed =
        refmira_field_blocks(std::vector<BorrowedFieldPair>{{name, "1999"}, {"skip", ""}});
    EXPECT_EQ(dump(borrowed), R"([: <"year"> P("1999")])");
    EXPECT_EQ(borrowed, refmira_field_blocks(std::vector<FieldPair>{{"year", "1999"}}));
}

TEST(UnwrapEndoSims, OneLevelDeep) {
    std::vector<EndoNode> nodes{text("a"), span("x", {text("b"), span("y", {text("c")})}, {"g"}), span("e", {}),
                                EndoNode{endo::Diaphane{{span("z", {text("d")})}, {}, {}}}, mono("m", "1")};
    EXPECT_EQ(dump(unwrap_endo_sims(std::move(nodes))), R"("a" "b" {y "c"} {~ {z "d"}} @m(1))");
}

TEST(SingleEndoSim, OneSpanEvenWhenEmpty) {
    std::vector<EndoNode> one = single_endo_sim("*", {text("a")}, {"g1", "g2"});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(dump(one), R"({*%g1%g2 "a"})");
    const auto& s = one[0].node.get<endo::SimSpan>();
    EXPECT_EQ(s.bracket_matching, 1);
    EXPECT_FALSE(s.onym);
    EXPECT_EQ(dump(single_endo_sim("*", {}, {})), "{* }");
}

// A stand-in for the DSL importer's readers: definitions parse to one text
// tagged with the card they were parsed for, "" parses to nothing;
// headwords are shown without their braces.
struct FakeCardContext {
    int card;
};
struct FakeCard {
    std::vector<std::string> headwords;
    std::vector<std::string> definitions;
};
struct FakeDsl {
    int cards_started = 0;
    std::vector<std::string> calls;

    FakeCardContext card_context() { return {++cards_started}; }
    std::pair<std::vector<EndoNode>, std::vector<std::string>> parse_markup(FakeCardContext& context,
                                                                            const std::string& definition) {
        calls.push_back("parse " + definition);
        if (definition.empty()) return {{}, {"dropped"}};
        return {{text(definition + "/" + std::to_string(context.card))}, {"dropped"}};
    }
    std::pair<std::string, std::string> read_headword(const std::string& headword) {
        calls.push_back("headword " + headword);
        std::string shown;
        for (char c : headword) {
            if (c != '{' && c != '}') shown += c;
        }
        return {shown, "sort"};
    }
};

TEST(DslDefinitionItems, OneItemPerCardWithHeadwords) {
    FakeDsl state;
    std::vector<FakeCard> cards{
        {{"a", "b{x}", "c"}, {"d1", "", "d2"}},
        {{}, {"ignored"}},
        {{"one"}, {""}},
    };
    std::vector<ParaNode> items = dsl_definition_items(cards, state);
    EXPECT_EQ(dump(items), R"([:: <"a" ", " "bx" ", " "c"> [; P("d1/1")] [; P("d2/1")]] [:: <"one">])");
    // One context per card with headwords; a card without headwords is not parsed at all.
    EXPECT_EQ(state.cards_started, 2);
    EXPECT_EQ(state.calls, (std::vector<std::string>{"parse d1", "parse ", "parse d2", "headword a", "headword b{x}",
                                                     "headword c", "parse ", "headword one"}));
    ASSERT_EQ(items.size(), 2u);
    const auto& item = items[0].node.get<para::SimBlock>();
    EXPECT_EQ(item.bracket_matching, 0);
    EXPECT_EQ(item.grammata[0].node.get<para::SimBlock>().bracket_matching, 0);
    EXPECT_EQ(item.taxis(), TaxisSlot::absent());
    EXPECT_TRUE(dsl_definition_items(std::vector<FakeCard>{}, state).empty());
}

}  // namespace
}  // namespace tolvo::vemra
