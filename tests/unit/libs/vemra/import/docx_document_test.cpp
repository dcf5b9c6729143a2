// Whole Word packages: opening the archive and its bounds, the front matter
// from the core properties, footnotes, endnotes and comments, the pictures
// returned beside the document, and the order of the document's parts.
#include "libs/vemra/import/docx_cases.h"

#include "formats/zip/reader.h"
#include "libs/vemra/import/docx/package.h"
#include "libs/vemra/import/nesting.h"

namespace tolvo::vemra::test {
namespace {

std::string core(std::string_view inner) {
    return "<?xml version=\"1.0\"?><cp:coreProperties xmlns:cp=\"cp\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
           std::string(inner) + "</cp:coreProperties>";
}

class Documents : public ::testing::TestWithParam<DocxCase> {};

TEST_P(Documents, ImportsThePackage) { EXPECT_EQ(imported_docx(GetParam().package), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Package, Documents,
    ::testing::Values(
        DocxCase{"OpenDocumentIsNoWordDocument",
                 tolvo::test::stored_zip({{"mimetype", "application/vnd.oasis.opendocument.text"},
                                          {"content.xml", "<office:document-content/>"}}),
                 "error: missing or unreadable resource: docx import: word/document.xml is missing: not a Word "
                 "document"},
        DocxCase{"DirectoryEntryIsNoPart", tolvo::test::stored_zip({{"word/document.xml/", ""}}),
                 "error: missing or unreadable resource: docx import: word/document.xml is missing: not a Word "
                 "document"},
        DocxCase{"NoBody", tolvo::test::stored_zip({{"word/document.xml", "<w:document><w:p/></w:document>"}}),
                 "error: missing or unreadable resource: docx import: word/document.xml has no w:body"},
        DocxCase{"SelfClosingBody", tolvo::test::stored_zip({{"word/document.xml", "<w:document><w:body/></w:document>"}}),
                 "error: missing or unreadable resource: docx import: unterminated <w:body>"},
        DocxCase{"LaterEntryOfANameReplaces",
                 tolvo::test::stored_zip({{"word/document.xml", document_part(para("first"))},
                                          {"word/document.xml", document_part(para("second"))}}),
                 "P(\"second\")"},
        DocxCase{"MalformedStylesFail", docx_package(para("x"), {{"word/styles.xml", "<w:styles><!-- open"}}),
                 "error: missing or unreadable resource: tei import: unterminated comment"},
        DocxCase{"MalformedBodyFails", tolvo::test::stored_zip({{"word/document.xml", "<w:document><w:body><w:p a=b>"}}),
                 "error: html import: unquoted attribute value after `a`"},
        DocxCase{"InvalidUtf8IsReplaced", docx_package(para("a\xFF" "b")), "P(\"a\xEF\xBF\xBD" "b\")"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    FrontMatter, Documents,
    ::testing::Values(
        DocxCase{"WordCorePropertiesGiveTitleAndAuthor",
                 docx_package(para("x"), {{"docProps/core.xml",
                                           core("<dc:title> A paper </dc:title><dc:creator>Jane Roe; Al Bo</dc:creator>"
                                                "<dc:title>later</dc:title>")}}),
                 "P({= \"A paper\"}) P({=: \"Jane Roe; Al Bo\"}) P(\"x\")"},
        DocxCase{"TitleParagraphWins",
                 docx_package(styled("Title", run("Own")), {{"docProps/core.xml", core("<dc:title>Props</dc:title>")}}),
                 "P({= \"Own\"})"},
        DocxCase{"TitleInsideASectionDoesNotCount",
                 docx_package(styled("Heading1", run("H")) + styled("Title", run("Own")),
                              {{"word/styles.xml",
                                "<w:styles><w:style w:styleId=\"Heading1\"><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>"
                                "</w:style></w:styles>"},
                               {"docProps/core.xml", core("<dc:title>Props</dc:title>")}}),
                 "P({= \"Props\"}) [# <\"H\"> P({= \"Own\"})]"},
        DocxCase{"BlankOrEmptyFirstTitleAddsNothing",
                 docx_package(para("x"), {{"docProps/core.xml", core("<dc:title>  </dc:title><dc:creator/>")}}),
                 "P(\"x\")"},
        DocxCase{"MalformedCorePropertiesFail",
                 docx_package(para("x"), {{"docProps/core.xml", "<cp:coreProperties><![CDATA[x"}}),
                 "error: missing or unreadable resource: tei import: unterminated CDATA section"}),
    case_name);

const std::string kFootnotes =
    "<w:footnotes xmlns:w=\"w\"><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p>"
    "</w:footnote><w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/>"
    "</w:r></w:p></w:footnote><w:footnote w:id=\"5\"><w:p><w:pPr><w:pStyle w:val=\"FootnoteText\"/></w:pPr><w:r>"
    "<w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteRef/></w:r><w:r><w:t xml:space=\"preserve\"> "
    "Five.</w:t></w:r><w:r><w:footnoteReference w:id=\"3\"/></w:r></w:p></w:footnote><w:footnote w:id=\"3\" "
    "w:type=\"normal\"><w:p><w:r><w:t>Three</w:t></w:r><w:r><w:commentReference w:id=\"0\"/></w:r></w:p>"
    "</w:footnote></w:footnotes>";

const std::string kComments =
    "<w:comments xmlns:w=\"w\"><w:comment w:id=\"0\" w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\" w:initials=\"A\">"
    "<w:p><w:r><w:annotationRef/></w:r><w:r><w:t>Check.</w:t></w:r></w:p></w:comment></w:comments>";

const std::string kEndnotes =
    "<w:endnotes><w:endnote w:id=\"1\"><w:p><w:r><w:t>End.</w:t></w:r></w:p></w:endnote></w:endnotes>";

std::string reference(std::string_view kind, std::string_view id) {
    return "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:" + std::string(kind) +
           "Reference w:id=\"" + std::string(id) + "\"/></w:r>";
}

Parts notes() {
    return {{"word/footnotes.xml", kFootnotes}, {"word/comments.xml", kComments}, {"word/endnotes.xml", kEndnotes}};
}

INSTANTIATE_TEST_SUITE_P(
    Notes, Documents,
    ::testing::Values(
        DocxCase{"WordFootnotesInOrderOfReference",
                 docx_package("<w:p>" + run("a") + reference("footnote", "5") + "<w:commentRangeStart w:id=\"0\"/>" +
                                  run("b") + "<w:commentRangeEnd w:id=\"0\"/>" + reference("comment", "0") +
                                  reference("footnote", "3") + reference("footnote", "5") + "</w:p>",
                              notes()),
                 "P(\"a\" @^>f1 \"b\" @^!>c1 @^>f2 @^>f1) [^#f1 P(\"Five.\" @^>f2)] [^#f2 P(\"Three\" @^!>c1)] "
                 "[^!#c1 P(\"Check.\")]"},
        DocxCase{"SeparatorsAndUnknownIdsGiveNothing",
                 docx_package("<w:p>" + run("a") + reference("footnote", "-1") + reference("footnote", "0") +
                                  reference("footnote", "9") + "<w:r><w:footnoteReference/></w:r>" +
                                  reference("endnote", "1") + "</w:p>",
                              notes()),
                 "P(\"a\" @^^^>e1) [^^^#e1 P(\"End.\")]"},
        DocxCase{"NoNotePartGivesNothing", docx_package("<w:p>" + run("a") + reference("endnote", "1") + "</w:p>"),
                 "P(\"a\")"},
        DocxCase{"NoteInsideABibliographyIsDefinedButNotCalledOut",
                 docx_package("<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>BIBLIOGRAPHY"
                              "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
                                  reference("endnote", "1") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" +
                                  run("x") + "</w:p>",
                              notes()),
                 "P(\"x\") [^^^#e1 P(\"End.\")]"},
        DocxCase{"OpenFieldDoesNotSwallowTheNote",
                 docx_package("<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>REF x"
                              "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
                                  run("shown") + reference("endnote", "1") +
                                  "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>",
                              notes()),
                 "P(@^^^>e1 \"shown\") [^^^#e1 P(\"End.\")]"},
        DocxCase{"NoteReferringToItsOwnPart",
                 docx_package("<w:p>" + run("a") + reference("footnote", "1") + "</w:p>",
                              {{"word/footnotes.xml", "<w:footnotes><w:footnote w:id=\"1\"><w:p>" + run("n") +
                                                          reference("footnote", "1") + "</w:p></w:footnote></w:footnotes>"}}),
                 "P(\"a\" @^>f1) [^#f1 P(\"n\" @^>f1)]"},
        DocxCase{"UnterminatedNoteFails",
                 docx_package("<w:p>" + run("a") + reference("footnote", "1") + "</w:p>",
                              {{"word/footnotes.xml", "<w:footnotes><w:footnote w:id=\"1\"><w:p/>"}}),
                 "error: missing or unreadable resource: docx import: unterminated <w:footnote>"},
        DocxCase{"MalformedNotePartFails",
                 docx_package("<w:p>" + run("a") + reference("comment", "1") + "</w:p>",
                              {{"word/comments.xml", "<w:comments><!DOCTYPE"}}),
                 "error: missing or unreadable resource: tei import: unterminated declaration"}),
    case_name);

// Footnote i refers to footnote i + 1, down to the last.
std::string chained_footnotes(int count) {
    std::string out = "<w:footnotes>";
    for (int i = 1; i <= count; ++i) {
        out += "<w:footnote w:id=\"" + std::to_string(i) + "\"><w:p>" + run("n" + std::to_string(i));
        if (i < count) out += reference("footnote", std::to_string(i + 1));
        out += "</w:p></w:footnote>";
    }
    return out + "</w:footnotes>";
}

TEST(DocxNotes, NotesInNotesAreBounded) {
    const std::string body = "<w:p>" + run("a") + reference("footnote", "1") + "</w:p>";
    EXPECT_EQ(imported_docx(docx_package(body, {{"word/footnotes.xml", chained_footnotes(100)}})),
              "error: missing or unreadable resource: docx import: nesting deeper than 64 levels");
    EXPECT_EQ(nesting_depth(), 0U);
    EXPECT_EQ(imported_docx(docx_package(body, {{"word/footnotes.xml", chained_footnotes(3)}})),
              "P(\"a\" @^>f1) [^#f1 P(\"n1\" @^>f2)] [^#f2 P(\"n2\" @^>f3)] [^#f3 P(\"n3\")]");
}

TEST(DocxPackage, BytesThatAreNoZip) {
    auto reader = zip::ZipReader::open_bytes("plain text");
    ASSERT_FALSE(reader);
    EXPECT_EQ(imported_docx("plain text"),
              "error: missing or unreadable resource: docx import: not a zip: " + reader.error().message);
}

// An archive whose directory declares `size` bytes for the member at `index`.
std::string declaring(Parts members, std::size_t index, std::uint64_t size) {
    std::string archive = tolvo::test::stored_zip(members);
    std::size_t at = 0;
    for (std::size_t i = 0; i <= index; ++i) at = archive.find("PK\x01\x02", at + (i == 0 ? 0 : 1));
    for (int b = 0; b < 4; ++b) archive[at + 24 + b] = static_cast<char>((size >> (8 * b)) & 0xFF);
    return archive;
}

TEST(DocxPackage, EveryEntryIsBounded) {
    const std::string archive = declaring({{"word/document.xml", document_part(para("x"))}, {"word/media/big.bin", "x"}},
                                          1, docx::kDocxEntryBound + 1);
    EXPECT_EQ(imported_docx(archive), "error: missing or unreadable resource: docx import: word/media/big.bin: " +
                                          std::to_string(docx::kDocxEntryBound + 1) + " bytes exceed the bound");
}

struct BoundCase {
    std::string name;
    docx::PackageBounds bounds;
    std::string expected;
};

class Bounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(Bounds, BoundsTheInflatedBytes) {
    const std::string archive = tolvo::test::stored_zip({{"word/document.xml", "0123456789"},
                                                         {"word/media/a.bin", std::string(6, 'a')},
                                                         {"word/media/b.bin", std::string(6, 'b')}});
    auto package = docx::open_docx_package(archive, docx_platform(), GetParam().bounds);
    EXPECT_EQ(package ? "opened" : vemra_error_display(package.error()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Package, Bounds,
    ::testing::Values(BoundCase{"WithinBoth", {10, 22}, "opened"},
                      BoundCase{"EntryPastItsBound", {9, 100},
                                "missing or unreadable resource: docx import: word/document.xml: 10 bytes exceed the "
                                "bound"},
                      BoundCase{"EntriesPastTheirBudget", {10, 21},
                                "missing or unreadable resource: docx import: word/media/b.bin: 6 bytes exceed the "
                                "bound"}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return info.param.name; });

TEST(DocxMedia, OneFilePerNameFirstBytesKept) {
    const std::string body = "<w:p><w:r><w:drawing><a:blip r:embed=\"rId1\"/></w:drawing></w:r></w:p>"
                             "<w:p><w:r><w:drawing><a:blip r:embed=\"rId2\"/></w:drawing></w:r></w:p>"
                             "<w:p><w:r><w:pict><v:imagedata r:id=\"rId3\"/></w:pict></w:r></w:p>";
    auto parts = import_docx_parts(docx_package(
        body, {{"word/_rels/document.xml.rels",
                "<Relationships><Relationship Id=\"rId1\" Target=\"media/image1.png\"/><Relationship Id=\"rId2\" "
                "Target=\"/word/media/image1.png\"/><Relationship Id=\"rId3\" Target=\"media/other/image1.png\"/>"
                "</Relationships>"},
               {"word/media/image1.png", "one"},
               {"word/media/other/image1.png", "two"}}));
    ASSERT_TRUE(parts) << vemra_error_display(parts.error());
    EXPECT_EQ(dump(parts->first.blocks), "M(media/image1.png) M(media/image1.png) M(media/image1.png)");
    EXPECT_EQ(parts->second, (std::vector<MediaFile>{{"image1.png", "one"}}));
}

TEST(DocxDocument, PartsInTheirOrder) {
    const std::string body = "<w:p>" + run("x") + reference("footnote", "5") + "<w:r><w:fldChar w:fldCharType=\"begin\"/>"
                             "</w:r><w:r><w:instrText>ADDIN CSL_CITATION {\"citationItems\":[{\"id\":\"k\",\"itemData\":{}}]}"
                             "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
    Parts parts = notes();
    parts.push_back({"docProps/core.xml", core("<dc:title>T</dc:title>")});
    EXPECT_EQ(imported_docx(docx_package(body, parts)),
              "P({= \"T\"}) P(\"x\" @^>f1 @>[(k)) [^#f1 P(\"Five.\" @^>f2)] [^#f2 P(\"Three\" @^!>c1)] [^!#c1 "
              "P(\"Check.\")] E:refmira[[&%misc <\"k\">]]");
    EXPECT_EQ(nesting_depth(), 0U);
}

}  // namespace
}  // namespace tolvo::vemra::test
