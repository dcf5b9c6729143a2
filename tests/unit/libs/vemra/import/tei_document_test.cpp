// Whole TEI documents as case tables: the top-level walk, the header, the
// front matter, the bibliography island, line milestones of a citation
// scheme, milestone normalisation, dictionaries, and the document errors.
#include "libs/vemra/import/tei_cases.h"

#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/tei/context.h"
#include "libs/vemra/import/tei/passes.h"

namespace tolvo::vemra::test::tei_document_test {
namespace {

std::string tei(std::string_view header, std::string_view text) {
    return "<?xml version=\"1.0\"?>\n<TEI xmlns=\"http://www.tei-c.org/ns/1.0\">\n<teiHeader>" + std::string(header) +
           "</teiHeader>\n<text>" + std::string(text) + "</text>\n</TEI>\n";
}

class Document : public ::testing::TestWithParam<TeiCase> {};

TEST_P(Document, ImportsTheText) { EXPECT_EQ(imported(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    TopLevel, Document,
    ::testing::Values(
        TeiCase{"\uFEFF<TEI><text><body><p>x</p></body></text></TEI>", "solmira: P(\"x\")"},
        TeiCase{"<TEI.2><text><front><docTitle><titlePart>A</titlePart><titlePart>B</titlePart></docTitle>"
                "<byline>by C</byline><div><p>skipped</p></div><argument><p>arg</p></argument>"
                "<epigraph><p>e</p><bibl>src</bibl></epigraph></front><body><p>x</p></body>"
                "<back><div><p>back</p></div></back></text></TEI.2>",
                "solmira: P({= \"A\"}) P({= \"B\"}) P({=: \"by C\"}) [=\" P(\"arg\")] [\"/ P(\"e\") _<\"src\">] P(\"x\")"},
        TeiCase{"<TEI><text><front><argument></argument></front><body/></text></TEI>", "solmira: [=\"]"},
        TeiCase{"<TEI></TEI>", "solmira: "},
        TeiCase{"<TEI><text><front><docAuthor>D</docAuthor></front><body/></text><xenoData>x</xenoData><interpGrp/>"
                "</TEI>",
                "solmira: P({=: \"D\"})"},
        TeiCase{"<TEI><pb/><standOff><x/></standOff><text><body><p>x</p></body></text></TEI>", "solmira: P(\"x\")"},
        // Marks that hold no text are passed over between the text's parts.
        TeiCase{"<TEI><text><anchor xml:id=\"playstart\"/><front><docAuthor>D</docAuthor></front>"
                "<milestone unit=\"act\" n=\"1\"/><lb/><pb></pb><body><p>x</p></body><anchor/></text></TEI>",
                "solmira: P({=: \"D\"}) P(\"x\")"},
        // Column and gathering breaks too; forme work (a running head) is the page's, not the text's.
        TeiCase{"<TEI><text><cb n=\"a\"/><gb n=\"1\"/><fw type=\"header\">RUNNING HEAD</fw><front><docAuthor>D"
                "</docAuthor></front><fw type=\"pageNum\">2</fw><body><p>x</p></body></text></TEI>",
                "solmira: P({=: \"D\"}) P(\"x\")"},
        // Names are read by their namespace, under any prefix bound to TEI's.
        TeiCase{"<tei:TEI xmlns:tei=\"http://www.tei-c.org/ns/1.0\"><tei:text><tei:body><tei:p>x <tei:hi>y</tei:hi>"
                "</tei:p><tei:p xmlns:t=\"http://www.tei-c.org/ns/1.0\"><t:hi>z</t:hi></tei:p></tei:body></tei:text>"
                "</tei:TEI>",
                "solmira: P(\"x \" {/ \"y\"}) P({/ \"z\"})"},
        TeiCase{"<TEI xmlns=\"http://www.tei-c.org/ns/1.0\"><text><body><p xmlns:tei=\"urn:other\">"
                "<tei:hi>y</tei:hi></p></body></text></TEI>",
                "error: missing or unreadable resource: tei import: unsupported Open { name: \"tei:hi\", attrs: [], "
                "self_closing: false } inline (near: \"...\")"},
        TeiCase{"<x:TEI xmlns:x=\"urn:other\"><x:text/></x:TEI>",
                "error: missing or unreadable resource: tei import: unexpected Open { name: \"x:TEI\", attrs: "
                "[(\"xmlns:x\", \"urn:other\")], self_closing: false } at document level"},
        TeiCase{"<TEI>stray<text/></TEI>",
                "error: missing or unreadable resource: tei import: unexpected Text(\"stray\") at document level"},
        TeiCase{"<teiCorpus><TEI/></teiCorpus>",
                "error: missing or unreadable resource: tei import: unexpected Open { name: \"teiCorpus\", attrs: [], "
                "self_closing: false } at document level"},
        TeiCase{"<TEI><text><front><p>x</p>", "error: missing or unreadable resource: tei import: unterminated <front>"},
        TeiCase{"<TEI><text><back><p>x</p>", "error: missing or unreadable resource: tei import: unterminated <back>"},
        TeiCase{"<TEI><text><body><p>x</p>", "error: missing or unreadable resource: tei import: unterminated <body>"},
        TeiCase{"<TEI><text><body><p>x", "error: missing or unreadable resource: tei import: unterminated <p>"},
        TeiCase{"<TEI><!-- open", "error: missing or unreadable resource: tei import: unterminated comment"},
        TeiCase{"<p class=x>", "error: html import: unquoted attribute value after `class`"}));

INSTANTIATE_TEST_SUITE_P(
    Header, Document,
    ::testing::Values(
        TeiCase{tei("<fileDesc><titleStmt><title type=\"main\">A</title><title>B</title><title type=\"sub\">C"
                    "</title><author>Jane   Roe</author><editor>Ed</editor></titleStmt><sourceDesc><title "
                    "type=\"main\">S</title></sourceDesc></fileDesc>",
                    "<body><p>x</p></body>"),
                "solmira: P({= \"A\"}) P({=_ \"C\"}) P({=: \"Jane Roe\"}) P({=; \"Ed\"}) P(\"x\")"},
        TeiCase{tei("<fileDesc><titleStmt><title type=\"alt\">A</title><title>B</title></titleStmt></fileDesc>", ""),
                "solmira: P({= \"A\"}) P({= \"B\"})"},
        TeiCase{tei("<fileDesc><titleStmt><title type=\"main\">A</title><title>B<note>dropped</note></title>"
                    "</titleStmt></fileDesc>",
                    "<body><p>x<note>first</note></p></body>"),
                "solmira: P({= \"A\"}) P(\"x\" @^>n1) [^#n1 P(\"first\")]"},
        TeiCase{tei("<profileDesc><correspDesc><correspAction type=\"sent\"><persName ref=\"#rs\">Ann   Ardel"
                    "</persName><placeName>Rome</placeName><placeName>Paris</placeName><date when=\"1810-05-01\"/>"
                    "</correspAction><correspAction type=\"received\"><persName key=\"b\">Bo</persName><persName>Cy"
                    "</persName><date when=\"1\"/></correspAction><correspAction><persName>No</persName>"
                    "</correspAction></correspDesc></profileDesc>",
                    ""),
                "solmira: P({=: @?:(rs) @?.(Rome) @?-(1810-05-01) \"Ann Ardel\"}) P({-: @?:(b) \"Bo\"}) P({-: \"Cy\"})"},
        TeiCase{tei("<fileDesc><titleStmt><author>A</author></titleStmt></fileDesc><profileDesc><correspDesc>"
                    "<correspAction type=\"sending\"><persName>S</persName></correspAction></correspDesc></profileDesc>",
                    ""),
                "solmira: P({=: \"A\"})"},
        TeiCase{tei("<profileDesc><correspDesc><correspAction type=\"sent\"><persName ref=\"#k\"/><name>N</name>"
                    "<placeName key=\"rome\"/><date notBefore=\"1800\" notAfter=\"1810\"/></correspAction>"
                    "</correspDesc></profileDesc>",
                    ""),
                "solmira: P({=: @?.(rome) @?-(1800) \"N\"})"},
        TeiCase{tei("<profileDesc><particDesc><listPerson><head>Cast</head><person xml:id=\"p 1\"><persName>Ann"
                    "</persName></person></listPerson></particDesc></profileDesc>",
                    ""),
                "solmira: P({#_ \"Cast\"}) P({:! \"Ann\"})"},
        TeiCase{"<TEI><teiHeader><fileDesc>", "error: missing or unreadable resource: tei import: unterminated <teiHeader>"},
        TeiCase{"<TEI><teiHeader><profileDesc><correspDesc><correspAction type=\"sent\">",
                "error: missing or unreadable resource: tei import: unterminated <correspDesc>"},
        TeiCase{"<TEI><teiHeader><sourceDesc><title>x",
                "error: missing or unreadable resource: tei import: unterminated <sourceDesc>"}));

INSTANTIATE_TEST_SUITE_P(
    Bibliography, Document,
    ::testing::Values(
        TeiCase{tei("", "<body><p>As <ref target=\"#smith99\">Smith</ref> says.</p></body><back><listBibl>"
                        "<bibl xml:id=\"smith99\"><author>Smith</author><title level=\"m\">Book</title>"
                        "<date>1999</date></bibl></listBibl></back>"),
                "solmira: P(\"As \" {~ @>[(smith99) \"Smith\"} \" says.\") E:refmira[[&%book <\"smith99\"> "
                "[: <\"author\"> P(\"Smith\")] [: <\"title\"> P(\"Book\")] [: <\"year\"> P(\"1999\")]]]"},
        TeiCase{tei("", "<back><listBibl><biblStruct><analytic><title level=\"a\">Art</title><author>A</author>"
                        "</analytic><monogr><title level=\"j\">J</title><imprint><biblScope unit=\"volume\">3"
                        "</biblScope><biblScope unit=\"page\">1-9</biblScope><date when=\"2001-05\"/></imprint>"
                        "</monogr></biblStruct></listBibl></back>"),
                "solmira: E:refmira[[&%article <\"bibl-1\"> [: <\"author\"> P(\"A\")] [: <\"title\"> P(\"Art\")] "
                "[: <\"journal\"> P(\"J\")] [: <\"volume\"> P(\"3\")] [: <\"pages\"> P(\"1-9\")] [: <\"date\"> "
                "P(\"2001-05\")]]]"},
        TeiCase{tei("", "<back><listBibl><bibl><title>Part</title><title level=\"m\">Whole</title>"
                        "<note>x</note><note>x</note><note>y</note><date when=\"-300\"/></bibl>"
                        "<bibl xml:id=\"bibl-2\" type=\"Journal Article\">plain text</bibl><bibl>third</bibl>"
                        "<bibl xml:id=\"bibl-2\">again</bibl></listBibl></back>"),
                "solmira: E:refmira[[&%incollection <\"bibl-1\"> [: <\"title\"> P(\"Part\")] [: <\"booktitle\"> "
                "P(\"Whole\")] [: <\"note\"> P(\"x; y\")] [: <\"year\"> P(\"-300\")]] [&%journal-article <\"bibl-2\"> "
                "[: <\"note\"> P(\"plain text\")]] [&%misc <\"bibl-3\"> [: <\"note\"> P(\"third\")]]]"},
        TeiCase{tei("<fileDesc><sourceDesc><listBibl><bibl>in header</bibl></listBibl></sourceDesc></fileDesc>",
                    "<body><p><bibl>loose</bibl></p></body>"),
                "solmira: P(\"loose\")"},
        TeiCase{tei("", "<back><listBibl><bibl><author>x"),
                "error: missing or unreadable resource: tei import: unterminated <author>"}));

INSTANTIATE_TEST_SUITE_P(
    Milestones, Document,
    ::testing::Values(
        TeiCase{tei("", "<body><p>a<milestone unit=\"bekker\" n=\"1094a\"/>b<milestone unit=\"bekker\" n=\"1\"/>"
                        "c<milestone unit=\"bekker\" n=\"2\"/></p><p><milestone unit=\"bekker\" n=\"1094b\"/>"
                        "d<milestone unit=\"bekker\" n=\"1\"/></p></body>"),
                "solmira: P(\"a\" @@bekker:1094a \"b\" @@bekker:1094a1 \"c\" @@bekker:1094a2) P(@@bekker:1094b "
                "\"d\" @@bekker:1094b1)"},
        TeiCase{tei("", "<body><p><milestone unit=\"page\" resp=\"edition\" n=\"327\"/>a<milestone unit=\"section\" "
                        "n=\"327a\"/>b<milestone unit=\"section\" n=\"328a\"/></p></body>"),
                "solmira: P(@@edition:327%page \"a\" @@edition:327a \"b\" @@section:328a)"},
        TeiCase{tei("", "<body><p>a<milestone unit=\"line\" n=\"1\"/><milestone unit=\"line\" n=\"1\"/>b"
                        "<milestone unit=\"page\" n=\"2\"/><milestone unit=\"line\" n=\"1\"/></p></body>"),
                "solmira: P(\"a\" @@line:1 \" \" \"b\" @@page:2 @@line:1)"}));

// A citation scheme puts a milestone after every line numbered 1 or a
// multiple of 5, counted in the innermost numbered book.
TEST(Document, LineMilestonesOfAScheme) {
    const std::string text = tei("", "<body><div type=\"Book\" n=\"2\"><div><lg><l n=\"1\">a</l><l n=\"5\">b</l>"
                                     "<l n=\"7\">c</l><l n=\" 10 \">d</l><l n=\"1a\">e</l></lg></div></div>"
                                     "<lg><l n=\"5\">f</l></lg></body>");
    EXPECT_EQ(imported(text, "line"), "solmira: [=== [# [~~ /@@line:2.1 \"a\" /@@line:2.5 \"b\" /\"c\" /@@line:2.10 "
                                      "\"d\" /\"e\"]]] [~~ /@@line:5 \"f\"]");
    EXPECT_EQ(imported(text), "solmira: [=== [# [~~ /\"a\" /\"b\" /\"c\" /\"d\" /\"e\"]]] [~~ /\"f\"]");
}

// A new import numbers its sentences and notes from one again.
TEST(Document, CountersStartAgainForEachImport) {
    const std::string text = tei("", "<body><p><s>a</s><note>n</note></p></body>");
    const std::string first = imported(text);
    EXPECT_EQ(first, "solmira: P({~ @!.(1) \"a\"} @^>n1) [^#n1 P(\"n\")]");
    EXPECT_EQ(imported(text), first);
}

TEST(Document, TheNestingDepthIsGivenBack) {
    const std::uint32_t before = nesting_depth();
    EXPECT_FALSE(import_tei_text("<TEI><text><body><div><div><p><hi>x").has_value());
    EXPECT_TRUE(import_tei_text("<TEI><text><body><div><p>x</p></div></body></text></TEI>").has_value());
    EXPECT_EQ(nesting_depth(), before);
}

class TeiDictionary : public ::testing::TestWithParam<TeiCase> {};

TEST_P(TeiDictionary, ImportsTheEntries) {
    EXPECT_EQ(imported("<TEI><text><body>" + GetParam().input + "</body></text></TEI>"),
              shown_as("dexmira", GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, TeiDictionary,
    ::testing::Values(
        TeiCase{"<entry n=\"1\"><form type=\"lemma\"><orth>bank</orth></form><gramGrp><pos>noun</pos></gramGrp>"
                "<sense><def>edge</def></sense><sense><def>money</def></sense></entry>",
                "[!(1) <\"bank\"> P({=& \"noun\"}) [:(1) P(\"edge\")] [:(2) P(\"money\")]]"},
        TeiCase{"<entry n=\"x\"><form><orth>a</orth></form><form><orth>b</orth></form></entry>"
                "<entry n=\"+1\"><form type=\"inflected\"><orth>c</orth><form><orth>d</orth></form></form></entry>",
                "[! <\"a\"> P({=~ \"b\"})] [!(1) <\"\"> P({=* \"c\"}) P({=* \"d\"})]"},
        TeiCase{"<entry><form><orth>w</orth><pron notation=\"respell\">r</pron><pron>i</pron><hyph>w-x</hyph>"
                "<form type=\"variant\"><orth>v</orth></form></form><etym>from <lang>L</lang><p>dropped</p></etym>"
                "</entry>",
                "[! <\"w\"> P({=%%respell \"r\"}) P({=%%ipa \"i\"}) P({=- \"w-x\"}) P({=~ \"v\"}) P({=< \"from \" \"L\" "
                "\"dropped\"})]"},
        TeiCase{"<entry><form><orth>e</orth></form><sense><usg type=\"geographic\">US</usg> <def>edge of a river</def><cit "
                "type=\"translationEquivalent\"><quote xml:lang=\"fr\">rive</quote></cit><cit><quote>ex</quote>"
                "<bibl>Ardel</bibl></cit></sense></entry>",
                "[! <\"e\"> [:(1) P({[%geo \"US\"} \" \" \"edge of a river\" \" \" {=>%fr \"rive\"} \" \" {~ \"ex\"} "
                "\" \" {,%author \"Ardel\"})]]"},
        TeiCase{"<entry><form><orth>e</orth></form><sense>text<sense><def>a</def></sense><sense/></sense><sense/></entry>",
                "[! <\"e\"> [:(1) P(\"text\") [:(1) P(\"a\")] [:(2)]] [:(2)]]"},
        TeiCase{"<entry><form><orth>e</orth></form><sense><xr type=\"syn\"><lbl>Syn.</lbl> <ref target=\"#sleep\">sleep</ref>, <ref>doze</ref>"
                "</xr><xr type=\"Syn\"><ref target=\"##x\">y</ref><ref target=\"#\">z</ref></xr></sense></entry>",
                "[! <\"e\"> [:(1) P(\"Syn. \" @>(sleep)%syn @>(doze)%syn \" \" @>(x))]]"},
        TeiCase{"<entry><form><orth>e</orth></form><sense><xr><lbl/><ref target=\"#a\"/>after</xr><pos>n.</pos><pos></pos><mentioned>cat"
                "</mentioned><hi rend=\"b\">x</hi><note/></sense></entry>",
                "[! <\"e\"> [:(1) P(@>(a) \" \" {& \"n.\"} \" \" {& \"\"} \" \" {~ \"cat\"} \" \" \"x\")]]"},
        TeiCase{"<entry><form><orth>e</orth></form><re n=\"1\"><form><orth>sub</orth></form></re><xr><ref target=\"#z\"/></xr>"
                "<usg>u</usg><note>n</note></entry>",
                "[! <\"e\"> [!(1) <\"sub\">] P(@>(z)) P({[ \"u\"}) P(\"n\")]"},
        // Senses count within their run: a related entry or a grammar line
        // between two senses starts the count again.
        TeiCase{"<entry><form><orth>e</orth></form><sense/><sense/><re><form><orth>r</orth></form></re><sense/>"
                "<gramGrp><pos>n</pos></gramGrp><sense/></entry>",
                "[! <\"e\"> [:(1)] [:(2)] [! <\"r\">] [:(1)] P({=& \"n\"}) [:(1)]]"}));

INSTANTIATE_TEST_SUITE_P(
    Homographs, TeiDictionary,
    ::testing::Values(
        TeiCase{"<entry xml:id=\"b1\"><form><orth>bank</orth></form></entry><entry xml:id=\"b2\"><form><orth>bank"
                "</orth></form><sense><xr><ref target=\"#b2\">x</ref><ref target=\"#b1\">y</ref></xr></sense></entry>",
                "[!(1) <\"bank\">] [!(2) <\"bank\"> [:(1) P(@>(bank-2) @>(bank-1))]]"},
        TeiCase{"<entry n=\"1\"><form><orth>bank</orth></form></entry><entry><form><orth>bank</orth></form></entry>"
                "<entry><form><orth>bank</orth></form></entry>",
                "[!(1) <\"bank\">] [!(2) <\"bank\">] [!(3) <\"bank\">]"},
        // Headwords that differ only in what the entry's name leaves out.
        TeiCase{"<entry xml:id=\"d1\"><form><orth>doom</orth></form></entry><entry xml:id=\"d2\"><form><orth>doom."
                "</orth></form><sense><xr><ref target=\"#d1\">x</ref></xr></sense></entry>",
                "[!(1) <\"doom\">] [!(2) <\"doom.\"> [:(1) P(@>(doom-1))]]"},
        TeiCase{"<entry xml:id=\"ny\" n=\" 2\"><form><orth>New York</orth></form></entry><div><head>B</head>loose "
                "<p>para</p></div><p><ref target=\"#ny\">NY</ref><ref target=\"#q\">q</ref></p>",
                "[! <\"New York\">] [# <\"B\">] P(\"loose \") P(\"para\") P({~ @>(New-York) \"NY\"} {~ @>(q) \"q\"})"},
        TeiCase{"<entry><sense>", "error: missing or unreadable resource: tei import: unterminated <sense>"},
        TeiCase{"<entry><form><orth>a</orth>", "error: missing or unreadable resource: tei import: unterminated <form>"},
        TeiCase{"<entry><form><orth>a", "error: missing or unreadable resource: tei import: unterminated <orth>"},
        TeiCase{"<entry><xr>", "error: missing or unreadable resource: tei import: unterminated <xr>"}));

// Entries kept as the source writes them: an entry without a headword or
// with a headword of no letter, and numbers that do not run from 1 (which
// the canonicaliser refuses).
TEST(TeiDictionary, KeepsWhatTheSourceWrites) {
    const std::string text = "<TEI><text><body><entry/><entry xml:id=\"q\"><form><orth>?!</orth></form></entry>"
                             "<entry n=\"3\" xml:id=\"t\"><form><orth>-</orth></form></entry><head></head>"
                             "<p><ref target=\"#q\">q</ref><ref target=\"#t\">t</ref></p></body></text></TEI>";
    auto document = import_tei_text(text);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->dialektos, "dexmira");
    EXPECT_EQ(dump(document->blocks), "[! <\"\">] [! <\"?!\">] [!(3) <\"-\">] [#] P({~ @>(q) \"q\"} {~ @>(-3) \"t\"})");
}

// No head marker survives the pass, however deep it stands.
TEST(HeadMarkers, NoneIsLeft) {
    const std::string marker(tei::kHeadMarker);
    std::vector<ParaNode> blocks;
    blocks.push_back(paragraph({span("/", {span(marker, {text("nested")})})}));
    BlockSlots slots;
    slots.lemma = {span(marker, {text("lemma")})};
    blocks.push_back(block("\"", {paragraph({span(marker, {text("top")})})}, std::move(slots)));
    tei::mark_inline_heads(blocks);
    EXPECT_EQ(dump(blocks), "P({/ {,%head \"nested\"}}) [\" <{,%head \"lemma\"}> P({,%head \"top\"})]");
}

// Entries, senses, figures and dictionary sections close with their own
// symbol; every other sim mirrors its brackets.
TEST(Document, BracketsOfTheSims) {
    auto text = import_tei_text("<TEI><text><body><figure><head>c</head></figure><p>x</p></body></text></TEI>");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->blocks[0].node.get<para::SimBlock>().bracket_matching, 0);
    auto dictionary = import_tei_text("<TEI><text><body><head>A</head><entry><form><orth>a</orth></form><sense/>"
                                      "</entry></body></text></TEI>");
    ASSERT_TRUE(dictionary.has_value());
    EXPECT_EQ(dictionary->blocks[0].node.get<para::SimBlock>().bracket_matching, 0);
    const auto& entry = dictionary->blocks[1].node.get<para::SimBlock>();
    EXPECT_EQ(entry.bracket_matching, 0);
    EXPECT_EQ(entry.grammata[0].node.get<para::SimBlock>().bracket_matching, 0);
    auto division = import_tei_text("<TEI><text><body><div><head>h</head><p>x</p></div></body></text></TEI>");
    ASSERT_TRUE(division.has_value());
    EXPECT_EQ(division->blocks[0].node.get<para::SimBlock>().bracket_matching, 1);
}

}  // namespace
}  // namespace tolvo::vemra::test::tei_document_test
