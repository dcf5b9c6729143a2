// Fields of Word packages as case tables: links, cross-references and
// index entries, the citations of Zotero, Mendeley and EndNote with the
// bibliography entries they carry, Word's own citations and sources,
// bibliographies that show nothing, and fields held in other fields. Rows
// imitate the field markup of the writer they are named for.
#include "libs/vemra/import/docx_cases.h"

namespace tolvo::vemra::test {
namespace {

std::string field_char(std::string_view type) {
    return "<w:r><w:fldChar w:fldCharType=\"" + std::string(type) + "\"/></w:r>";
}

std::string instr(std::string_view text) {
    return "<w:r><w:instrText xml:space=\"preserve\">" + std::string(text) + "</w:instrText></w:r>";
}

// Word's complex field: begin, the instruction, separate, the shown runs, end.
std::string word_field(std::string_view instruction, std::string_view shown) {
    return field_char("begin") + instr(instruction) + field_char("separate") + std::string(shown) + field_char("end");
}

// LibreOffice's: the instruction cut over several runs, the characters
// written with their own end tags.
std::string libreoffice_field(const std::vector<std::string_view>& pieces, std::string_view shown) {
    std::string out = "<w:r><w:fldChar w:fldCharType=\"begin\"></w:fldChar></w:r>";
    for (std::string_view piece : pieces) out += instr(piece);
    return out + "<w:r><w:fldChar w:fldCharType=\"separate\"></w:fldChar></w:r>" + std::string(shown) +
           "<w:r><w:fldChar w:fldCharType=\"end\"></w:fldChar></w:r>";
}

// Pandoc's simple field.
std::string pandoc_field(std::string_view instruction, std::string_view shown) {
    return "<w:fldSimple w:instr=\"" + std::string(instruction) + "\">" + std::string(shown) + "</w:fldSimple>";
}

// A Mendeley citation over the JSON, showing "(shown)".
std::string csl_field(std::string_view json) {
    std::string escaped;
    for (char c : json) escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
    return word_field("ADDIN CSL_CITATION " + escaped, run("(shown)"));
}

std::string in_paragraph(std::string_view content) { return "<w:p>" + std::string(content) + "</w:p>"; }

const std::string kZoteroJson =
    "{&quot;citationID&quot;:&quot;a1b2&quot;,&quot;properties&quot;:{&quot;formattedCitation&quot;:&quot;(Doe "
    "2020)&quot;,&quot;plainCitation&quot;:&quot;(Doe 2020)&quot;,&quot;noteIndex&quot;:0},&quot;citationItems"
    "&quot;:[{&quot;id&quot;:123,&quot;uris&quot;:[&quot;http://zotero.org/users/1/items/ABCD&quot;],&quot;"
    "itemData&quot;:{&quot;id&quot;:123,&quot;type&quot;:&quot;article-journal&quot;,&quot;title&quot;:&quot;On "
    "X&quot;,&quot;container-title&quot;:&quot;J. Y&quot;,&quot;volume&quot;:3,&quot;issue&quot;:&quot;2&quot;,"
    "&quot;page&quot;:&quot;1-10&quot;,&quot;DOI&quot;:&quot;10.1/x&quot;,&quot;author&quot;:[{&quot;family"
    "&quot;:&quot;Doe&quot;,&quot;given&quot;:&quot;Jane&quot;},{&quot;literal&quot;:&quot;ACME Lab&quot;},{}],"
    "&quot;issued&quot;:{&quot;date-parts&quot;:[[&quot;2020&quot;,5]]}}}],&quot;schema&quot;:&quot;https://github"
    ".com/citation-style-language/schema/raw/master/csl-citation.json&quot;}";

const std::string kZoteroEntry =
    "[&%article <\"123\"> [: <\"author\"> P(\"Doe, Jane and ACME Lab\")] [: <\"title\"> P(\"On X\")] [: "
    "<\"journal\"> P(\"J. Y\")] [: <\"volume\"> P(\"3\")] [: <\"number\"> P(\"2\")] [: <\"pages\"> P(\"1-10\")] [: "
    "<\"doi\"> P(\"10.1/x\")] [: <\"year\"> P(\"2020\")]]";

const std::string kMendeleyJson =
    "{&quot;citationItems&quot;:[{&quot;id&quot;:&quot;ITEM-1&quot;,&quot;itemData&quot;:{&quot;type&quot;:&quot;"
    "chapter&quot;,&quot;id&quot;:&quot;ITEM-1&quot;,&quot;title&quot;:&quot;Ch&quot;,&quot;container-title&quot;"
    ":&quot;Book B&quot;,&quot;editor&quot;:[{&quot;family&quot;:&quot;Ed&quot;}],&quot;issued&quot;:{&quot;"
    "date-parts&quot;:[[2019]]}},&quot;uris&quot;:[&quot;http://www.mendeley.com/documents/?uuid=1&quot;]},{&quot;"
    "id&quot;:&quot;ITEM-2&quot;,&quot;itemData&quot;:{&quot;type&quot;:&quot;paper-conference&quot;,&quot;"
    "citation-key&quot;:&quot;Roe:2018&quot;,&quot;container-title&quot;:&quot;Proc&quot;}}],&quot;mendeley&quot;:"
    "{&quot;formattedCitation&quot;:&quot;(Ed 2019; Roe 2018)&quot;},&quot;properties&quot;:{&quot;noteIndex&quot;"
    ":0},&quot;schema&quot;:&quot;https://github.com/citation-style-language/schema/raw/master/csl-citation.json&quot;}";

const std::string kEndNoteXml =
    "&lt;EndNote&gt;&lt;Cite&gt;&lt;Author&gt;Smith&lt;/Author&gt;&lt;Year&gt;2018&lt;/Year&gt;&lt;RecNum&gt;12"
    "&lt;/RecNum&gt;&lt;DisplayText&gt;(Smith, 2018)&lt;/DisplayText&gt;&lt;record&gt;&lt;rec-number&gt;12&lt;"
    "/rec-number&gt;&lt;ref-type name=\"Book Section\"&gt;5&lt;/ref-type&gt;&lt;contributors&gt;&lt;authors&gt;&lt;"
    "author&gt;Smith,   John&lt;/author&gt;&lt;author&gt;Lee, K.&lt;/author&gt;&lt;/authors&gt;&lt;/contributors"
    "&gt;&lt;titles&gt;&lt;title&gt;A study&lt;/title&gt;&lt;secondary-title&gt;Nature&lt;/secondary-title&gt;&lt;"
    "/titles&gt;&lt;pages&gt;1-2&lt;/pages&gt;&lt;dates&gt;&lt;year&gt;2018&lt;/year&gt;&lt;/dates&gt;&lt;/record"
    "&gt;&lt;/Cite&gt;&lt;Cite&gt;&lt;record&gt;&lt;rec-number&gt;7&lt;/rec-number&gt;&lt;/record&gt;&lt;/Cite&gt;"
    "&lt;/EndNote&gt;";

const std::string kEndNoteEntries =
    "[&%incollection <\"Smith2018\"> [: <\"author\"> P(\"Smith, John and Lee, K.\")] [: <\"title\"> P(\"A study\")] "
    "[: <\"year\"> P(\"2018\")] [: <\"journal\"> P(\"Nature\")] [: <\"pages\"> P(\"1-2\")]] [&%misc <\"7\">]";

class Fields : public ::testing::TestWithParam<DocxCase> {};

TEST_P(Fields, ConvertsTheField) { EXPECT_EQ(imported_docx_body(GetParam().package), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Links, Fields,
    ::testing::Values(
        DocxCase{"WordHyperlinkFieldWithText",
                 in_paragraph(run("Go ") +
                              word_field(" HYPERLINK \"https://x.org/\" \\o \"tip\" ",
                                         "<w:r><w:rPr><w:rStyle w:val=\"Hyperlink\"/></w:rPr><w:t>here</w:t></w:r>")),
                 "P(\"Go \" \"here\" \" (\" {>< \"https://x.org/\"} \")\")"},
        DocxCase{"WordHyperlinkFieldShowingItsTarget",
                 in_paragraph(word_field("HYPERLINK \"https://x.org/\"", run(" https://x.org/ "))),
                 "P({>< \"https://x.org/\"})"},
        DocxCase{"SwitchBeforeTheQuotedTarget", in_paragraph(word_field("HYPERLINK \\l \"sec\"", "")),
                 "P({>< \"sec\"})"},
        DocxCase{"UnquotedTargetIsTheSecondWord", in_paragraph(pandoc_field("HYPERLINK https://y.org/", run("y"))),
                 "P(\"y\" \" (\" {>< \"https://y.org/\"} \")\")"},
        DocxCase{"WordRefFieldKeepsItsResult",
                 in_paragraph(run("see ") + word_field(" REF _Ref123 \\h ", run("Table 1")) + run(".")),
                 "P(\"see \" \"Table 1.\")"},
        DocxCase{"LowerCaseWordIsNoCitation", in_paragraph(word_field("citation Doe20", run("(Doe)"))),
                 "P(\"(Doe)\")"},
        DocxCase{"FieldWithoutSeparator",
                 in_paragraph(run("a") + field_char("begin") + instr(" PAGE ") + field_char("end") + run("b")),
                 "P(\"ab\")"},
        DocxCase{"LibreOfficeIndexEntry",
                 in_paragraph(run("term") + libreoffice_field({" XE \"Alpha", ":beta\" "}, run("shown"))),
                 "P(\"term\" @%%(Alpha:beta))"},
        DocxCase{"IndexEntryWithoutTerm", in_paragraph(run("x") + word_field("XE", run("dropped"))), "P(\"x\")"},
        // what a field shows stays in the paragraph that shows it
        DocxCase{"FieldAcrossParagraphs",
                 in_paragraph(run("before ") + field_char("begin") + instr("HYPERLINK \"https://z.org/\"") +
                              field_char("separate") + run("first")) +
                     in_paragraph(run(" second") + field_char("end") + run(" after")),
                 "P(\"before \" \"first\") P(\"second\" \" (\" {>< \"https://z.org/\"} \") after\")"},
        DocxCase{"TableOfContentsKeepsItsParagraphs",
                 in_paragraph(field_char("begin") + instr(" TOC \\o \"1-3\" \\h ") + field_char("separate") +
                              run("FIGURES") + "<w:r><w:tab/></w:r>" + word_field(" PAGEREF _Toc1 \\h ", run("iv"))) +
                     in_paragraph(run("TABLES") + "<w:r><w:tab/></w:r>" + word_field(" PAGEREF _Toc2 \\h ", run("v"))) +
                     in_paragraph(field_char("end")) + in_paragraph(run("body")),
                 "P(\"FIGURES \" \"iv\") P(\"TABLES \" \"v\") P(\"body\")"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Citations, Fields,
    ::testing::Values(
        DocxCase{"ZoteroCitation",
                 in_paragraph(run("As shown ") +
                              libreoffice_field({" ADDIN ZOTERO_ITEM CSL_CITATION ", kZoteroJson}, run("(Doe 2020)")) +
                              run(".")),
                 "P(\"As shown \" {~ @>[(123) \"(Doe 2020)\"} \".\") E:refmira[" + kZoteroEntry + "]"},
        DocxCase{"ZoteroCitedThreeTimes",
                 in_paragraph(word_field("ADDIN ZOTERO_ITEM CSL_CITATION " + kZoteroJson, "") +
                              word_field("ADDIN ZOTERO_ITEM CSL_CITATION " + kZoteroJson, "") +
                              word_field("ADDIN ZOTERO_ITEM CSL_CITATION " + kZoteroJson, "")),
                 "P(@>[(123) @>[(123) @>[(123)) E:refmira[" + kZoteroEntry + "]"},
        DocxCase{"ZoteroJsonThatDoesNotParse",
                 in_paragraph(word_field("ADDIN ZOTERO_ITEM CSL_CITATION {&quot;citationItems&quot;:[} x",
                                         run(" (Doe 2020) "))),
                 "P(\"(Doe 2020)\")"},
        DocxCase{"MendeleyCitationOfTwoItems",
                 in_paragraph(word_field("ADDIN CSL_CITATION " + kMendeleyJson, run("(Ed 2019; Roe 2018)"))),
                 "P({~ @>[(ITEM-1) @>[(Roe-2018) \"(Ed 2019; Roe 2018)\"}) E:refmira[[&%incollection <\"ITEM-1\"> "
                 "[: <\"editor\"> P(\"Ed\")] [: <\"title\"> P(\"Ch\")] [: <\"booktitle\"> P(\"Book B\")] [: "
                 "<\"year\"> P(\"2019\")]] [&%inproceedings <\"Roe-2018\"> [: <\"journal\"> P(\"Proc\")]]]"},
        DocxCase{"EndNoteCitationOfTwoRecords",
                 in_paragraph(word_field(" ADDIN EN.CITE " + kEndNoteXml, run("(Smith, 2018)"))),
                 "P({~ @>[(Smith2018) @>[(7) \"(Smith, 2018)\"}) E:refmira[" + kEndNoteEntries + "]"},
        DocxCase{"KeyCitedByCslThenEndNoteKeepsTheCslEntry",
                 in_paragraph(word_field("ADDIN CSL_CITATION {&quot;citationItems&quot;:[{&quot;id&quot;:&quot;"
                                         "Smith2018&quot;,&quot;itemData&quot;:{&quot;type&quot;:&quot;book&quot;}}]}",
                                         "") +
                              word_field("ADDIN EN.CITE " + kEndNoteXml, "")),
                 "P(@>[(Smith2018) @>[(Smith2018) @>[(7)) E:refmira[[&%book <\"Smith2018\">] [&%misc <\"7\">]]"},
        // Mendeley numbers the items of each field from ITEM-1 again: a key taken by another work
        // gives way to the work's URI, its DOI, or its title and year
        DocxCase{"MendeleyItemIdsRepeatAcrossFields",
                 in_paragraph(csl_field(R"({"citationItems":[{"id":"ITEM-1","uris":["u:a"],"itemData":{"type":"book","title":"A"}}]})") +
                              csl_field(R"({"citationItems":[{"id":"ITEM-1","uris":["u:b"],"itemData":{"type":"book","title":"B"}},)"
                                        R"({"id":"ITEM-2","itemData":{"type":"book","DOI":"10.1/c","title":"C"}}]})") +
                              csl_field(R"({"citationItems":[{"id":"ITEM-1","itemData":{"type":"book","DOI":"10.1/d"}},)"
                                        R"({"id":"ITEM-2","itemData":{"type":"book","title":"E","issued":{"date-parts":[[2001]]}}},)"
                                        R"({"id":"ITEM-1","uris":["u:a"],"itemData":{"type":"book","title":"A"}}]})")),
                 "P({~ @>[(ITEM-1) \"(shown)\"} {~ @>[(u-b) @>[(ITEM-2) \"(shown)\"} {~ @>[(10-1-d) @>[(E-2001) "
                 "@>[(ITEM-1) \"(shown)\"}) E:refmira[[&%book <\"ITEM-1\"> [: <\"title\"> P(\"A\")]] [&%book <\"u-b\"> "
                 "[: <\"title\"> P(\"B\")]] [&%book <\"ITEM-2\"> [: <\"title\"> P(\"C\")] [: <\"doi\"> P(\"10.1/c\")]] "
                 "[&%book <\"10-1-d\"> [: <\"doi\"> P(\"10.1/d\")]] [&%book <\"E-2001\"> [: <\"title\"> P(\"E\")] [: "
                 "<\"year\"> P(\"2001\")]]]"},
        DocxCase{"EmptyCitationKeySkipsTheItem",
                 in_paragraph(csl_field(R"({"citationItems":[{"id":"a","itemData":{"citation-key":"","type":"book"}}]})")),
                 "P(\"(shown)\")"},
        DocxCase{"ItemWithoutItemDataHasNoEntry",
                 in_paragraph(csl_field(R"({"citationItems":[{"id":"http://zotero.org/users/1/items/AB"}]})")),
                 "P({~ @>[(http-zotero-org-users-1-items-AB) \"(shown)\"})"},
        DocxCase{"ItemDataIdWhenTheItemHasNone",
                 in_paragraph(csl_field(R"({"citationItems":[{"itemData":{"id":42,"author":[{"family":"F","literal":"L"},)"
                                        R"({"literal":"Lit"}],"issued":{"raw":"2020"}}}]})")),
                 "P({~ @>[(42) \"(shown)\"}) E:refmira[[&%misc <\"42\"> [: <\"author\"> P(\"F and Lit\")]]]"},
        DocxCase{"EmptyDatePartsGiveNoYear",
                 in_paragraph(csl_field(R"({"citationItems":[{"id":"k","itemData":{"type":"webpage","URL":"u",)"
                                        R"("issued":{"date-parts":[[]]}}}]})")),
                 "P({~ @>[(k) \"(shown)\"}) E:refmira[[&%online <\"k\"> [: <\"url\"> P(\"u\")]]]"},
        DocxCase{"TrailingTextAfterTheJson", in_paragraph(csl_field(R"({"citationItems":[{"id":"k"}]} more)")),
                 "P(\"(shown)\")"},
        DocxCase{"OtherAddInKeepsItsText", in_paragraph(word_field("ADDIN PapersCitation x", run(" (P) "))),
                 "P(\"(P)\")"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Bibliographies, Fields,
    ::testing::Values(
        DocxCase{"ZoteroBibliographyShowsNothing",
                 in_paragraph(run("x")) + in_paragraph(field_char("begin") + instr(" ADDIN ZOTERO_BIBL {} CSL_BIBLIOGRAPHY") +
                                                       field_char("separate") + run("Doe, J. (2020).")) +
                     in_paragraph(run("Roe, R.") + field_char("end")) + in_paragraph(run("after")),
                 "P(\"x\") P(\"after\")"},
        DocxCase{"MendeleyBibliographyShowsNothing",
                 in_paragraph(word_field("ADDIN Mendeley Bibliography CSL_BIBLIOGRAPHY",
                                         run("Ed (2019)") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>")),
                 ""},
        DocxCase{"BibliographyInstructionsAfterSpaces",
                 in_paragraph(word_field("   BIBLIOGRAPHY ", run("gone")) + word_field("ADDIN EN.REFLIST ", run("gone")) +
                              run("kept")),
                 "P(\"kept\")"}),
    case_name);

// Fields inside fields: Word writes them for cross-references in a
// citation's display and for the entries of a bibliography.
INSTANTIATE_TEST_SUITE_P(
    Nested, Fields,
    ::testing::Values(
        DocxCase{"CitationWhoseResultHoldsAField",
                 in_paragraph(word_field("ADDIN ZOTERO_ITEM CSL_CITATION " + kZoteroJson,
                                         run("(Doe ") + word_field(" HYPERLINK \"https://d.org/\" ", run("2020")) +
                                             run(")"))),
                 "P({~ @>[(123) \"(Doe \" \"2020\" \" (\" {>< \"https://d.org/\"} \"))\"}) E:refmira[" +
                     kZoteroEntry + "]"},
        DocxCase{"InnerEndInsideABibliographyDoesNotEndIt",
                 in_paragraph(field_char("begin") + instr("BIBLIOGRAPHY") + field_char("separate") + run("Doe ") +
                              word_field("HYPERLINK \"https://d.org/\"", run("link")) + run("rest of entry")) +
                     in_paragraph(run("more entries") + field_char("end")) + in_paragraph(run("body")),
                 "P(\"body\")"},
        DocxCase{"FieldInAnInstructionShowsNothing",
                 in_paragraph(field_char("begin") + instr("IF ") + word_field("MERGEFIELD x", run("inner")) +
                              instr(" = 1 \"yes\"") + field_char("separate") + run("yes") + field_char("end")),
                 "P(\"yes\")"},
        DocxCase{"UnclosedFieldShowsItsResultInItsParagraph",
                 in_paragraph(run("a") + field_char("begin") + instr("REF x") + field_char("separate") + run("b")),
                 "P(\"a\" \"b\")"}),
    case_name);

const std::string kSources =
    "<?xml version=\"1.0\"?><b:Sources SelectedStyle=\"\\APASixthEditionOfficeOnline.xsl\" "
    "xmlns:b=\"http://schemas.openxmlformats.org/officeDocument/2006/bibliography\"><b:Source><b:Tag>Doe20</b:Tag>"
    "<b:SourceType>JournalArticle</b:SourceType><b:Guid>{1}</b:Guid><b:Author><b:Author><b:NameList><b:Person>"
    "<b:Last>Doe</b:Last><b:First>Jane</b:First><b:Middle>Q</b:Middle></b:Person><b:Person><b:First>Al</b:First>"
    "<b:Middle>B</b:Middle></b:Person></b:NameList></b:Author><b:Editor><b:NameList><b:Person><b:Last>Ed</b:Last>"
    "</b:Person></b:NameList></b:Editor><b:Translator><b:NameList><b:Person><b:Last>Tr</b:Last></b:Person>"
    "</b:NameList></b:Translator><b:Title>Not the title</b:Title></b:Author><b:Title> On X </b:Title>"
    "<b:JournalName>J</b:JournalName><b:Year>2020</b:Year><b:Pages/></b:Source><b:Source><b:Tag> </b:Tag>"
    "<b:Title>dropped</b:Title></b:Source><b:Source><b:Tag>Acme</b:Tag><b:SourceType>Film</b:SourceType>"
    "<b:Author><b:Author><b:Corporate>ACME</b:Corporate><b:Corporate/></b:Author></b:Author></b:Source></b:Sources>";

const std::string kLaterSources =
    "<b:Sources xmlns:b=\"b\"><b:Source><b:Tag>Roe19</b:Tag><b:SourceType>Book</b:SourceType><b:City>Oslo"
    "</b:City></b:Source></b:Sources>";

class WordSources : public ::testing::TestWithParam<DocxCase> {};

TEST_P(WordSources, ReadsTheSources) {
    Parts parts{{"customXml/item2.xml", kSources},
                {"customXml/item10.xml", kLaterSources},
                {"customXml/itemProps1.xml", kLaterSources},
                {"customXml/item3.xml", "<b:Other>no sources</b:Other>"},
                {"customXml/item4.xml", "<x:Sources><x:Source><x:Tag>X</x:Tag></x:Source></x:Sources><!-- b:Sources -->"}};
    EXPECT_EQ(imported_docx_body(GetParam().package, parts), GetParam().expected);
}

const std::string kWordEntries =
    "[&%book <\"Roe19\"> [: <\"location\"> P(\"Oslo\")]] [&%article <\"Doe20\"> [: <\"author\"> P(\"Doe, Jane Q and "
    "Al B\")] [: <\"editor\"> P(\"Ed\")] [: <\"title\"> P(\"On X\")] [: <\"journal\"> P(\"J\")] [: <\"year\"> "
    "P(\"2020\")]] [&%misc <\"Acme\"> [: <\"author\"> P(\"ACME\")]]";

INSTANTIATE_TEST_SUITE_P(
    Word, WordSources,
    ::testing::Values(
        DocxCase{"WordCitationInAContentControl",
                 "<w:sdt><w:sdtPr><w:id w:val=\"1\"/><w:citation/></w:sdtPr><w:sdtContent>" +
                     in_paragraph(word_field(" CITATION Doe20 \\l 1033 ", run("(Doe, 2020)"))) + "</w:sdtContent></w:sdt>",
                 "P({~ @>[(Doe20) \"(Doe, 2020)\"}) E:refmira[" + kWordEntries + "]"},
        DocxCase{"WordCitationWithQuotedKeyAndNoDisplay", in_paragraph(word_field("CITATION \"Doe20\"", "")),
                 "P(@>[(Doe20)) E:refmira[" + kWordEntries + "]"},
        DocxCase{"WordBibliographyInAContentControl",
                 "<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val=\"Bibliographies\"/></w:docPartObj></w:sdtPr>"
                 "<w:sdtContent>" +
                     in_paragraph(word_field(" BIBLIOGRAPHY ", run("Doe, J. (2020). On X."))) +
                     "</w:sdtContent></w:sdt>",
                 "E:refmira[" + kWordEntries + "]"},
        DocxCase{"CitedKeyEqualToASourceTag",
                 in_paragraph(word_field("ADDIN CSL_CITATION {&quot;citationItems&quot;:[{&quot;id&quot;:&quot;"
                                         "Doe20&quot;,&quot;itemData&quot;:{&quot;type&quot;:&quot;book&quot;}}]}",
                                         "")),
                 "P(@>[(Doe20)) E:refmira[" + kWordEntries + "]"}),
    case_name);

TEST(WordSources, UnterminatedPersonFailsTheImport) {
    Parts parts{{"customXml/item1.xml", "<b:Sources><b:Source><b:Tag>t</b:Tag><b:Person><b:Last>x</b:Last>"}};
    EXPECT_EQ(imported_docx_body(in_paragraph(run("x")), parts),
              "error: missing or unreadable resource: docx import: unterminated <b:Person>");
}

}  // namespace
}  // namespace tolvo::vemra::test
