// OSIS documents as case tables: book divisions, chapters and verses in
// their container and milestone forms, titles, speakers, line groups,
// inline spans, notes, quotations and references, and the errors.
#include <string>

#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/osis/osis.h"
#include "libs/vemra/import/scripture_cases.h"

namespace tolvo::vemra::test {
namespace {

class Osis : public ::testing::TestWithParam<ScriptureCase> {};

TEST_P(Osis, ImportsTheDocument) {
    EXPECT_EQ(imported_with(import_osis, GetParam().input), GetParam().expected);
    EXPECT_EQ(nesting_depth(), 0u);
}

std::string osis_text(std::string books) {
    return "<?xml version=\"1.0\"?><osis><osisText osisIDWork=\"KJV\"><header><work osisWork=\"KJV\"/></header>" +
           books + "</osisText></osis>";
}

// The content of a book "Gen", and what its blocks become.
ScriptureCase book_case(std::string content, std::string blocks) {
    return {osis_text("<div type=\"book\" osisID=\"Gen\">" + content + "</div>"), in_book("gen", blocks)};
}

ScriptureCase inline_case(std::string content, std::string nodes) {
    return book_case("<p>" + content + "</p>", nodes.starts_with("error: ") ? nodes : "P(" + nodes + ")");
}

std::string error(std::string detail) { return "error: missing or unreadable resource: osis import: " + detail; }

INSTANTIATE_TEST_SUITE_P(
    Structure, Osis,
    ::testing::Values(
        ScriptureCase{osis_text("<div type=\"bookGroup\"><title>OT</title><div type=\"book\" osisID=\"Gen\"><p>a</p></div>"
                                "</div><div type=\"book\" OSISID=\"Exod\"><p>b</p></div>"),
                      "[# <\"gen\"> P(\"a\")] [# <\"exod\"> P(\"b\")]"},
        // Text directly in a division reads as a paragraph, up to the next block.
        book_case("<div type=\"introduction\">Intro <hi type=\"italic\">words</hi> here<p>a</p></div>",
                  "P(\"Intro \" {,%it \"words\"} \" here\") P(\"a\")"),
        book_case("<chapter osisID=\"Gen.1\"><p><verse osisID=\"Gen.1.1\">In the beginning</verse></p></chapter>",
                  "P(@##(1)) P(@|(1) \" \" \"In the beginning\" @|())"),
        book_case("<chapter sID=\"Gen.1\" osisID=\"Gen.1\"/><p><verse sID=\"Gen.1.1\" osisID=\"Gen.1.1\"/>In the beginning"
                  "<verse eID=\"Gen.1.1\"/></p><chapter eID=\"Gen.1\"/>",
                  "P(@##(1)) P(@|(1) \" \" \"In the beginning\" @|())"),
        // Chapter milestones cross paragraphs: the chapter stands as at book level.
        book_case("<p><verse sID=\"Gen.1.31\" osisID=\"Gen.1.31\"/>good.<verse eID=\"Gen.1.31\"/> <chapter "
                  "eID=\"Gen.1\"/> <chapter sID=\"Gen.2\" osisID=\"Gen.2\"/> <verse sID=\"Gen.2.1\" "
                  "osisID=\"Gen.2.1\"/>Thus</p>",
                  "P(@|(31) \" \" \"good.\" @|()) P(@##(2)) P(@|(1) \" \" \"Thus\")"),
        book_case("<p><chapter sID=\"Gen.3\" osisID=\"Gen.3\"/>a</p><p>b<chapter eID=\"Gen.3\"/></p>",
                  "P(@##(3)) P(\"a\") P(\"b\")"),
        book_case("<p><hi type=\"bold\"><chapter sID=\"Gen.3\" osisID=\"Gen.3\"/></hi></p>",
                  error("unexpected <chapter/> in inline content")),
        book_case("<chapter n=\"IV\" osisID=\"Gen.4\"/><verse osisID=\"Gen.4.1\" n=\"1a\">x</verse>",
                  "P(@##(IV)) P(@|(1a) \" \" \"x\" @|())"),
        book_case("<verse osisID=\"Gen.1.1\">a</verse> <verse osisID=\"Gen.1.2\"/>b<verse eID=\"Gen.1.2\"/><p>c</p>",
                  "P(@|(1) \" \" \"a\" @|() \" \" @|(2) \" \" \"b\" @|()) P(\"c\")"),
        book_case("<div type=\"section\"><title>Head</title><p>a</p></div><div type=\"x\"/><p>b</p>",
                  "P({_%s1 \"Head\"}) P(\"a\") P(\"b\")"),
        book_case("<title type=\"main\" short=\"Gen\"> Genesis </title><title type=\"psalm\"/><speaker>Job</speaker>"
                  "<title type=\"chapterLabel\">One</title>",
                  "P({_%h \"Gen\"}) P({_%mt1 \"Genesis\"}) P({_%d }) P({_%sp \"Job\"}) P({_%cl \"One\"})"),
        book_case("<p/><lb/><milestone type=\"x\">skipped</milestone><q/><p> </p>", ""),
        ScriptureCase{osis_text("<div type=\"book\" osisID=\"PssSol\"/>"), "[# <\"psssol\">]"}));

INSTANTIATE_TEST_SUITE_P(
    Poetry, Osis,
    ::testing::Values(
        book_case("<lg><l level=\"1\"><verse osisID=\"Ps.23.1\"/>The LORD</l><l level=\"2\">I shall not</l></lg>"
                  "<lg><l>next</l></lg><p>prose</p><lg><l>again</l></lg>",
                  "[~~ /{,%q1 @|(1) \" \" \"The LORD\"} /{,%q2 \"I shall not\"} ; /{,%q1 \"next\"}] P(\"prose\") "
                  "[~~ /{,%q1 \"again\"}]"),
        book_case("<lg><l>a</l><lg><l>b</l></lg><l>c</l><l/><lg/></lg><lg/>",
                  "[~~ /{,%q1 \"a\"} ; /{,%q1 \"b\"} ; /{,%q1 \"c\"}]"),
        // A line break between lines is nothing; verse marks between lines and a chapter
        // milestone inside one stand where they are.
        book_case("<lg><l><verse sID=\"Ps.1.3\" osisID=\"Ps.1.3\"/>a</l><verse eID=\"Ps.1.3\"/><lb type=\"x-p\"/>"
                  "<verse sID=\"Ps.1.4\" osisID=\"Ps.1.4\"/><l>b<chapter eID=\"Ps.1\"/><chapter sID=\"Ps.2\" "
                  "osisID=\"Ps.2\"/></l><lb>x</lb></lg>",
                  "[~~ /{,%q1 @|(3) \" \" \"a\"} @|() /{,%q1 @|(4) \" \" \"b\" @##(2)}]"),
        book_case("<lg>text</lg>", error("unexpected Text(\"text\") in an lg")),
        book_case("<lg><l>a</lg>", error("unmatched </lg>"))));

INSTANTIATE_TEST_SUITE_P(
    Inline, Osis,
    ::testing::Values(
        inline_case("a <hi type=\"bold\">b</hi><hi type=\"italic\">c</hi><hi>d</hi><hi type=\"small-caps\">e</hi>",
                    "\"a \" {,%bd \"b\"} {,%it \"c\"} {,%em \"d\"} {,%sc \"e\"}"),
        inline_case("<divineName>Lord</divineName><transChange type=\"added\">is</transChange><foreign>x</foreign>"
                    "<name type=\"x-workTitle\">Book</name><name>Adam</name><signed>Paul</signed>",
                    "{,%nd \"Lord\"} {,%add \"is\"} {,%tl \"x\"} {,%bk \"Book\"} \"Adam\" {,%sig \"Paul\"}"),
        inline_case("<seg type=\"selah\">Selah</seg><seg type=\"x-odd\">o</seg><seg>plain</seg><w lemma=\"H1\">w</w>",
                    "{,%qs \"Selah\"} {,%x-odd \"o\"} \"plain\" \"w\""),
        inline_case("<q who=\"Jesus\"> Follow me </q><q who=\"God\">Let there be</q><q>bare</q>",
                    "{,%wj @?:(Jesus) \"Follow me\"} {,%said @?:(God) \"Let there be\"} \"bare\""),
        inline_case("<reference osisRef=\"Gen.1.1\">here</reference><reference>there</reference>",
                    "{,%ref @?>(Gen.1.1) \"here\"} \"there\""),
        inline_case("<reference osisRef=\"Gen.1.1 Gen.1.3\">two</reference>", "{,%ref @?>(Gen.1.1,Gen.1.3) \"two\"}"),
        inline_case("<verse osisID=\"Gen.1.1\"/><divineName>God</divineName> made",
                    "@|(1) \" \" {,%nd \"God\"} \" made\""),
        inline_case("word<lb/>word <milestone type=\"x\"/>end", "\"word\" \"word \" \"end\""),
        inline_case("a<note type=\"crossReference\" osisRef=\"Gen.1.1\"><reference osisRef=\"John.1.1\">Jn 1:1</reference>"
                    "</note>",
                    "\"a\" {^%x @?>(Gen.1.1) {,%xo @?>(John.1.1) \"Jn 1:1\"}}"),
        inline_case("a<note> <reference>1.1</reference> <hi>In</hi> Hebrew <lb/></note><note/>",
                    "\"a\" {^%f {,%fr \"1.1\"} \" \" \"In\" \" Hebrew\"}")));

INSTANTIATE_TEST_SUITE_P(
    Errors, Osis,
    ::testing::Values(
        ScriptureCase{osis_text(""), error("no book div found")},
        ScriptureCase{osis_text("<div type=\"book\"><p>a</p></div>"), error("book div without an osisID")},
        ScriptureCase{"<div type=\"book\" osisID=\"Gen\"><p>a</p>", error("unterminated <div>")},
        ScriptureCase{osis_text("<p>a</p>"),
                      error("unexpected Open { name: \"p\", attrs: [], self_closing: false } at document level")},
        book_case("</p>", error("unexpected Close(\"p\") at block level")),
        book_case("<table/>", error("unexpected Open { name: \"table\", attrs: [], self_closing: true } at block level")),
        book_case("<q>x</q>", error("unexpected Open { name: \"q\", attrs: [], self_closing: false } at block level")),
        inline_case("a</hi>", error("unmatched </hi>")),
        inline_case("<figure/>", error("unexpected <figure/> in inline content")),
        inline_case("<list>x</list>", error("unsupported inline element <list>")),
        inline_case("<note>a</hi></note>", error("unmatched </hi> in a note")),
        ScriptureCase{"<div type=\"book\" osisID=\"Gen\"><p><note>a", error("unterminated <note>")},
        ScriptureCase{"<div type=\"book\" osisID=\"Gen\"><p><hi>a", error("unterminated <hi>")},
        ScriptureCase{"<div type=\"book\" osisID=\"Gen\"><lg><l>a</l>", error("unterminated <lg>")}));

std::string nested_spans(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<hi>";
    text += "x";
    for (int i = 0; i < depth; ++i) text += "</hi>";
    return text;
}

std::string nested_groups(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<lg>";
    text += "<l>x</l>";
    for (int i = 0; i < depth; ++i) text += "</lg>";
    return text;
}

INSTANTIATE_TEST_SUITE_P(Nesting, Osis,
                         ::testing::Values(inline_case(nested_spans(64), error("nesting deeper than 64 levels")),
                                           inline_case(nested_spans(5000), error("nesting deeper than 64 levels")),
                                           book_case(nested_groups(5000), error("nesting deeper than 64 levels"))));

}  // namespace
}  // namespace tolvo::vemra::test
