// FictionBook body content as case tables: inline styles, links, note calls
// and section references; sections, quotations, images, breaks, tables and
// poems; loose and self-closing content; the nesting bound.
#include "libs/vemra/import/fb2_cases.h"

namespace tolvo::vemra::test::fb2_content_test {
namespace {

class Fb2Body : public ::testing::TestWithParam<Fb2Case> {};

TEST_P(Fb2Body, ConvertsTheBody) { EXPECT_EQ(fb2_imported(fb2_body(GetParam().input)), shown_as("solmira", GetParam().expected)); }

INSTANTIATE_TEST_SUITE_P(
    Inline, Fb2Body,
    ::testing::Values(
        Fb2Case{"<p>a  \n b</p>", R"(P("a b"))"},
        Fb2Case{"<p>   </p><p></p><p/>", ""},
        Fb2Case{"<p>x <strong> y </strong> z</p>", R"(P("x " {* "y"} " z"))"},
        Fb2Case{"<p>H<sub>2</sub>O<sup>n</sup><strikethrough>s</strikethrough></p>",
                R"(P("H" {,%sub "2"} "O" {,%sup "n"} {,%strikethrough "s"}))"},
        Fb2Case{"<p><emphasis>a <strong>b</strong></emphasis> &amp; c</p>", R"(P({/ "a " {* "b"}} " & c"))"},
        Fb2Case{"<p><style name=\"x\">a</style> b<image l:href=\"#i.png\"/></p>", R"(P("a" " b"))"},
        Fb2Case{"<p><a l:href=\"http://x.org\"> http://x.org </a></p>", R"(P({>< "http://x.org"}))"},
        Fb2Case{"<p><a xlink:href=\"http://x.org\">site</a></p>", R"x(P("site" " (" {>< "http://x.org"} ")"))x"},
        Fb2Case{"<p><a href=\"http://x.org\"></a></p>", R"(P({>< "http://x.org"}))"},
        Fb2Case{"<p><a>t</a> <a hrefx=\"http://x\">u</a></p>", R"(P("t" " " "u"))"},
        Fb2Case{"<section id=\"ch2\"><title><p>T</p></title><p>x</p></section>"
                "<p><a l:href=\"#ch2\">see</a> <a l:href=\"#nope\">no</a></p>",
                R"([##ch2 <"T"> P("x")] P(@>(ch2) " " "no"))"}));

INSTANTIATE_TEST_SUITE_P(
    Sections, Fb2Body,
    ::testing::Values(
        Fb2Case{"<section><title><p>Part</p><p>One</p></title><p>x</p></section>", R"([# <"Part" " " "One"> P("x")])"},
        Fb2Case{"<section><title><p/><p>T</p></title><p>x</p></section>", R"([# <"T"> P("x")])"},
        Fb2Case{"<section><title><p>1</p></title><section><title><p>2</p></title><section><title><p>3</p></title>"
                "<section><title><p>4</p></title><section><title><p>5</p></title><p>x</p></section></section>"
                "</section></section></section>",
                R"([# <"1"> [## <"2"> [### <"3"> [#### <"4"> [#### <"5"> P("x")]]]]])"},
        Fb2Case{"<section id=\"s1\"><p>x</p></section><p>y</p>", R"([_#s1 P("x")] P("y"))"},
        Fb2Case{"<section id=\"1st chapter\"><p>x</p></section><p>y</p>", R"([_ P("x")] P("y"))"},
        Fb2Case{"<section><title><p>T</p></title>loose &lt;text&gt;<p>x</p> tail </section>",
                R"([# <"T"> P("loose <text>") P("x") P("tail")])"},
        Fb2Case{"<empty-line/><p>x</p>", R"(P({** " * * * "}) P("x"))"},
        Fb2Case{"<subtitle>S</subtitle><subtitle> </subtitle>", R"(P({#_ "S"}))"},
        Fb2Case{"<cite><p>q</p><text-author>A</text-author><text-author>B</text-author></cite>",
                R"([" P("q") _<"A" " " "B">])"},
        Fb2Case{"<epigraph><title><p>dropped</p></title><p>e</p></epigraph>", R"(["/ P("e")])"},
        Fb2Case{"<annotation><p>x</p></annotation><image><p>y</p></image><p>z</p>", R"(P("z"))"},
        Fb2Case{"<div><p>x</p><wrap><text-author>A</text-author></wrap></div><p>y</p>", R"(P("x") P("y"))"}));

INSTANTIATE_TEST_SUITE_P(
    ImagesAndTables, Fb2Body,
    ::testing::Values(
        Fb2Case{"<image l:href=\"#pic.png\"/><image xlink:href=\"#sub/pic.png\"/><image l:href=\"http://x/y.png\"/>"
                "<image l:href=\"#..\"/><image/>",
                "M(media/pic.png) M(media/sub-pic.png)"},
        Fb2Case{"<table><tr><th>a</th><td>b</td></tr><tr><td>c | d</td><td/></tr></table>",
                R"([+ [+- [+: P("a")] [+: P("b")]] [+- [+: P("c | d")] [+:]]])"},
        Fb2Case{"<table><tr/><tr><td>x</td></tr></table>", R"([+ [+-] [+- [+: P("x")]]])"},
        Fb2Case{"<table><tr><td>a</td></table><p>after</p>", R"([+ [+- [+: P("a")]]] P("after"))"},
        Fb2Case{"<table></table><p>x</p>", R"([+] P("x"))"}));

INSTANTIATE_TEST_SUITE_P(
    Poems, Fb2Body,
    ::testing::Values(
        Fb2Case{"<poem><epigraph><p>e</p></epigraph><title><p>T</p></title><stanza><v>a</v><v>b</v></stanza>"
                "<stanza><v>c</v><v/></stanza><text-author>A</text-author><date>1900</date></poem>",
                R"(["/ P("e")] [~~ <"T"> /"a" /"b" ; /"c" /] P({-/ "1900"}))"},
        Fb2Case{"<poem><stanza><title><p>t</p></title><subtitle>s</subtitle><x><v>a</v></x></stanza><stanza/>"
                "<stanza></stanza><junk><v>no</v></junk></poem>",
                R"([~~ /"a"])"},
        Fb2Case{"<poem><title><p>T</p></title></poem>", R"([~~ <"T">])"}));

TEST(Fb2Body, PoemAuthorIsTheVerseHypograph) {
    auto document = import_fb2(fb2_body("<poem><stanza><v>a</v></stanza><text-author>A</text-author>"
                                        "<text-author>B</text-author></poem>"));
    ASSERT_TRUE(document);
    ASSERT_EQ(document->blocks.size(), 1u);
    const auto& verse = document->blocks.front().node.get<para::StichoiBlock>();
    EXPECT_EQ(dump(verse.hypograph), R"("A" " " "B")");
}

TEST(Fb2Body, CodeKeepsItsWhiteSpace) {
    auto document = import_fb2(fb2_body("<p>x <code>a  &lt;\n <b>b</b></code></p>"));
    ASSERT_TRUE(document);
    const auto& run = document->blocks.front().node.get<para::Paragraph>().content;
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(run[1].node.get<endo::Verbatim>().text, "a  <\n b");
}

std::string nested(int depth, std::string_view inner) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<cite>";
    text += inner;
    for (int i = 0; i < depth; ++i) text += "</cite>";
    return text;
}

struct DepthCase {
    int cites;
    std::string inner;
    bool fails;
};

class Depth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(Depth, BoundsTheNesting) {
    auto document = import_fb2(fb2_body(nested(GetParam().cites, GetParam().inner)));
    if (GetParam().fails) {
        ASSERT_FALSE(document);
        EXPECT_EQ(vemra_error_display(document.error()), "fb2 import: elements nested deeper than 64 levels");
    } else {
        ASSERT_TRUE(document) << vemra_error_display(document.error());
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, Depth,
                         ::testing::Values(DepthCase{63, "<empty-line/>", false}, DepthCase{64, "<empty-line/>", true},
                                           DepthCase{63, "<p>x</p>", true}, DepthCase{62, "<p>x</p>", false},
                                           DepthCase{100000, "", true}));

}  // namespace
}  // namespace tolvo::vemra::test::fb2_content_test
