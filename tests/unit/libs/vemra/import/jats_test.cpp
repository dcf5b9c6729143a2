// The JATS importer as case tables: the top level, front matter, body
// blocks and sections, inline content and footnotes, the reference list,
// the errors and the nesting bound.
#include "libs/vemra/import/import_cases.h"
#include "libs/vemra/import/jats/jats.h"
#include "libs/vemra/import/nesting.h"

namespace tolvo::vemra::test::jats_test {
namespace {

std::string jats(std::string_view text, std::string_view refused = {}) {
    return imported_by(import_jats, text, refused);
}

std::string body(std::string_view fragment) { return "<article><body>" + std::string(fragment) + "</body></article>"; }

class Jats : public ::testing::TestWithParam<ImportCase> {};

TEST_P(Jats, Imports) {
    EXPECT_EQ(jats(GetParam().input, GetParam().refused), shown_as("solmira", GetParam().expected));
    EXPECT_EQ(nesting_depth(), 0u);
}

class JatsBody : public ::testing::TestWithParam<ImportCase> {};

TEST_P(JatsBody, ConvertsTheBody) {
    EXPECT_EQ(jats(body(GetParam().input), GetParam().refused), shown_as("solmira", GetParam().expected));
    EXPECT_EQ(nesting_depth(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Document, Jats,
    ::testing::Values(
        ImportCase{"", ""},
        ImportCase{" <?xml version=\"1.0\"?><!DOCTYPE article><!-- c --> ", ""},
        ImportCase{"<article article-type=\"research\"><body><p>a</p></body></article>", "P(\"a\")"},
        ImportCase{"<article><body><p>b</p></body><front><article-title>T</article-title></front></article>",
                   "P(\"b\") P({= \"T\"})"},
        ImportCase{"<article>x &amp; y<front></front></article>",
                   "error: missing or unreadable resource: jats import: unexpected Text(\"x &amp; y\") at document "
                   "level"},
        ImportCase{"<article><sub-article/></article>",
                   "error: missing or unreadable resource: jats import: unexpected Open { name: \"sub-article\", "
                   "attrs: [], self_closing: true } at document level"},
        // An empty-element tag is its start and end tag: an empty front matter.
        ImportCase{"<front/><article-title>T</article-title>",
                   "error: missing or unreadable resource: jats import: unexpected Open { name: \"article-title\", "
                   "attrs: [], self_closing: false } at document level"},
        ImportCase{"<front/><body><p>b</p></body>", "P(\"b\")"},
        ImportCase{"<front><article-meta/><article-title>T</article-title></front>", "P({= \"T\"})"},
        ImportCase{"<article><back><ref-list/></back></article>", ""},
        ImportCase{"<body><p>a", "error: missing or unreadable resource: jats import: unterminated <p>"},
        ImportCase{"<body>", "error: missing or unreadable resource: jats import: unterminated <body>"},
        ImportCase{"<a", "error: missing or unreadable resource: tei import: unterminated tag"}));

INSTANTIATE_TEST_SUITE_P(
    Front, Jats,
    ::testing::Values(
        ImportCase{"<front><article-meta><title-group><article-title> The <italic>big</italic> one "
                   "</article-title></title-group></article-meta></front>",
                   "P({= \"The \" {/ \"big\"} \" one\"})"},
        ImportCase{"<front><contrib-group><contrib><name><surname>Doe</surname><given-names>Jane</given-names>"
                   "</name></contrib><contrib><string-name>J. Roe</string-name></contrib>"
                   "<contrib><surname> Poe </surname></contrib><contrib><collab>X</collab></contrib>"
                   "</contrib-group></front>",
                   "P({=: \"Jane Doe\"}) P({=: \"J. Roe\"}) P({=: \"Poe\"})"},
        ImportCase{"<front><abstract><title>Abstract</title><p>Short.</p></abstract></front>", "[=\" P(\"Short.\")]"},
        ImportCase{"<front><article-title>T<fn><p>thanks</p></fn></article-title><abstract><p>a<fn><p>b</p></fn>"
                   "</p></abstract></front><body><p>c<fn><p>d</p></fn></p></body>",
                   "P({= \"T\" @^>n1}) [^#n1 P(\"thanks\")] [=\" P(\"a\" @^>n2) [^#n2 P(\"b\")]] P(\"c\" @^>n3) "
                   "[^#n3 P(\"d\")]"},
        ImportCase{"<front><contrib><surname>A<sup>1</sup></surname></contrib></front>",
                   "error: missing or unreadable resource: docbook import: unsupported Open { name: \"sup\", attrs: "
                   "[], self_closing: false } in <surname>"},
        ImportCase{"<front><contrib><surname>A</surname>",
                   "error: missing or unreadable resource: jats import: unterminated <contrib>"},
        ImportCase{"<front><abstract><title>T<fn><p>x</p></fn></title></abstract></front>",
                   "error: missing or unreadable resource: jats import: <title> outside the head of a <sec> (in "
                   "<abstract>)"}));

INSTANTIATE_TEST_SUITE_P(
    Blocks, JatsBody,
    ::testing::Values(
        ImportCase{"<p>  a\n\tb  </p><p></p>", "P(\"a b\") P()"},
        ImportCase{"<sec><title>One</title><p>x</p><sec><title>Two</title></sec></sec>",
                   "[# <\"One\"> P(\"x\") [## <\"Two\">]]"},
        ImportCase{"<sec><title>1</title><sec><title>2</title><sec><title>3</title><sec><title>4</title><sec>"
                   "<title>5</title></sec></sec></sec></sec></sec>",
                   "[# <\"1\"> [## <\"2\"> [### <\"3\"> [#### <\"4\"> [#### <\"5\">]]]]]"},
        ImportCase{"<sec><title>T<fn><p>n</p></fn></title><p>x</p></sec>", "[# <\"T\" @^>n1> [^#n1 P(\"n\")] P(\"x\")]"},
        ImportCase{"<disp-quote><p>q</p><sec><title>S</title></sec></disp-quote>", "[\" P(\"q\") [# <\"S\">]]"},
        ImportCase{"<sec><p>x</p><title>T</title></sec>",
                   "error: missing or unreadable resource: jats import: <title> outside the head of a <sec> (in "
                   "<sec>)"},
        ImportCase{"<title>T</title>",
                   "error: missing or unreadable resource: jats import: <title> outside the head of a <sec> (in "
                   "<body>)"},
        ImportCase{"<sec><p>x</p></sec>", "error: missing or unreadable resource: jats import: sec without a title"},
        ImportCase{"text", "error: missing or unreadable resource: jats import: bare text at block level: `text`"},
        ImportCase{"<fig/>",
                   "error: missing or unreadable resource: jats import: unsupported Open { name: \"fig\", attrs: [], "
                   "self_closing: true } at block level"},
        ImportCase{"</sec>",
                   "error: missing or unreadable resource: jats import: unsupported Close(\"sec\") at block level"}));

INSTANTIATE_TEST_SUITE_P(
    Inline, JatsBody,
    ::testing::Values(
        ImportCase{"<p><italic> x </italic> y</p>", "P({/ \"x\"} \" y\")"},
        ImportCase{"<p><bold>b <italic>i</italic></bold></p>", "P({* \"b \" {/ \"i\"}})"},
        ImportCase{"<p>see<fn><p>note</p></fn> here</p><p>x<fn><p>y</p></fn></p>",
                   "P(\"see\" @^>n1 \" here\") [^#n1 P(\"note\")] P(\"x\" @^>n2) [^#n2 P(\"y\")]"},
        ImportCase{"<p>a<fn><p>b<fn><p>c</p></fn></p></fn></p>",
                   "P(\"a\" @^>n1) [^#n1 P(\"b\" @^>n2) [^#n2 P(\"c\")]]"},
        ImportCase{"<p><italic>i<fn><p>n</p></fn></italic></p>", "P({/ \"i\" @^>n1}) [^#n1 P(\"n\")]"},
        ImportCase{"<p><xref ref-type=\"bibr\" rid=\"b1\">[<bold>1</bold>]</xref><xref ref-type=\"bibr\" "
                   "rid=\"b2\"/></p>",
                   "P(@>[(b1) @>[(b2))"},
        ImportCase{"<p><ext-link>a/b.html</ext-link> <ext-link xlink:href=\"http://x\">site</ext-link></p>",
                   "P({>< \"a/b.html\"} \" \" {>< \"http://x\"})"},
        ImportCase{"<p><monospace>a &lt; b</monospace></p>", "P(`a < b`)"},
        ImportCase{"<p>a <bold></bold> b</p>", "P(\"a \" {* } \" b\")"},
        ImportCase{"<p>a <bold/> b</p>", "P(\"a \" {* } \" b\")"},
        ImportCase{"<p>a<italic/><monospace/><ext-link xlink:href=\"http://x\"/></p>",
                   "P(\"a\" {/ } `` {>< \"http://x\"})"},
        ImportCase{"<p>a</p><p/><disp-quote/>", "P(\"a\") P() [\"]"},
        ImportCase{"<p><bold>a<sup/></bold></p>",
                   "error: missing or unreadable resource: jats import: unsupported Open { name: \"sup\", attrs: [], "
                   "self_closing: true } inline"},
        ImportCase{"<p><xref ref-type=\"fig\" rid=\"f\"/></p>",
                   "error: missing or unreadable resource: jats import: only xref[ref-type=bibr] is supported"},
        ImportCase{"<p><xref ref-type=\"bibr\"/></p>",
                   "error: missing or unreadable resource: jats import: xref without rid"},
        ImportCase{"<p><xref ref-type=\"bibr\" rid=\"b\">x</p>",
                   "error: missing or unreadable resource: tei import: unterminated <xref>"},
        ImportCase{"<p><monospace>a<sub>b</sub></monospace></p>",
                   "error: missing or unreadable resource: docbook import: unsupported Open { name: \"sub\", attrs: "
                   "[], self_closing: false } in <monospace>"},
        ImportCase{"<p><sup>1</sup></p>",
                   "error: missing or unreadable resource: jats import: unsupported Open { name: \"sup\", attrs: [], "
                   "self_closing: false } inline"},
        ImportCase{"<p>a</sec>",
                   "error: missing or unreadable resource: jats import: unsupported Close(\"sec\") inline"},
        ImportCase{"<p>a</body>",
                   "error: missing or unreadable resource: jats import: unsupported Close(\"body\") inline"}));

INSTANTIATE_TEST_SUITE_P(
    References, Jats,
    ::testing::Values(
        ImportCase{"<back><ref-list><ref id=\"b1\"><element-citation publication-type=\"journal\"><name><surname>A"
                   "</surname><given-names>B</given-names></name><name><surname>C</surname><given-names>D"
                   "</given-names></name><year>2001</year><fpage>5</fpage><lpage>9</lpage><source>J</source>"
                   "</element-citation></ref></ref-list></back>",
                   "E:refmira[[&%article <\"b1\"> [: <\"author\"> P(\"A, B and C, D\")] [: <\"year\"> P(\"2001\")] "
                   "[: <\"pages\"> P(\"5\")] [: <\"lpages\"> P(\"9\")] [: <\"journal\"> P(\"J\")]]]"},
        ImportCase{"<back><ref id=\"m\"><mixed-citation publication-type=\"book\"><string-name> Roe, R. "
                   "</string-name> <year>1999</year>.\n Title &amp; more.</mixed-citation></ref><ref id=\"z\">"
                   "<volume>3</volume><publisher-name>P</publisher-name><article-title>T</article-title><year></year>"
                   "</ref></back>",
                   "E:refmira[[&%book <\"m\"> [: <\"note\"> P(\"Roe, R. 1999. Title & more.\")]] [&%misc <\"z\"> "
                   "[: <\"volume\"> P(\"3\")] [: <\"publisher\"> P(\"P\")] [: <\"title\"> P(\"T\")]]]"},
        ImportCase{"<back><ref id=\"s\"><string-name> A <surname>x</surname> B</string-name>"
                   "<mixed-citation publication-type=\"report\">r</mixed-citation></ref></back>",
                   "E:refmira[[&%report <\"s\"> [: <\"author\"> P(\"AB\")] [: <\"note\"> P(\"r\")]]]"},
        ImportCase{"<back><ref><year>1</year></ref></back>",
                   "error: missing or unreadable resource: jats import: ref without id"},
        ImportCase{"<back><ref id=\"a\"><year>1</year>",
                   "error: missing or unreadable resource: jats import: unterminated <ref>"},
        ImportCase{"<back><ref id=\"a\"><name><surname>A</surname>",
                   "error: missing or unreadable resource: jats import: unterminated <name>"},
        ImportCase{"<back><ref id=\"a\"><mixed-citation>a<i>b</i>",
                   "error: missing or unreadable resource: jats import: unterminated <mixed-citation>"},
        ImportCase{"<back>", "error: missing or unreadable resource: jats import: unterminated <back>"}));

struct Depth {
    std::size_t count;
    bool fails;
};

class JatsDepth : public ::testing::TestWithParam<Depth> {};

// The body counts as one level, each section one more, the paragraph one more.
TEST_P(JatsDepth, BoundsTheNesting) {
    const std::string shown =
        jats(body(nested(GetParam().count, "<sec><title>t</title>", "<p>x</p>", "</sec>")));
    if (GetParam().fails) {
        EXPECT_EQ(shown, "error: missing or unreadable resource: jats import: nesting deeper than 64 levels");
    } else {
        EXPECT_TRUE(shown.starts_with("solmira: [# ")) << shown;
    }
    EXPECT_EQ(nesting_depth(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Nesting, JatsDepth,
                         ::testing::Values(Depth{62, false}, Depth{63, true}, Depth{100000, true}));

}  // namespace
}  // namespace tolvo::vemra::test::jats_test
