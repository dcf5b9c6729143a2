// USX documents as case tables: books, chapters, paragraphs and verses,
// typed blocks, poetry and stanza breaks, character styles, notes,
// references and quotations, and the errors.
#include <string>

#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/scripture_cases.h"
#include "libs/vemra/import/usx/usx.h"

namespace tolvo::vemra::test::usx_test {
namespace {

class Usx : public ::testing::TestWithParam<ScriptureCase> {};

TEST_P(Usx, ImportsTheDocument) {
    EXPECT_EQ(imported_with(import_usx, GetParam().input), GetParam().expected);
    EXPECT_EQ(nesting_depth(), 0u);
}

// Paragraphs of a book "GEN", and what its blocks become.
ScriptureCase book_case(std::string paras, std::string blocks) {
    return {"<usx version=\"3.0\"><book code=\"GEN\" style=\"id\">Genesis</book>" + paras + "</usx>",
            in_book("gen", blocks)};
}

// One paragraph of style "p" holding the content.
ScriptureCase inline_case(std::string content, std::string nodes) {
    return book_case("<para style=\"p\">" + content + "</para>", nodes.starts_with("error: ") ? nodes : "P(" + nodes + ")");
}

std::string error(std::string detail) { return "error: missing or unreadable resource: usx import: " + detail; }

INSTANTIATE_TEST_SUITE_P(
    Structure, Usx,
    ::testing::Values(
        book_case("<para style=\"p\">Text</para>", "P(\"Text\")"),
        // A verse's end is marked where the text says, without a space.
        book_case("<para style=\"p\"><verse number=\"25\" style=\"v\" sid=\"PHM 1:25\"/>Grace.<verse eid=\"PHM 1:25\"/>"
                  "</para>",
                  "P(@|(25) \" \" \"Grace.\" @|())"),
        book_case("\n  <chapter number=\"2\" style=\"c\" sid=\"GEN 2\"/>\n<para style=\"p\">a</para><chapter eid=\"GEN 2\"/>",
                  "P(@##(2)) P(\"a\")"),
        ScriptureCase{"<usx><book code=\"GEN\"/><para style=\"p\">a</para><book code=\"EXO\"/><para style=\"p\">b</para></usx>",
                      "[# <\"gen\"> P(\"a\")] [# <\"exo\"> P(\"b\")]"},
        ScriptureCase{"<usx><para style=\"q1\">a</para><book code=\"GEN\"/><para style=\"q1\">b</para>"
                      "<book code=\"EXO\"/></usx>",
                      "[# <\"gen\"> [~~ /{,%q1 \"a\"} /{,%q1 \"b\"}]] [# <\"exo\">]"},
        book_case("<para style=\"s\">Title</para><para style=\"s4\">Deep</para><para style=\"mt\">Main</para>"
                  "<para style=\"s\"/><para style=\"pi2\">In</para>",
                  "P({_%s1 \"Title\"}) P({_%s3 \"Deep\"}) P({_%mt1 \"Main\"}) P({_%pi2 \"In\"})"),
        ScriptureCase{"<book code=\"GEN\"/><para style=\"rem\">note to self</para><para style=\"ide\">x</para>",
                      "[# <\"gen\">]"},
        ScriptureCase{"<book code=\"ÉX\"/>", "[# <\"éx\">]"}));

INSTANTIATE_TEST_SUITE_P(
    Poetry, Usx,
    ::testing::Values(
        book_case("<para style=\"q1\">a</para><para style=\"q2\">b</para><para style=\"b\"/>"
                  "<para style=\"q1\">c</para><para style=\"p\">d</para>",
                  "[~~ /{,%q1 \"a\"} /{,%q2 \"b\"} ; /{,%q1 \"c\"}] P(\"d\")"),
        book_case("<para style=\"qm\">a</para><para style=\"b\"> </para><para style=\"q\">b</para>"
                  "<chapter number=\"3\"/>",
                  "[~~ /{,%qm1 \"a\"} ; /{,%q1 \"b\"}] P(@##(3))"),
        book_case("<para style=\"q10\">a</para>", error("unsupported para style `q10`")),
        book_case("<para style=\"b\">x</para>", error("<para style=\"b\"> with content"))));

INSTANTIATE_TEST_SUITE_P(
    Inline, Usx,
    ::testing::Values(
        inline_case("In <verse number=\"1\" style=\"v\"/>the beginning",
                    "\"In \" @|(1) \" \" \"the beginning\""),
        inline_case("a<verse number=\"2\"/><char style=\"nd\">Lord</char>", "\"a\" \" \" @|(2) \" \" {,%nd \"Lord\"}"),
        inline_case("<verse/>a &amp;  b", "\"a & b\""),
        inline_case("<char style=\"nd\"> Lord </char><char style=\"w\">grace</char><char style=\"x\"/>",
                    "{,%nd \"Lord\"} \" \" \"grace\""),
        inline_case("<char style=\"wj\">Follow me</char>", "{,%wj @?:(Jesus) \"Follow me\"}"),
        // White space at a phrase's edges stays beside it, once.
        inline_case("a <char style=\"nd\"> Lord</char>said <char style=\"nd\">x</char>",
                    "\"a \" {,%nd \"Lord\"} \"said \" {,%nd \"x\"}"),
        inline_case("a<char style=\"nd\"> Lord</char>", "\"a\" \" \" {,%nd \"Lord\"}"),
        inline_case("a<note caller=\"+\" style=\"f\"><char style=\"fr\">1.1 </char><char style=\"ft\">In Hebrew</char>"
                    "</note>",
                    "\"a\" {^%f {,%fr \"1.1\"} \" \" \"In Hebrew\"}"),
        inline_case("<note style=\"x\"><char style=\"xo\">1.1 </char><char style=\"xt\">Gen 2:4</char></note>"
                    "<note style=\"ex\">e</note><note style=\"fe\">f</note><note>g</note><note style=\"f\"/>",
                    "{^%x {,%xo \"1.1\"} \" \" \"Gen 2:4\"} {^%x \"e\"} {^%fe \"f\"} {^%f \"g\"}"),
        inline_case("<note style=\"f\"><char style=\"fk\">k</char><char>raw </char><ref loc=\"GEN 1:1\">here</ref></note>",
                    "{^%f \"k\" {,% \"raw \"} {,%ref @?>(Gen.1.1) \"here\"}}"),
        inline_case("<ref loc=\"MAT 3:1\">Matthew 3:1</ref> <ref>see</ref></ref>",
                    "{,%ref @?>(Matt.3.1) \"Matthew 3:1\"} \" \" \"see\""),
        inline_case("<ref loc=\"XYZ 1:1\">x</ref>", "{,%ref @?>(XYZ-1:1) \"x\"}"),
        inline_case("<ref loc=\"MAT 3:1-4;MRK 1:2\">x</ref>", "{,%ref @?>(Matt.3.1-Matt.3.4,Mark.1.2) \"x\"}"),
        inline_case("a<optbreak/>b<optbreak loc=\"GEN 1\">c</optbreak>",
                    "\"a\" \" \" \"b\" \" \" {,%ref @?>(Gen.1) \"c\"}"),
        inline_case("<ms style=\"qt-s\" who=\"narrator\"/>Grace to you<ms style=\"qt-e\"/> after",
                    "{,%said @?:(narrator) \"Grace to you\"} \" after\""),
        inline_case("x <ms style=\"qt1-s\"/>a<ms style=\"qt-s\" who=\"b c\"/>b", "\"x \" {,%said \"a\"} {,%said @?:(b-c) \"b\"}"),
        inline_case("a<ms style=\"ts\">ignored</ms>b", "\"a\" \"b\"")));

INSTANTIATE_TEST_SUITE_P(
    Errors, Usx,
    ::testing::Values(
        ScriptureCase{"<usx><para style=\"p\">a</para></usx>", error("missing <book code>")},
        ScriptureCase{"<book style=\"id\">x</book>", error("<book> without a code")},
        book_case("<para>a</para>", error("<para> without a style")),
        book_case("<para style=\"zz\">a</para>", error("unsupported para style `zz`")),
        book_case("<table/>",
                  error("unexpected Open { name: \"table\", attrs: [], self_closing: true } at book level")),
        book_case("stray", error("unexpected Text(\"stray\") at book level")),
        inline_case("<char>x</char>", error("<char> without a style")),
        inline_case("<figure/>", error("unexpected Open { name: \"figure\", attrs: [], self_closing: true } in inline content")),
        inline_case("</char>", error("unexpected Close(\"char\") in inline content")),
        inline_case("<note><figure/></note>",
                    error("unexpected Open { name: \"figure\", attrs: [], self_closing: true } in a note")),
        ScriptureCase{"<book code=\"GEN\"/><para style=\"p\">a", error("unterminated <para>")},
        ScriptureCase{"<book code=\"GEN\"/><para style=\"p\"><note>a", error("unterminated <note>")},
        ScriptureCase{"<book code=\"GEN\">x", "error: missing or unreadable resource: tei import: unterminated <book>"}));

// Character spans inside each other, `depth` deep.
std::string nested_chars(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<char style=\"it\">";
    text += "x";
    for (int i = 0; i < depth; ++i) text += "</char>";
    return text;
}

INSTANTIATE_TEST_SUITE_P(Nesting, Usx,
                         ::testing::Values(inline_case(nested_chars(64), error("nesting deeper than 64 levels")),
                                           inline_case(nested_chars(5000), error("nesting deeper than 64 levels"))));

TEST(UsxNesting, SixtyThreeNestedSpansImport) {
    auto document = import_usx("<book code=\"GEN\"/><para style=\"p\">" + nested_chars(63) + "</para>");
    ASSERT_TRUE(document) << vemra_error_display(document.error());
}

}  // namespace
}  // namespace tolvo::vemra::test::usx_test
