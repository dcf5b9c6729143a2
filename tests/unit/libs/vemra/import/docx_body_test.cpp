// The body of Word packages as case tables: paragraph kinds from styles and
// numbering, the structuring into sections, lists, quotations, figures and
// captions, tables with merged cells, runs and their formatting, hyperlinks
// and bookmarks. Rows imitate the markup of the writer they are named for.
#include "libs/vemra/import/docx_cases.h"

namespace tolvo::vemra::test {
namespace {

const std::string kStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles " + std::string(kWordNamespaces) +
    "><w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:pPr>"
    "<w:outlineLvl w:val=\"0\"/></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:basedOn w:val=\"Heading1\"/><w:pPr>"
    "<w:outlineLvl w:val=\"+1\"/></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:STYLEID=\"Heading5\"><w:pPr><w:outlineLvl W:VAL=\"4\"/></w:pPr></w:style>"
    "<w:style w:styleId=\"Heading6\"><w:pPr><w:outlineLvl w:val=\"5\"/></w:pPr></w:style>"
    "<w:style w:styleId=\"Bad\"><w:pPr><w:outlineLvl w:val=\"300\"/></w:pPr></w:style>"
    "<w:style w:styleId=\"MyQuote\"><w:basedOn w:val=\"Quote\"/></w:style>"
    "<w:style w:styleId=\"LoopA\"><w:basedOn w:val=\"LoopB\"/></w:style>"
    "<w:style w:styleId=\"LoopB\"><w:basedOn w:val=\"LoopA\"/></w:style>"
    "<w:style w:type=\"paragraph\"><w:basedOn w:val=\"Heading2\"/></w:style>"
    "<w:outlineLvl w:val=\"2\"/><w:basedOn w:val=\"Title\"/>"
    "<w:Style w:styleId=\"Upper\"><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr></w:Style>"
    "</w:styles>";

const std::string kNumbering =
    "<w:numbering " + std::string(kWordNamespaces) +
    "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"lowerLetter\"/></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"3\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"3\"><w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"3\"/></w:num><w:abstractNumId w:val=\"0\"/>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
    "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"0\"><w:lvl w:ilvl=\"0\">"
    "<w:numFmt w:val=\"bullet\"/></w:lvl></w:lvlOverride></w:num></w:numbering>";

const std::string kRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
    "Target=\"https://example.org/a\" TargetMode=\"External\"/>"
    "<Relationship Id=\"rId6\" Type=\"hyperlink\" Target=\"https://example.org/b\" TargetMode=\"external\"/>"
    "</Relationships>";

Parts tables() {
    return {{"word/styles.xml", kStyles},
            {"word/numbering.xml", kNumbering},
            {"word/_rels/document.xml.rels", kRelationships}};
}

std::string item(std::string_view num_id, std::string_view level, std::string_view text) {
    return "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"" + std::string(level) +
           "\"/><w:numId w:val=\"" + std::string(num_id) + "\"/></w:numPr></w:pPr>" + run(text) + "</w:p>";
}

std::string cell(std::string_view props, std::string_view text) {
    return "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/>" + std::string(props) + "</w:tcPr>" + para(text) +
           "</w:tc>";
}

std::string table(std::string_view rows) {
    return "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/>"
           "</w:tblGrid>" +
           std::string(rows) + "</w:tbl>";
}

std::string header_row(std::string_view value, std::string_view cells) {
    return "<w:tr><w:trPr><w:tblHeader" + std::string(value) + "/></w:trPr>" + std::string(cells) + "</w:tr>";
}

std::string drawing(std::string_view id) {
    return "<w:r><w:drawing><wp:inline><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"" +
           std::string(id) + "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

class Body : public ::testing::TestWithParam<DocxCase> {};

TEST_P(Body, ImportsTheBody) { EXPECT_EQ(imported_docx_body(GetParam().package, tables()), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Kinds, Body,
    ::testing::Values(
        DocxCase{"WordHeadingsNest",
                 styled("Heading1", run("A")) + para("a") + styled("Heading2", run("B")) + para("b") +
                     styled("Heading1", run("C")) + para("c"),
                 "[# <\"A\"> P(\"a\") [## <\"B\"> P(\"b\")]] [# <\"C\"> P(\"c\")]"},
        DocxCase{"DeepLevelsShareTheLastSymbol", styled("Heading5", run("A")) + styled("Heading6", run("B")),
                 "[#### <\"A\"> [#### <\"B\">]]"},
        DocxCase{"OwnOutlineLevelOverStyle",
                 "<w:p><w:pPr><w:pStyle w:val=\"Quote\"/><w:outlineLvl w:val=\"9\"/></w:pPr>" + run("x") + "</w:p>",
                 "[#### <\"x\">]"},
        DocxCase{"UnreadableLevelLeavesTheStyle", styled("Bad", run("x")) +
                     "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:outlineLvl w:val=\"-1\"/></w:pPr>" + run("y") +
                     "</w:p>",
                 "P(\"x\") [# <\"y\">]"},
        DocxCase{"BookmarkBeforeHeadingNamesIt",
                 "<w:bookmarkStart w:id=\"0\" w:name=\"_Toc1 Intro\"/>" + styled("Heading1", run("Intro")) +
                     "<w:bookmarkStart w:id=\"1\" w:name=\"_GoBack\"/><w:bookmarkStart w:id=\"2\" w:name=\"Kept\"/>" +
                     para("x"),
                 "[##Toc1-Intro <\"Intro\"> P(<<Kept>>) P(\"x\")]"},
        DocxCase{"TitleBlockStyles",
                 styled("Title", run("T")) + styled("Subtitle", run("S")) + styled("Author", run("A")) +
                     styled("Abstract", run("Ab")) + styled("MyQuote", run("q1")) + styled("IntenseQuote", run("q2")) +
                     styled("SourceCode", run("x = 1")) + styled("SourceCode", run("y")) + styled("LoopA", run("z")),
                 "P({= \"T\"}) P({=_ \"S\"}) P({=: \"A\"}) [=\" P(\"Ab\")] [\" P(\"q1\") P(\"q2\")] V(x = 1) V(y) "
                 "P(\"z\")"},
        DocxCase{"StyleIdsCompareWithCase", styled("title", run("t")), "P(\"t\")"},
        DocxCase{"StyleWithoutIdIsTheEmptyId", styled("", run("e")) + styled("Upper", run("u")),
                 "[## <\"e\"> P(\"u\")]"},
        DocxCase{"EmptyAndSelfClosingParagraphs", "<w:p/><w:p></w:p><w:p><w:r><w:t/></w:r></w:p>" + para("x"), "P(\"x\")"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Lists, Body,
    ::testing::Values(
        DocxCase{"WordBulletsNest", item("1", "0", "a") + item("1", "1", "b") + item("1", "1", "c") + item("1", "0", "d"),
                 "[-- [- P(\"a\") [-- [- P(\"b\")] [- P(\"c\")]]] [- P(\"d\")]]"},
        DocxCase{"OrderedThenUnorderedAtOneLevel", item("2", "0", "a") + item("2", "0", "b") + item("1", "0", "c"),
                 "[.. [.-(1) P(\"a\")] [.-(2) P(\"b\")]] [-- [- P(\"c\")]]"},
        DocxCase{"LevelOverridesOfANumberAreIgnored", item("2", "0", "a") + item("9", "0", "b"),
                 "[.. [.-(1) P(\"a\")]] [-- [- P(\"b\")]]"},
        DocxCase{"LaterAbstractNumberingReplacesLevelByLevel", item("3", "0", "a") + item("3", "1", "b"),
                 "[-- [- P(\"a\") [.. [.-(1) P(\"b\")]]]]"},
        DocxCase{"NumberZeroIsNoList",
                 "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"0\"/>"
                 "</w:numPr></w:pPr>" +
                     run("h") + "</w:p>",
                 "[# <\"h\">]"},
        DocxCase{"ListClosesBeforeATable", item("1", "0", "a") + table("<w:tr>" + cell("", "x") + "</w:tr>"),
                 "[-- [- P(\"a\")]] [+ [+- [+: P(\"x\")]]]"},
        DocxCase{"QuotationBetweenItemsClosesTheList", item("1", "0", "a") + styled("Quote", run("q")) +
                                                            item("1", "0", "b"),
                 "[-- [- P(\"a\")]] [\" P(\"q\")] [-- [- P(\"b\")]]"}),
    case_name);

const Parts kPicture{{"word/media/image1.png", "PNG"}};

INSTANTIATE_TEST_SUITE_P(
    Tables, Body,
    ::testing::Values(
        DocxCase{"WordVerticalMergeOverThreeRows",
                 table("<w:tr>" + cell("<w:vMerge w:val=\"restart\"/>", "a") + cell("", "b") + "</w:tr><w:tr>" +
                       cell("<w:vMerge/>", "") + cell("", "c") + "</w:tr><w:tr>" +
                       cell("<w:vMerge w:val=\"continue\"/>", "") + cell("", "d") + "</w:tr>"),
                 "[+ [+- [+: P(@+_(3) \" \" \"a\")] [+: P(\"b\")]] [+- [+: P(\"c\")]] [+- [+: P(\"d\")]]]"},
        DocxCase{"GridSpanBeforeVerticalSpan",
                 table("<w:tr>" + cell("<w:gridSpan w:val=\"2\"/><w:vMerge w:val=\"restart\"/>", "a") + "</w:tr><w:tr>" +
                       cell("<w:gridSpan w:val=\"2\"/><w:vMerge/>", "") + "</w:tr>"),
                 "[+ [+- [+: P(@+>(2) @+_(2) \" \" \"a\")]] [+-]]"},
        DocxCase{"SpanBeforeANestedTable",
                 table("<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>" +
                       table("<w:tr>" + cell("", "in") + "</w:tr>") + "<w:p/></w:tc></w:tr>"),
                 "[+ [+- [+: P(@+>(2)) [+ [+- [+: P(\"in\")]]]]]]"},
        DocxCase{"HeaderRowFlag",
                 table(header_row("", cell("", "h")) + header_row(" w:val=\"true\"", cell("", "t")) +
                       header_row(" w:val=\"0\"", cell("", "z")) + header_row(" w:val=\"false\"", cell("", "f")) +
                       "<w:tr>" + cell("", "r") + "</w:tr>"),
                 "[+ [+= [+: P(\"h\")]] [+= [+: P(\"t\")]] [+- [+: P(\"z\")]] [+- [+: P(\"f\")]] [+- [+: P(\"r\")]]]"},
        DocxCase{"HeaderRowOffIsOff", table(header_row(" w:val=\"off\"", cell("", "o"))), "[+ [+- [+: P(\"o\")]]]"},
        DocxCase{"CaptionAfterATableIsItsHypograph",
                 table("<w:tr>" + cell("", "x") + "</w:tr>") + styled("Caption", run("Table 1")),
                 "[+ [+- [+: P(\"x\")]] _<\"Table 1\">]"},
        DocxCase{"PandocCaptionBeforeATableIsItsLemma",
                 styled("TableCaption", run("Table 1")) + table("<w:tr>" + cell("", "x") + "</w:tr>"),
                 "[+ <\"Table 1\"> [+- [+: P(\"x\")]]]"},
        DocxCase{"SelfClosingTableHoldsNothing", "<w:tbl/>" + para("a") + table("<w:tr>" + cell("", "x") + "</w:tr>"),
                 "P(\"a\") [+ [+- [+: P(\"x\")]]]"},
        DocxCase{"CaptionAloneStaysAParagraph", para("a") + styled("Caption", run("c")) + para("b"),
                 "P(\"a\") P(\"c\") P(\"b\")"}),
    case_name);

class Pictures : public ::testing::TestWithParam<DocxCase> {};

TEST_P(Pictures, PlacesPictures) {
    Parts parts{{"word/_rels/document.xml.rels",
                 "<Relationships><Relationship Id=\"rId7\" Target=\"media/image1.png\"/>"
                 "<Relationship Id=\"rId8\" Target=\"/word/media/image1.png\"/>"
                 "<Relationship Id=\"rId9\" Target=\"https://example.org/i.png\" TargetMode=\"External\"/>"
                 "<Relationship Id=\"rId10\" Target=\"media\\..\\image1.png\"/>"
                 "<Relationship Id=\"rId11\" Target=\"media/missing.png\"/>"
                 "<Relationship Id=\"rId12\" Target=\"media/..\"/></Relationships>"},
                {"word/media/image1.png", "PNG"},
                {"word/media\\..\\image1.png", "PNG2"},
                {"word/media/..", "dots"}};
    EXPECT_EQ(imported_docx_body(GetParam().package, parts), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Figures, Pictures,
    ::testing::Values(
        DocxCase{"WordImageThenCaption", "<w:p>" + drawing("rId7") + "</w:p>" + styled("Caption", run("Figure 1")),
                 "[< M(media/image1.png) P(\"Figure 1\")]"},
        DocxCase{"ImageThenEmptyCaption", "<w:p>" + drawing("rId7") + "</w:p>" + styled("Caption", ""),
                 "[< M(media/image1.png)]"},
        DocxCase{"ImageThenParagraph", "<w:p>" + drawing("rId7") + "</w:p>" + para("x"), "M(media/image1.png) P(\"x\")"},
        DocxCase{"LibreOfficeVmlImageInText",
                 "<w:p>" + run("see ") +
                     "<w:r><w:pict><v:shape><v:imagedata r:id=\"rId8\" o:title=\"\"/></v:shape></w:pict></w:r></w:p>",
                 "P(\"see\") M(media/image1.png)"},
        DocxCase{"ExternalMissingAndDotNamesGiveNothing",
                 "<w:p>" + run("x") + drawing("rId9") + drawing("rId11") + drawing("rId12") + drawing("rId404") + "</w:p>",
                 "P(\"x\")"},
        DocxCase{"BackslashesNeverMakeAPath", "<w:p>" + run("x") + drawing("rId10") + "</w:p>",
                 "P(\"x\") M(media/image1.png)"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Runs, Body,
    ::testing::Values(
        DocxCase{"WordBoldRunsMerge",
                 "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t></w:r><w:r><w:rPr><w:b/><w:bCs/></w:rPr><w:t>b</w:t>"
                 "</w:r><w:r><w:rPr><w:b/><w:i/></w:rPr><w:t>c</w:t></w:r></w:p>",
                 "P({* \"ab\"} {*/ \"c\"})"},
        DocxCase{"OffValuesTurnFormattingOff",
                 "<w:p><w:r><w:rPr><w:b w:val=\"off\"/></w:rPr><w:t>a</w:t></w:r><w:r><w:rPr><w:b w:val=\"0\"/>"
                 "<w:i w:val=\"off\"/></w:rPr><w:t>b</w:t></w:r><w:r><w:rPr><w:b w:val=\"false\"/></w:rPr>"
                 "<w:t>c</w:t></w:r><w:r><w:rPr><w:i w:val=\"on\"/></w:rPr><w:t>d</w:t></w:r></w:p>",
                 "P(\"abc\" {/ \"d\"})"},
        DocxCase{"LaterPropertiesOverride",
                 "<w:p><w:r><w:rPr><w:b/><w:b w:val=\"0\"/><w:rStyle w:val=\"Emphasis\"/></w:rPr><w:t>a</w:t></w:r></w:p>",
                 "P({/ \"a\"})"},
        DocxCase{"PandocVerbatimCharNeverMerges",
                 "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t></w:r><w:r><w:rPr><w:rStyle w:val=\"VerbatimChar\"/>"
                 "<w:b/></w:rPr><w:t>x</w:t></w:r><w:r><w:rPr><w:rStyle w:val=\"VerbatimChar\"/></w:rPr><w:t>y</w:t>"
                 "</w:r><w:r><w:rPr><w:b/></w:rPr><w:t>b</w:t></w:r></w:p>",
                 "P({* \"a\"} `x` `y` {* \"b\"})"},
        DocxCase{"TabsBreaksAndSymbols",
                 "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:br w:type=\"page\"/>"
                 "<w:sym w:font=\"Wingdings\" w:char=\"F020\"/><w:sym w:char=\"D800\"/><w:sym w:char=\"110000\"/>"
                 "<w:sym w:char=\"+41\"/></w:r></w:p>",
                 "P(\"a b c\xEF\x80\xA0" "A\")"},
        DocxCase{"NonBreakingHyphenShowsSoftHyphenDoesNot",
                 "<w:p><w:r><w:t>e</w:t><w:noBreakHyphen/><w:t>mail in</w:t><w:softHyphen/><w:t>box</w:t></w:r></w:p>",
                 "P(\"e\xE2\x80\x91mail inbox\")"},
        DocxCase{"EntitiesDecodedAndSpacesKept", "<w:p>" + run("a &amp; b ") + run("&#x3b1;") + "</w:p>",
                 "P(\"a & b \xCE\xB1\")"},
        DocxCase{"TrackedChangesKeepInsertions",
                 "<w:p><w:ins w:id=\"1\"><w:r><w:t>in</w:t></w:r></w:ins><w:del w:id=\"2\"><w:r><w:delText>out"
                 "</w:delText></w:r></w:del><w:r><w:delText>gone</w:delText><w:t>!</w:t></w:r>"
                 "<w:moveFrom><w:r><w:t>moved</w:t></w:r></w:moveFrom></w:p>"
                 "<w:del><w:p><w:r><w:t>x</w:t></w:r></w:p></w:del>",
                 "P(\"in!\")"},
        DocxCase{"ContentControlsAreTransparent",
                 "<w:sdt><w:sdtPr><w:alias w:val=\"hidden\"/><w:t>no</w:t></w:sdtPr><w:sdtContent>" + para("kept") +
                     "</w:sdtContent></w:sdt><w:p><mc:AlternateContent><mc:Choice><w:r><w:t>alt</w:t></w:r>"
                     "</mc:Choice></mc:AlternateContent>" +
                     run("y") + "</w:p>",
                 "P(\"kept\") P(\"y\")"},
        DocxCase{"PropertiesAfterARunAreNotRead",
                 "<w:p>" + run("x") + "<w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr></w:p>", "P(\"x\")"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Links, Body,
    ::testing::Values(
        DocxCase{"WordExternalLinkShowingItsUrl",
                 "<w:p><w:hyperlink r:id=\"rId5\" w:history=\"1\">" + run("https://example.org/a") + "</w:hyperlink></w:p>",
                 "P({>< \"https://example.org/a\"})"},
        DocxCase{"WordExternalLinkWithText", "<w:p><w:hyperlink r:id=\"rId5\">" + run(" the site ") + "</w:hyperlink></w:p>",
                 "P(\"the site\" \" (\" {>< \"https://example.org/a\"} \")\")"},
        DocxCase{"LowerCaseTargetModeIsInternal", "<w:p><w:hyperlink r:id=\"rId6\">" + run("b") + "</w:hyperlink></w:p>",
                 "P(\"b\")"},
        DocxCase{"InternalLinkToABookmark",
                 "<w:p><w:hyperlink w:anchor=\"_Ref 12\">" + run("see above") + "</w:hyperlink><w:hyperlink "
                 "w:anchor=\"Ref-12\">" + run("Ref-12") + "</w:hyperlink></w:p>",
                 "P(\"see above\" @>(Ref-12) @>(Ref-12))"},
        DocxCase{"SelfClosingLinkAndMissingRelationship",
                 "<w:p><w:hyperlink r:id=\"rId5\"/><w:hyperlink r:id=\"rId99\">" + run("z") + "</w:hyperlink></w:p>",
                 "P({>< \"https://example.org/a\"} \"z\")"}),
    case_name);

class BodyErrors : public ::testing::TestWithParam<DocxCase> {};

TEST_P(BodyErrors, Fails) { EXPECT_EQ(imported_docx_body(GetParam().package), GetParam().expected); }

std::string nested(std::string_view open, std::string_view close, int depth, std::string_view inside) {
    std::string out;
    for (int i = 0; i < depth; ++i) out += open;
    out += inside;
    for (int i = 0; i < depth; ++i) out += close;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, BodyErrors,
    ::testing::Values(
        DocxCase{"UnterminatedRun", "<w:p><w:r><w:t>x</w:t>",
                 "error: missing or unreadable resource: docx import: unterminated <w:r>"},
        DocxCase{"UnterminatedDeletion", "<w:p><w:del><w:del/><w:del>x</w:del>",
                 "error: missing or unreadable resource: docx import: unterminated <w:del>"},
        DocxCase{"UnterminatedTable", "<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr>",
                 "error: missing or unreadable resource: docx import: unterminated <w:tbl>"},
        DocxCase{"UnterminatedCell", "<w:tbl><w:tr><w:tc><w:p/>",
                 "error: missing or unreadable resource: docx import: unterminated <w:tc>"},
        DocxCase{"UnterminatedHyperlink", "<w:p><w:hyperlink><w:r><w:t>x</w:t></w:r></w:p>",
                 "error: missing or unreadable resource: docx import: unterminated <w:hyperlink>"},
        DocxCase{"DeeplyNestedTables",
                 nested("<w:tbl><w:tr><w:tc>", "</w:tc></w:tr></w:tbl>", 80, "<w:p/>"),
                 "error: missing or unreadable resource: docx import: nesting deeper than 64 levels"},
        DocxCase{"DeeplyNestedLinks", "<w:p>" + nested("<w:hyperlink>", "</w:hyperlink>", 80, run("x")) + "</w:p>",
                 "error: missing or unreadable resource: docx import: nesting deeper than 64 levels"}),
    case_name);

TEST(BodyNesting, ModerateTableNestingImports) {
    const std::string shown = imported_docx_body(nested("<w:tbl><w:tr><w:tc>", "</w:tc></w:tr></w:tbl>", 10, para("x")));
    EXPECT_TRUE(shown.starts_with("[+ [+- [+: [+ ")) << shown;
    EXPECT_NE(shown.find("P(\"x\")"), std::string::npos) << shown;
}

}  // namespace
}  // namespace tolvo::vemra::test
