// Kanonizo over documents built in the model, under standard dialektoi:
// dexmira's autonym entries (!), koine's numbered sections (#), ve-usfm's
// vocabularies, solmira's tables; canonical output or the first failure.
#include <gtest/gtest.h>

#include "libs/vemra/dialektos/resolve.h"
#include "libs/vemra/doc_builders.h"
#include "libs/vemra/kanonizo/kanonize.h"

namespace tolvo::vemra {
namespace {

using namespace test;

// No definition files here: islands resolve from the standard library only.
constexpr std::string_view kBaseDir = "/nonexistent/vemra-kanonizo-test";

std::string kanonized(const std::string& dialektos_name, std::vector<ParaNode> blocks) {
    auto dialektos = resolve_dialektos_in(MemorySource{}, dialektos_name);
    EXPECT_TRUE(dialektos);
    VemraDocument document{dialektos_name, std::move(blocks), std::nullopt};
    auto r = kanonize_document(document, *dialektos, kBaseDir);
    if (!r) return "error: " + vemra_error_display(r.error());
    return dump(document.blocks);
}

ParaNode entry(std::string lemma, TaxisSlot taxis = {}, std::optional<std::string> onym = std::nullopt) {
    return block("!", {}, {{text(std::move(lemma))}, taxis, std::move(onym), {}});
}
ParaNode section(TaxisSlot taxis, std::vector<ParaNode> grammata = {}) {
    return block("#", std::move(grammata), {{}, taxis, std::nullopt, {}});
}
ParaNode stichoi(std::string sim, TaxisSlot taxis) {
    para::StichoiBlock s;
    s.sim = std::move(sim);
    s.taxis = taxis;
    return ParaNode{std::move(s)};
}
ParaNode verses(std::optional<std::string> sim, Genoses genoses, Stichos line) {
    para::StichoiBlock s;
    s.sim = std::move(sim);
    s.genoses = std::move(genoses);
    s.strophes = {{std::move(line)}};
    return ParaNode{std::move(s)};
}
ParaNode island(std::string dialektos, std::vector<ParaNode> blocks) {
    return ParaNode{para::Englossis{std::move(dialektos), std::move(blocks), {}, {}}};
}
ParaNode axioma(std::vector<ParaNode> blocks) { return ParaNode{para::Axioma{"ax", std::move(blocks)}}; }

TaxisSlot n(std::uint64_t number) { return TaxisSlot::written(number); }
const TaxisSlot kEmpty = TaxisSlot::empty();

struct KanonCase {
    std::string label;
    std::string dialektos;
    std::vector<ParaNode> blocks;
    std::string want;
};

void PrintTo(const KanonCase& c, std::ostream* os) { *os << c.label; }

class Kanonize : public ::testing::TestWithParam<KanonCase> {};
TEST_P(Kanonize, Document) { EXPECT_EQ(kanonized(GetParam().dialektos, GetParam().blocks), GetParam().want); }

const std::string E = "error: ";

INSTANTIATE_TEST_SUITE_P(
    Autonyms, Kanonize,
    ::testing::Values(
        KanonCase{"homographs without taxes", "dexmira", {entry("bank"), entry("bank")},
                  E + "autonym sim `!`: duplicate onym `bank` (disambiguate homographs with a taxis)"},
        KanonCase{"homographs numbered 1 and 2", "dexmira", {entry("bank", n(1)), entry("bank", n(2))},
                  R"([!(1)#bank-1 <"bank">] [!(2)#bank-2 <"bank">])"},
        KanonCase{"empty taxes numbered in document order", "dexmira", {entry("bank", kEmpty), entry("bank", kEmpty)},
                  R"([!(1)#bank-1 <"bank">] [!(2)#bank-2 <"bank">])"},
        KanonCase{"an empty taxis after 2 becomes 2 again", "dexmira", {entry("bank", n(2)), entry("bank", kEmpty)},
                  E + "autonym sim `!`: duplicate onym `bank-2` (disambiguate homographs with a taxis)"},
        KanonCase{"homographs partly numbered", "dexmira", {entry("bank", n(1)), entry("bank")},
                  E + "autonym homographs of `bank` must all carry a taxis"},
        KanonCase{"a gap in the numbers", "dexmira", {entry("bank", n(1)), entry("bank", n(3))},
                  E + "autonym homographs of `bank`: taxis must run 1..n (found 3 where 2 was expected)"},
        KanonCase{"a single homograph numbered 2", "dexmira", {entry("bank", n(2))},
                  E + "autonym homographs of `bank`: taxis must run 1..n (found 2 where 1 was expected)"},
        KanonCase{"a written onym that agrees is kept", "dexmira", {entry("river bank", {}, "river-bank")},
                  R"([!#river-bank <"river bank">])"},
        KanonCase{"a written onym that disagrees", "dexmira", {entry("bank", {}, "shore")},
                  E + "autonym sim `!`: explicit onym `shore` contradicts the computed `bank`"},
        KanonCase{"a lemma of punctuation only is kept unnamed", "dexmira", {entry("?!"), entry("a")},
                  R"([! <"?!">] [!#a <"a">])"},
        KanonCase{"punctuation with a taxis", "dexmira", {entry("?!", n(1))}, R"([!(1)#1 <"?!">])"},
        KanonCase{"autonyms inside other blocks, not inside axiomata", "dexmira",
                  {section({}, {entry("a")}), axioma({entry("a"), entry("a")}), entry("b")},
                  R"([# [!#a <"a">]] A:ax[[! <"a">] [! <"a">]] [!#b <"b">])"},
        KanonCase{"onyms are unique across the document", "dexmira", {section({}, {entry("a")}), entry("a")},
                  E + "autonym sim `!`: duplicate onym `a` (disambiguate homographs with a taxis)"},
        KanonCase{"stichoi take no part in the autonym check", "dexmira", {stichoi("!", {}), stichoi("!", {})},
                  "[~!] [~!]"},
        KanonCase{"an island in another dialektos is checked under it", "koine",
                  {island("dexmira", {entry("bank"), entry("bank")})},
                  E + "autonym sim `!`: duplicate onym `bank` (disambiguate homographs with a taxis)"},
        KanonCase{"an island no source knows reads as the document's dialektos", "dexmira",
                  {island("nowhere", {entry("bank", kEmpty), entry("bank", kEmpty)})},
                  R"(E:nowhere[[!(1)#bank-1 <"bank">] [!(2)#bank-2 <"bank">]])"},
        KanonCase{"an island name that is no dialektos name is never looked up", "dexmira",
                  {island("../dexmira", {entry("a")})}, R"(E:../dexmira[[!#a <"a">]])"},
        KanonCase{"the homograph check spans islands", "dexmira",
                  {entry("bank", n(1)), island("nowhere", {entry("bank")})},
                  E + "autonym homographs of `bank` must all carry a taxis"}));

INSTANTIATE_TEST_SUITE_P(
    TaxisRuns, Kanonize,
    ::testing::Values(
        KanonCase{"1, 2, 3", "koine", {section(n(1)), section(n(2)), section(n(3))}, "[#(1)] [#(2)] [#(3)]"},
        KanonCase{"1, 3", "koine", {section(n(1)), section(n(3))}, E + "inconsistent taxis: expected 2, found 3"},
        KanonCase{"a paragraph restarts the count", "koine", {section(n(1)), paragraph("x"), section(n(2))},
                  E + "inconsistent taxis: expected 1, found 2"},
        KanonCase{"an untaxed block restarts the count", "koine", {section(n(1)), section({}), section(n(2))},
                  E + "inconsistent taxis: expected 1, found 2"},
        KanonCase{"another sim restarts the count", "koine", {section(n(1)), block("##", {}, {{}, n(2), {}, {}})},
                  E + "inconsistent taxis: expected 1, found 2"},
        KanonCase{"an empty taxis takes its place", "koine", {section(n(1)), section(kEmpty), section(n(3))},
                  "[#(1)] [#(2)] [#(3)]"},
        KanonCase{"children count in a run of their own", "koine",
                  {section(n(1), {section(n(1)), section(kEmpty)}), section(n(2))},
                  "[#(1) [#(1)] [#(2)]] [#(2)]"},
        KanonCase{"a diaphane holds its own run", "koine",
                  {section(n(1)), ParaNode{para::Diaphane{{section(n(1))}, {}, {}}}, section(n(1))},
                  "[#(1)] D[[#(1)]] [#(1)]"},
        KanonCase{"an autonym block breaks the run", "dexmira", {section(n(1)), entry("a", n(1)), section(n(2))},
                  E + "inconsistent taxis: expected 1, found 2"},
        KanonCase{"stichoi count in runs", "koine", {stichoi("~", n(1)), stichoi("~", kEmpty), stichoi("~", n(4))},
                  E + "inconsistent taxis: expected 3, found 4"},
        KanonCase{"stichoi of an autonym sim count too", "dexmira", {stichoi("!", n(1)), stichoi("!", kEmpty)},
                  "[~!(1)] [~!(2)]"},
        KanonCase{"axiomata are not checked", "koine", {axioma({section(n(1)), section(n(3))})},
                  "A:ax[[#(1)] [#(3)]]"},
        KanonCase{"an island holds its own run", "koine",
                  {section(n(1)), island("koine", {section(n(1))}), section(n(1))},
                  "[#(1)] E:koine[[#(1)]] [#(1)]"},
        KanonCase{"an island's autonym sims break its runs", "koine",
                  {island("dexmira", {section(n(1)), entry("a", n(1)), section(n(2))})},
                  E + "inconsistent taxis: expected 1, found 2"}));

ParaNode typed(std::string sim, Genoses genoses) { return block(std::move(sim), {}, {{}, {}, std::nullopt, std::move(genoses)}); }
ParaNode book(std::vector<EndoNode> lemma) { return block("#", {}, {std::move(lemma), {}, std::nullopt, {}}); }

INSTANTIATE_TEST_SUITE_P(
    Vocabularies, Kanonize,
    ::testing::Values(
        KanonCase{"genoses take their canonical terms", "ve-usfm", {typed("_", {"mt1", "MT", "Zz"})},
                  "[_%mt1%mt1%Zz]"},
        KanonCase{"a genos is not trimmed", "ve-usfm", {typed("_", {" mt"})}, "[_% mt]"},
        KanonCase{"a sim without a genos vocabulary keeps its genoses", "ve-usfm", {typed("#", {"MT"})}, "[#%MT]"},
        KanonCase{"a single-text lemma is trimmed and canonical", "ve-usfm",
                  {book({text("  Genesis ")}), book({text(" gen")}), book({text(" xyz ")})},
                  R"([# <"gen">] [# <"gen">] [# <"xyz">])"},
        KanonCase{"a lemma of two nodes is left as it is", "ve-usfm", {book({text(" genesis "), mono("^", "1")})},
                  R"([# <" genesis " @^(1)>])"},
        KanonCase{"inline genoses in paragraphs, spans, monosims and deixeis", "ve-usfm",
                  {paragraph({span("^", {mono("^", "", {"Footnote"})}, {"Endnote"}),
                              EndoNode{endo::Deixis{"^", "t", {"CROSS-REFERENCE"}, std::nullopt}},
                              EndoNode{endo::Diaphane{{span("^", {}, {"footnote"})}, {}, std::nullopt}}})},
                  "P({^%fe @^()%f} @^>t%x {~ {^%f }})"},
        KanonCase{"lemma and grammata of blocks", "ve-usfm",
                  {block("#", {paragraph({span("^", {}, {"footnote"})})}, {{span("^", {}, {"endnote"})}, {}, std::nullopt, {}})},
                  "[# <{^%fe }> P({^%f })]"},
        KanonCase{"stichoi with and without a sim", "ve-usfm",
                  {verses("_", {"MT"}, {span("^", {}, {"Footnote"})}), verses(std::nullopt, {"MT"}, {span("^", {}, {"Footnote"})})},
                  "[~_%mt1 /{^%f }] [~%MT /{^%f }]"},
        KanonCase{"axiomata are not canonicalised", "ve-usfm", {axioma({typed("_", {"MT"})})}, "A:ax[[_%MT]]"},
        KanonCase{"an island is canonicalised under its dialektos", "koine", {island("ve-usfm", {typed("_", {"MT"})})},
                  "E:ve-usfm[[_%mt1]]"}));

INSTANTIATE_TEST_SUITE_P(
    Passes, Kanonize,
    ::testing::Values(
        KanonCase{"tables, then taxes, in one call", "solmira",
                  {block("+", {paragraph("a|b\n---\nc")}, {{}, kEmpty, std::nullopt, {}}),
                   block("+", {}, {{}, kEmpty, std::nullopt, {}})},
                  R"([+(1) [+= [+: P("a")] [+: P("b")]] [+- [+: P("c")] [+:]]] [+(2)])"},
        KanonCase{"a table fault comes first", "solmira", {section(n(2)), block("+", {ParaNode{para::Diaphane{}}})},
                  E + "table `+` holds a block that is neither a row nor a shorthand paragraph: a core form"}));

std::optional<std::string> onym(std::vector<EndoNode> lemma, TaxisSlot taxis = {}) {
    return onym_from_lemma(lemma, taxis);
}

TEST(OnymFromLemma, LettersAndDigitsJoinedByHyphens) {
    EXPECT_EQ(onym({text("Hello, World!")}), "Hello-World");
    EXPECT_EQ(onym({text("Hello, World!")}, n(2)), "Hello-World-2");
    EXPECT_EQ(onym({text(" \t?! ")}), std::nullopt);
    EXPECT_EQ(onym({text("?!")}, n(4)), "4");
    EXPECT_EQ(onym({text("a")}, kEmpty), "a");
    EXPECT_EQ(onym({text("Ёлка  — палка")}), "Ёлка-палка");
    // Vowel signs are Alphabetic though not letters: the word stays whole.
    EXPECT_EQ(onym({text("किताब")}), "किताब");
    EXPECT_EQ(onym({text("a"), span("*", {text("b c")}), mono("x", "zz"), EndoNode{endo::Diaphane{{text("d")}, {}, {}}}}),
              "ab-cd");
}

// A shorthand table's cells come through every pass without rare fields: a
// table of short cells is mostly cells, and each would otherwise carry them.
TEST(Kanonize, ShorthandCellsKeepNoRareFields) {
    auto dialektos = resolve_dialektos_in(MemorySource{}, "solmira");
    ASSERT_TRUE(dialektos);
    VemraDocument document{"solmira", {block("+", {paragraph("h|i\n---\na|b\nc|d")})}, std::nullopt};
    ASSERT_TRUE(kanonize_document(document, *dialektos, kBaseDir));
    std::size_t cells = 0;
    for (ParaNode& row : document.blocks.at(0).node.get<para::SimBlock>().grammata) {
        for (ParaNode& cell : row.node.get<para::SimBlock>().grammata) {
            EXPECT_EQ(cell.node.get<para::SimBlock>().rare_fields(), nullptr);
            ++cells;
        }
    }
    EXPECT_EQ(cells, 6u);
}

TEST(Kanonize, NestingIsBounded) {
    auto nested = [](std::size_t depth) {
        std::vector<EndoNode> content{text("x")};
        for (std::size_t i = 0; i < depth; ++i) content = {span("*", std::move(content))};
        return std::vector<ParaNode>{paragraph(std::move(content))};
    };
    EXPECT_EQ(kanonized("koine", nested(64)).substr(0, 6), "P({* {");
    EXPECT_EQ(kanonized("koine", nested(65)), E + "nesting deeper than 64 levels");
}

TEST(IslandDialektoi, EachNameResolvedOnce) {
    IslandDialektoi islands(kBaseDir);
    const Dialektos* first = islands.find("koine", "dexmira");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "dexmira");
    // Every later island of the name shares the one resolution.
    EXPECT_EQ(islands.find("koine", "dexmira"), first);
    EXPECT_EQ(islands.find("ve-usfm", "dexmira"), first);
    EXPECT_EQ(islands.find("dexmira", "dexmira"), nullptr);
    EXPECT_EQ(islands.find("koine", "nowhere"), nullptr);
    EXPECT_EQ(islands.find("koine", "/etc/passwd"), nullptr);
}

}  // namespace
}  // namespace tolvo::vemra
