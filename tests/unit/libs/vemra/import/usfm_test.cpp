// USFM texts as case tables: books, chapters, paragraphs and verses; typed
// paragraphs and headings; poetry; character markers, word attributes and
// notes; the errors; and nesting that the guard bounds.
#include <string>

#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/scripture_cases.h"
#include "libs/vemra/import/usfm/usfm.h"

namespace tolvo::vemra::test::usfm_test {
namespace {

class Usfm : public ::testing::TestWithParam<ScriptureCase> {};

TEST_P(Usfm, ImportsTheText) {
    EXPECT_EQ(imported_with(import_usfm, GetParam().input), GetParam().expected);
    EXPECT_EQ(nesting_depth(), 0u);
}

// A paragraph line of the first book, and what that paragraph becomes.
ScriptureCase paragraph_case(std::string line, std::string paragraph) {
    return {"\\id GEN\n" + line, in_book("gen", paragraph)};
}

std::string error(std::string detail) { return "error: missing or unreadable resource: usfm import: " + detail; }

INSTANTIATE_TEST_SUITE_P(
    Structure, Usfm,
    ::testing::Values(
        ScriptureCase{"\\id GEN\n\\c 1\n\\p\n\\v 1 In the beginning\n\\v 2 And the earth",
                      "[# <\"gen\"> P(@##(1)) P(@|(1) \" \" \"In the beginning\" \" \" @|(2) \" \" \"And the earth\")]"},
        ScriptureCase{"\\id GEN\r\n\\c 1\r\n\\v 1 In the beginning\r\n\\v 2 And the earth\r\n",
                      "[# <\"gen\"> P(@##(1)) P(@|(1) \" \" \"In the beginning\" \" \" @|(2) \" \" \"And the earth\")]"},
        ScriptureCase{"\\id GEN Genesis text\n\\p a\n\\id exo\n\\p b", "[# <\"gen\"> P(\"a\")] [# <\"exo\"> P(\"b\")]"},
        ScriptureCase{"\\p before\n\\id GEN\n\\p after", "[# <\"gen\"> P(\"before\") P(\"after\")]"},
        ScriptureCase{"\\id GEN\n\\p one\ntwo\n\n\\c 2 extra\n\\v 1 x",
                      "[# <\"gen\"> P(\"one\" \" \" \"two\") P(@##(2)) P(@|(1) \" \" \"x\")]"},
        ScriptureCase{"\\id GEN\n\\rem comment\n\\ide UTF-8\n\\sts 2\n\\usfm 3.0\n\\ib\n\\p x",
                      "[# <\"gen\"> P(\"x\")]"},
        ScriptureCase{"\\id GEN\n\\p first\n  \\p second\n\t\\s Head", "[# <\"gen\"> P(\"first\") P(\"second\") P({_%s1 \"Head\"})]"},
        ScriptureCase{"\\id GEN\n\\p a\n\\b\n\\p b", "[# <\"gen\"> P(\"a\") P(\"b\")]"}));

INSTANTIATE_TEST_SUITE_P(
    TypedBlocks, Usfm,
    ::testing::Values(
        paragraph_case("\\s Title\n\\s4 Deep\n\\mt Main", "P({_%s1 \"Title\"}) P({_%s3 \"Deep\"}) P({_%mt1 \"Main\"})"),
        paragraph_case("\\pi Indented\nmore\n\\m flush", "P({_%pi1 \"Indented\" \" \" \"more\"}) P({_%m \"flush\"})"),
        paragraph_case("\\li item \\v 3 three", "P({_%li1 \"item\" \" \" @|(3) \" \" \"three\"})"),
        paragraph_case("\\p a\n\\h Head \n\\v 4 b", "P(\"a\") P({_%h \"Head\"}) P(@|(4) \" \" \"b\")"),
        paragraph_case("\\pi2\n\\c 3", "P(@##(3))"),
        // Every marker of the reference reads: a page break is nothing, a
        // fourth title level is the third, and the others keep their names.
        paragraph_case("\\mt4 Small\n\\p a\n\\pb\n\\p b", "P({_%mt3 \"Small\"}) P(\"a\") P(\"b\")"),
        paragraph_case("\\p a\n\\ts\\*\n\\p b \\qt-s |who=\"Pilate\"\\*c\\qt-e\\* d", "P(\"a\") P(\"b c d\")"),
        // A milestone whose "\*" is missing ends at its name: the words after it stay.
        paragraph_case("\\p b \\qt-s Pilate said\\qt-e\\* d", "P(\"b  Pilate said d\")"),
        paragraph_case("\\imte Finis\n\\lim1 item\n\\esb\n\\p side\n\\esbe",
                       "P({_%imte1 \"Finis\"}) P({_%lim1 \"item\"}) P(\"side\")"),
        ScriptureCase{"\\id GEN\n\\p a\n\\p b\n\\zz c", error("unsupported marker \\zz on line 4")}));

INSTANTIATE_TEST_SUITE_P(
    Poetry, Usfm,
    ::testing::Values(
        paragraph_case("\\q1\n\\v 3 line one\n\\q2 line two\n\\b\n\\q1 line three",
                       "[~~ /{,%q1 @|(3) \" \" \"line one\"} /{,%q2 \"line two\"} ; /{,%q1 \"line three\"}]"),
        paragraph_case("\\q1 line one\n\\v 4 more", "[~~ /{,%q1 \"line one\"} /{,%q1 @|(4) \" \" \"more\"}]"),
        paragraph_case("\\q2 deep\n\\b\n\\v 5 next", "[~~ /{,%q2 \"deep\"} ; /{,%q2 @|(5) \" \" \"next\"}]"),
        paragraph_case("\\qm\n\\qm2 text\nand more\n\\qr end",
                       "[~~ /{,%qm1 } /{,%qm2 \"text\"} \" \" \"and more\" /{,%qr \"end\"}]"),
        paragraph_case("\\q\ncontinued", "[~~ /{,%q1 \"continued\"}]"),
        paragraph_case("\\p prose\n\\q poem\n\\p prose again",
                       "P(\"prose\") [~~ /{,%q1 \"poem\"}] P(\"prose again\")"),
        paragraph_case("\\q10 x", error("unsupported marker \\q10 on line 2"))));

INSTANTIATE_TEST_SUITE_P(
    CharactersAndNotes, Usfm,
    ::testing::Values(
        paragraph_case("\\p The \\nd Lord\\nd* said", "P(\"The \" {,%nd \"Lord\"} \" said\")"),
        paragraph_case("\\p \\w grace|strong\\w* be", "P(\"grace be\")"),
        paragraph_case("\\p \\w a \\nd b\\nd*|x\\w* c", "P(\"a \" {,%nd \"b\"} \" c\")"),
        paragraph_case("\\p \\wj Follow me\\wj*", "P({,%wj @?:(Jesus) \"Follow me\"})"),
        paragraph_case("\\p \\nd a \\+add b\\+add*\\nd*", "P({,%nd \"a \" {,%add \"b\"}})"),
        paragraph_case("\\p \\+nd x", "P({,%nd \"x\"})"),
        paragraph_case("\\p \\nd a \\nd b", "P({,%nd \"a \" {,%nd \"b\"}})"),
        paragraph_case("\\p a \\v 2 b", "P(\"a\" \" \" @|(2) \" \" \"b\")"),
        paragraph_case("\\v 1 \\va 2\\va* text", "P(@|(1) \" \" \" text\")"),
        paragraph_case("\\p text \\f + \\fr 1.1 \\ft note\\f* more",
                       "P(\"text \" {^%f {,%fr \"1.1\"} \" \" \"note\"} \" more\")"),
        paragraph_case("\\p text \\f + \\ft a\nb\\f* c", "P(\"text \" {^%f \"a b\"} \" c\")"),
        paragraph_case("\\p x\\x - \\xo 1.1: \\xt Gen 2:4\\x*",
                       "P(\"x\" {^%x {,%xo \"1.1:\"} \" \" \"Gen 2:4\"})"),
        paragraph_case("\\p y\\fe * \\fq word\\fq*: \\ft end \\nd L\\nd*\\fe*",
                       "P(\"y\" {^%fe \"word:\" \" \" \"end \" {,%nd \"L\"}})"),
        paragraph_case("\\p a\\nd* b", "P(\"a b\")"),
        paragraph_case("\\p a\\f*b", "P(\"ab\")")));

INSTANTIATE_TEST_SUITE_P(
    Errors, Usfm,
    ::testing::Values(
        ScriptureCase{"\\p text", error("missing \\id")}, ScriptureCase{"", error("missing \\id")},
        ScriptureCase{"\\id", error("\\id without a book code")},
        paragraph_case("\\c", error("\\c without a chapter number")),
        paragraph_case("\\zz text", error("unsupported marker \\zz on line 2")),
        paragraph_case("\\", error("unsupported marker \\ on line 2")),
        paragraph_case("\\ p", error("unsupported marker \\ on line 2")),
        paragraph_case("\\s Heading\nstray", error("stray text outside a paragraph: stray")),
        paragraph_case("\\s Heading\n  stray ", error("stray text outside a paragraph:   stray")),
        paragraph_case("\\q1 a\n\\b\nloose", error("stray text outside a paragraph: loose")),
        paragraph_case("\\p a \\ b", error("unexpected inline marker \\")),
        paragraph_case("\\p text \\f + \\ft note", error("unterminated \\f")),
        paragraph_case("\\p \\f + \\ft a \\nd b\\f*", error("unterminated \\nd in a note"))));

// Character markers that never close each nest over the rest of the line.
std::string unclosed_markers(int count) {
    std::string line = "\\p";
    for (int i = 0; i < count; ++i) line += " \\nd a";
    return line;
}

INSTANTIATE_TEST_SUITE_P(
    Nesting, Usfm,
    ::testing::Values(paragraph_case(unclosed_markers(64), error("nesting deeper than 64 levels")),
                      paragraph_case(unclosed_markers(5000), error("nesting deeper than 64 levels"))));

TEST(UsfmNesting, SixtyThreeUnclosedMarkersImport) {
    auto document = import_usfm("\\id GEN\n" + unclosed_markers(63));
    ASSERT_TRUE(document) << vemra_error_display(document.error());
    EXPECT_EQ(nesting_depth(), 0u);
}

}  // namespace
}  // namespace tolvo::vemra::test::usfm_test
