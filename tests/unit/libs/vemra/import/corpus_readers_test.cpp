// The PROIEL, RNC and OpenCorpora readers as case tables: titles, authors
// and headings, sentences and their tokens with their tags, the text
// between tokens, citation milestones, heads, and the readers' errors.
#include "libs/vemra/import/corpus_cases.h"

namespace tolvo::vemra::test {
namespace {

std::string proiel(std::string_view sources) { return "<proiel schema-version=\"2.1\">" + std::string(sources) + "</proiel>"; }

class Proiel : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(Proiel, ReadsTheTreebank) {
    EXPECT_EQ(corpus_imported(import_proiel, proiel(GetParam().input)), shown_as("solmira", GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Sentences, Proiel,
    ::testing::Values(
        CorpusCase{"<source><title>T</title><author>A</author><div><title> The  Book </title>"
                   "<sentence id=\"1\"><token id=\"1\" form=\"in\" lemma=\"in\" part-of-speech=\"R-\" "
                   "morphology=\"---------n\" head-id=\"2\" relation=\"aux\" presentation-after=\" \"/>"
                   "<token id=\"2\" form=\"principio\" lemma=\"principium\" part-of-speech=\"Nb\" "
                   "morphology=\"-s---na--i\" relation=\"adv\" presentation-after=\". \"/></sentence></div></source>",
                   R"(P({= "T"}) P({=: "A"}) [# <"The Book"> P({~ @!.(1) {~#t1 @!=(in) @!/(R-) @!%(---------n) @!>(t2) )"
                   R"(@!-(aux) "in"} " " {~#t2 @!=(principium) @!/(Nb) @!%(-s---na--i) @!-(adv) "principio"} "."})])"},
        CorpusCase{"<sentence presentation-before=\"&amp;lt;\" presentation-after=\"&amp;gt; \">"
                   "<token form=\"a&amp;amp;b\" lemma=\"&amp;amp;\"/><token id=\"9\"/><token form=\"\"/></sentence>",
                   R"(P({~ @!.(0) "<" {~ @!=(&) "a&b"} ">"}))"},
        CorpusCase{"<sentence id=\"\"><token id=\"1\" form=\"a\" head-id=\"3\" relation=\"pred\"/><token id=\"3\"/>"
                   "<token id=\"4\" form=\"b\" head-id=\"1\"><slash target-id=\"1\"/></token></sentence>",
                   R"(P({~ @!.(1) {~#t1 @!-(pred) "a"} {~#t4 @!>(t1) "b"}}))"},
        CorpusCase{"<sentence id=\"s\"><token form=\"a\" citation-part=\"MATT 1.1\"/><token form=\"b\" citation-part=\"MATT 1.1\"/>"
                   "<token form=\"c\" citation-part=\"MATT 1.2\"/></sentence>"
                   "<sentence id=\"t\"><token form=\"d\" citation-part=\"MATT 1.2\"/><token form=\"e\" citation-part=\"#x\"/>"
                   "<token form=\"f\" citation-part=\"#x\"/></sentence>",
                   R"(P({~ @!.(s) @@proiel:MATT_1.1 {~ "a"} {~ "b"} @@proiel:MATT_1.2 {~ "c"}}) P({~ @!.(t) {~ "d"} {~ "e"} {~ "f"}}))"},
        CorpusCase{"<sentence id=\"e\"/><sentence id=\"f\">", R"(P({~ @!.(e)}) P({~ @!.(f)}))"}));

INSTANTIATE_TEST_SUITE_P(
    Structure, Proiel,
    ::testing::Values(
        CorpusCase{"<source><div><title>1</title><div>\n <title>2</title><div><title>3</title></div></div></div>"
                   "<div><div><title>deep</title></div></div><div><p>x</p><title>late</title></div></source>",
                   R"([# <"1"> [## <"2"> [### <"3">]] [## <"deep">]])"},
        CorpusCase{"<source><annotation><title>No</title><author>No</author></annotation><title> </title>"
                   "<title/><title>Yes</title></source><source><title>Second</title><author>B</author></source>",
                   R"(P({= "Yes"}) P({=: "B"}))"},
        CorpusCase{"<source><sentence id=\"1\"><token form=\"a\" citation-part=\"JOHN 1.1\"/></sentence></source>"
                   "<source><sentence id=\"2\"><token form=\"b\" citation-part=\"JOHN 1.1\"/></sentence></source>",
                   R"(P({~ @!.(1) @@proiel:JOHN_1.1 {~ "a"}}) P({~ @!.(2) {~ "b"}}))"},
        CorpusCase{"<sentence><token form=\"a\">", "error: missing or unreadable resource: tei import: unterminated <token>"},
        CorpusCase{"<annotation><title>x</title>", "error: missing or unreadable resource: tei import: unterminated <annotation>"},
        CorpusCase{"<!-- x", "error: missing or unreadable resource: tei import: unterminated comment"}));

class Rnc : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(Rnc, ReadsTheExport) {
    EXPECT_EQ(corpus_imported(import_rnc, GetParam().input), shown_as("solmira", GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, Rnc,
    ::testing::Values(
        CorpusCase{"<html><head><meta name=\"author\" content=\"Пушкин &amp;amp; Co\"/><meta name=\"author\" content=\"X\"/>"
                   "<meta name=\"header\" content=\"Повесть\"/><title>Later</title></head><body><p><se>"
                   "<w><ana lex=\"школа\" gr=\"S,f,inan=sg,nom\"/>Школа</w> <w><ana lex=\"быть\" "
                   "gr=\"V,ipf,intr=praet,sg,indic,f\"/>была</w>.</se></p></body></html>",
                   R"(P({= "Повесть"}) P({=: "Пушкин & Co"}) P({~ @!.(1) {~ @!=(школа) @!/(S) @!%(f,inan=sg,nom) "Школа"} )"
                   R"(" " {~ @!=(быть) @!/(V) @!%(ipf,intr=praet,sg,indic,f) "была"} "."}))"},
        CorpusCase{"<title> The  Title </title><meta name=\"header\" content=\"H\"/>", R"(P({= "The Title"}))"},
        CorpusCase{"<p><se><w><ana lex=\"a\" gr=\"PR\"/><ana lex=\"b\" gr=\"ADV=comp\">x</ana>y</w>"
                   "<w><ana lex=\"&amp;amp;\" gr=\"=sg\" sem=\"r:concr\u00A0t:tool  d:x\"/>z</w>"
                   "<w><ana gr=\"S,\"/><ana gr=\"\"/>q</w></se></p>",
                   R"(P({~ @!.(1) {~ @!=(a) @!/(PR) @!=(b) @!/(ADV) @!%(=comp) "xy"} )"
                   R"({~ @!=(&amp;) @!%(=sg) @!&(r:concr_t:tool_d:x) "z"} {~ @!/(S) "q"}}))"},
        CorpusCase{"<p> \n </p><p>  <se> <w>a</w> </se> <se><w>b  c</w></se> text <b>bold</b>  </p>",
                   R"(P({~ @!.(1) " " {~ "a"} " "} " " {~ @!.(2) {~ "b c"}} " text bold "))"},
        CorpusCase{"<se><w>outside</w></se><w>x</w>", ""},
        CorpusCase{"<p", "error: missing or unreadable resource: tei import: unterminated tag"}));

class OpenCorpora : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(OpenCorpora, ReadsTheText) {
    EXPECT_EQ(corpus_imported(import_opencorpora, GetParam().input), shown_as("solmira", GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, OpenCorpora,
    ::testing::Values(
        CorpusCase{"<annotation><text id=\"1\" name=\"\"/><text id=\"2\" name=\"Doc &amp;amp; more\"><paragraphs>"
                   "<paragraph id=\"1\"><sentence id=\"1\"><source>Мама, мыла</source><tokens>"
                   "<token id=\"1\" text=\"Мама\"><tfr><v><l id=\"1\" t=\"мама\"><g v=\"NOUN\"/><g v=\"anim\"/>"
                   "<g v=\"femn\"/></l></v></tfr></token><token id=\"2\" text=\",\"><tfr><v><l id=\"2\" t=\",\">"
                   "<g v=\"PNCT\"/></l></v></tfr></token><token id=\"3\" text=\"мыла\"><tfr><v><l t=\"мыть\">"
                   "<g v=\"VERB\"/></l></v><v><l t=\"мыло\"><g v=\"NOUN\"/><g v=\"inan\"/></l></v></tfr></token>"
                   "</tokens></sentence></paragraph></paragraphs></text><text name=\"Other\"/></annotation>",
                   R"(P({= "Doc & more"}) P({~ @!.(1) {~ @!=(мама) @!/(NOUN) @!%(anim,femn) "Мама"} )"
                   R"({~ @!=(,) @!/(PNCT) ","} " " {~ @!=(мыть) @!/(VERB) @!=(мыло) @!/(NOUN) @!%(inan) "мыла"}}))"},
        CorpusCase{"<paragraph><sentence id=\"a\"><source>x y z!</source><token text=\"x\"/><token text=\"Q\"/>"
                   "<token text=\"z\"/></sentence><sentence id=\"b\"><token text=\"p\"/><token text=\"q\"/></sentence>"
                   "</paragraph><paragraph><sentence id=\"c\"><source>old</source><source>new</source></sentence>"
                   "</paragraph><paragraph></paragraph>",
                   R"(P({~ @!.(a) {~ "x"} {~ "Q"} " y " {~ "z"} "!"} " " {~ @!.(b) {~ "p"} {~ "q"}}) P({~ @!.(c) "new"}))"},
        CorpusCase{"<paragraph><sentence><token text=\"a\"><l t=\"&amp;amp;\"/><l/></token></sentence></paragraph>",
                   R"(P({~ @!.(1) {~ @!=(&) "a"}}))"},
        CorpusCase{"<paragraph><sentence", "error: missing or unreadable resource: tei import: unterminated tag"}));

}  // namespace
}  // namespace tolvo::vemra::test
