// The HTML importer as case tables: the tokenizer and head filter, blocks,
// lists, inline content and links, tables, verse divisions, the errors and
// the nesting bound.
#include "libs/vemra/import/html/html.h"
#include "libs/vemra/import/import_cases.h"
#include "libs/vemra/import/nesting.h"

namespace tolvo::vemra::test::html_test {
namespace {

std::string html(std::string_view text, std::string_view refused = {}) {
    return imported_by(import_html, text, refused);
}

std::string expected_html(const std::string& expected) { return shown_as("ve-html", expected); }

class Html : public ::testing::TestWithParam<ImportCase> {};

TEST_P(Html, Imports) {
    EXPECT_EQ(html(GetParam().input, GetParam().refused), expected_html(GetParam().expected));
    EXPECT_EQ(nesting_depth(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Document, Html,
    ::testing::Values(
        ImportCase{"", ""},
        ImportCase{"<!DOCTYPE html><html><head><title>T</title><script>if (a < b) x();</script></head>"
                   "<body></body></html>",
                   ""},
        ImportCase{"<html><head><title>T</title></head><body><p>x</p></body></html>", "P(\"x\")"},
        ImportCase{"<!-->x<p>a</p>", "error: html import: bare text at block level: `x`"},
        ImportCase{"<!-- c --><P CLASS=\"k\">a</P>", "P(\"a\")"},
        ImportCase{"<p><![CDATA[a &lt; b]]></p>", "P(\"a &lt; b\")"},
        ImportCase{"<![CDATA[x & y]]>", "error: html import: bare text at block level: `x &amp; y`"},
        ImportCase{"<?xml version=\"1.0\"?><p>a</p>",
                   "error: html import: unsupported element at block level: `<?xml>`"},
        ImportCase{"<p title='a > b'>x</p>", "P(\"x\")"}));

INSTANTIATE_TEST_SUITE_P(
    Blocks, Html,
    ::testing::Values(
        ImportCase{"<h1>Title</h1><h3>Sub</h3><h6>six</h6>",
                   "P({# \"Title\"}) P({### \"Sub\"}) P({###### \"six\"})"},
        ImportCase{"<h01>One</h01><h+2>Two</h+2>", "P({# \"One\"}) P({## \"Two\"})"},
        ImportCase{"<h7>x</h7>", "error: html import: unsupported element at block level: `<h7>`"},
        ImportCase{"<p></p><p> a  b </p>", "P() P(\" a  b \")"},
        ImportCase{"<div class=\"note wide\" id=\"d1\"><p>x</p></div><div id=\"\"></div>",
                   "[_%note%wide#d1 P(\"x\")] [_]"},
        ImportCase{"<blockquote><p>q</p></blockquote>", "[> P(\"q\")]"},
        ImportCase{"<pre><code>if a &lt; b\n  c</code></pre>", "V(if a < b\n  c\n)"},
        ImportCase{"<pre>\n  x\n</pre><pre></pre>", "V(\n  x\n) V()"},
        ImportCase{"<img src=\"a.png\"><img src=\"b.png\"></img><img src=\"\"/>", "M(a.png) M(b.png) M()"}));

INSTANTIATE_TEST_SUITE_P(
    Lists, Html,
    ::testing::Values(
        ImportCase{"<ul>\n<li>a</li>\n<li><p>b</p><p>c</p></li></ul>", "[-- [- P(\"a\")] [- P(\"b\") P(\"c\")]]"},
        ImportCase{"<ol><li value=\"5\">a</li><li>b</li><li value=\" 7\">c</li></ol>",
                   "[.. [.() P(\"a\")] [.(2) P(\"b\")] [.(3) P(\"c\")]]"},
        ImportCase{"<ol><li value=\"1\">a</li><li value=\"2\">b</li></ol>", "[.. [.(1) P(\"a\")] [.(2) P(\"b\")]]"},
        ImportCase{"<ol><li value=\"+9\">a</li><li value=\"99999999999999999999\">b</li></ol>",
                   "[.. [.() P(\"a\")] [.(2) P(\"b\")]]"},
        ImportCase{"<ol><li>a</li><li>b</li></ol>", "[.. [.(1) P(\"a\")] [.(2) P(\"b\")]]"},
        ImportCase{"<ul><li><em>x</em> y</li><li></li></ul>", "[-- [- P({/ \"x\"} \" y\")] [-]]"},
        ImportCase{"<ul><li><ul><li>in</li></ul></li></ul>", "[-- [- [-- [- P(\"in\")]]]]"},
        ImportCase{"<ul><li> <em>x</em></li></ul>", "error: html import: unsupported element at block level: `<em>`"},
        ImportCase{"<ul><li><a href=\"u\">u</a></li></ul>",
                   "error: html import: unsupported element at block level: `<a>`"},
        ImportCase{"<ul><p>x</p></ul>", "error: html import: expected `<li>` or `</ul>`"},
        ImportCase{"<ol>text</ol>", "error: html import: expected `<li>` or `</ol>`"},
        ImportCase{"<ul><li>a</li>", "error: html import: expected `<li>` or `</ul>`"}));

INSTANTIATE_TEST_SUITE_P(
    Inline, Html,
    ::testing::Values(
        ImportCase{"<p>a <em>b <strong>c</strong></em> d</p>", "P(\"a \" {/ \"b \" {! \"c\"}} \" d\")"},
        ImportCase{"<p>x &amp; y&#33;</p>", "P(\"x & y!\")"},
        ImportCase{"<p><span class=\"sc big\">s</span><span id=\"here\"></span><span id=\"k\">t</span></p>",
                   "P({,%sc%big \"s\"} <<here>> {, \"t\"})"},
        ImportCase{"<p><span class=\"c\" id=\"k\"></span><span id=\"\"></span></p>", "P({,%c } {, })"},
        ImportCase{"<p><code>a &lt;b&gt;</code></p>", "P(`a <b>`)"},
        ImportCase{"<p><a href=\" http://x.org \">http://x.org</a></p>", "P({>< \"http://x.org\"})"},
        ImportCase{"<p><a href=\"u\"></a></p>", "P({>< \"u\"})"},
        ImportCase{"<p><a href=\"u.html\">the <em>guide</em></a></p>",
                   "P(\"the \" {/ \"guide\"} \" (\" {>< \"u.html\"} \")\")"},
        ImportCase{"<p><a>plain</a> <a href=\"\">text</a></p>", "P(\"plain\" \" \" \"text\")"},
        ImportCase{"<p><a class=\"x pointer\" href=\"#fn1\">1</a></p>", "P(@_>fn1)"},
        ImportCase{"<p><a class=\"pointer\" href=\"#\">#</a></p>", "P({>< \"#\"})"},
        ImportCase{"<p><a href=\"#fn1\">1</a></p>", "P(\"1\" \" (\" {>< \"#fn1\"} \")\")"}));

INSTANTIATE_TEST_SUITE_P(
    Tables, Html,
    ::testing::Values(
        ImportCase{"<table id=\"t\"><caption>Cap</caption><thead><tr><th>h</th></tr></thead>"
                   "<tbody><tr><td>d</td><th>e</th></tr></tbody></table>",
                   "[+#t <\"Cap\"> [+= [+: P(\"h\")] [+:]] [+- [+: P(\"d\")] [+: P(\"e\")]]]"},
        // A row wider than the header widens the table, as HTML lays it out
        ImportCase{"<table><tr><th>a</th><th>b</th><th>c</th></tr>"
                   "<tr><td colspan=\"3\">wide</td><td>more</td></tr></table>",
                   "[+ [+= [+: P(\"a\")] [+: P(\"b\")] [+: P(\"c\")] [+:]] "
                   "[+- [+: P(@+>(3) \" \" \"wide\")] [+: P(\"more\")]]]"},
        ImportCase{"<table><tr><th>a</th><th>b</th></tr><tr><td rowspan=\"2\">r</td><td>x</td></tr>"
                   "<tr><td>y</td><td>z</td></tr></table>",
                   "[+ [+= [+: P(\"a\")] [+: P(\"b\")] [+:]] [+- [+: P(@+_(2) \" \" \"r\")] [+: P(\"x\")]] "
                   "[+- [+: P(\"y\")] [+: P(\"z\")]]]"},
        // A row span stops at the last row
        ImportCase{"<table><tr><th>h</th><th>i</th></tr><tr><td rowspan=\"3\">r</td><td>x</td></tr></table>",
                   "[+ [+= [+: P(\"h\")] [+: P(\"i\")]] [+- [+: P(\"r\")] [+: P(\"x\")]]]"},
        ImportCase{"<table><tr><th>h</th></tr><tr><td colspan=\"5000\">x</td></tr></table>",
                   "[+ [+= [+: P(\"h\")]] [+- [+: P(@+>(5000) \" \" \"x\")]]]",
                   "table `+`, row 2: cells exceed the 1 column(s) the header names"},
        ImportCase{"<table><tr><th>a</th><th>b</th></tr><tr><th>c</th><td>d</td></tr></table>",
                   "[+ [+= [+: P(\"a\")] [+: P(\"b\")]] [+- [+: P(\"c\")] [+: P(\"d\")]]]"},
        ImportCase{"<table><tr></tr></table>", "[+ [+-]]"},
        ImportCase{"<table><tr><td>a</td><tr><td>b</td></table>", "[+ [+- [+: P(\"a\")]] [+- [+: P(\"b\")]]]"},
        ImportCase{"<table><tr><th>h</th><tr><td>b</td></table>", "[+ [+= [+: P(\"h\")]] [+- [+: P(\"b\")]]]"},
        ImportCase{"<table><tr><td>a</td>", "[+ [+- [+: P(\"a\")]]]"},
        ImportCase{"<table><td>lone</td></table>", "[+ [+- [+: P(\"lone\")]]]"},
        ImportCase{"<table>junk<colgroup><col/></colgroup></tr></table>", "[+]"},
        ImportCase{"<table><caption>A</caption><caption>B</caption></table>", "[+ <\"B\">]"},
        ImportCase{"<table id=\"\"><tr><td> </td></tr></table>", "[+ [+- [+:]]]"},
        ImportCase{"<table><tr><td colspan=\" 3 \">x</td><td colspan=\"1\" rowspan=\"2\">y</td></tr>"
                   "<tr><td>a</td><td>b</td><td>c</td></tr></table>",
                   "[+ [+- [+: P(@+>(3) \" \" \"x\")] [+: P(@+_(2) \" \" \"y\")]] [+- [+: P(\"a\")] [+: P(\"b\")] "
                   "[+: P(\"c\")]]]"},
        ImportCase{"<table><tr><td colspan=\"2\" rowspan=\"2\"></td><td rowspan=\"x\"><ul><li>i</li></ul></td>"
                   "</tr><tr><td>z</td></tr></table>",
                   "[+ [+- [+: P(@+>(2) @+_(2))] [+: [-- [- P(\"i\")]]]] [+- [+: P(\"z\")]]]"},
        ImportCase{"<table><tr><td>\n <p>a</p><p>b</p></td></tr></table>",
                   "[+ [+- [+: P(\"a\") P(\"b\")]]]"},
        ImportCase{"<table><tr><td>a<p>b</p></td></tr></table>",
                   "error: html import: unsupported inline element: `<p>`"},
        ImportCase{"<table><tr><td><img src=\"a\"/></td></tr></table>",
                   "error: html import: unsupported inline element: `<img>`"},
        ImportCase{"<div><table><tr><td>a</td></tr></div>", "error: html import: unclosed `<div>`"}));

INSTANTIATE_TEST_SUITE_P(
    Verse, Html,
    ::testing::Values(
        ImportCase{"<div class=\"verse w\" data-taxis=\"3\"><p class=\"verse-title\">T</p>"
                   "<p class=\"strophe\">a<br/>\nb<br>\n</p><p class=\"strophe\">c</p>"
                   "<p class=\"verse-attribution\">X</p></div>",
                   "[~~(3)%w <\"T\"> /\"a\" /\"b\" ; /\"c\"]", "inconsistent taxis: expected 1, found 3"},
        ImportCase{"<div class=\"verse\" data-taxis=\"three\"><p class=\"strophe\">a<br></br>b</p></div>",
                   "[~~ /\"a\" /\"b\"]"},
        ImportCase{"<div class=\"verse\"><p class=\"strophe\"></p><p class=\"strophe\">a<br/></p></div>",
                   "[~~ ; /\"a\"]"},
        ImportCase{"<div class=\"verse\"><p class=\"strophe\"><em>a<br/>b</em> c<br/>d</p></div>",
                   "[~~ /{/ \"a\"} /{/ \"b\"} \" c\" /\"d\"]"},
        ImportCase{"<div class=\"verse\"><p class=\"strophe\">x <span class=\"k\">a<br/></span>"
                   "<em><strong>b<br/>c</strong></em></p></div>",
                   "[~~ /\"x \" {,%k \"a\"} /{/ {! \"b\"}} /{/ {! \"c\"}}]"},
        ImportCase{"<div class=\"verse\"><p>x</p></div>", "error: html import: unsupported paragraph inside a verse"},
        ImportCase{"<div class=\"verse\"><p class=\"stanza\">x</p></div>",
                   "error: html import: unsupported paragraph inside a verse"},
        ImportCase{"<div class=\"verse\">x</div>", "error: html import: unsupported content inside a verse"},
        ImportCase{"<div class=\"verse\"><h1>x</h1></div>", "error: html import: unsupported content inside a verse"},
        ImportCase{"<div class=\"verse\"><p class=\"verse-title\">a<br/></p></div>",
                   "error: html import: unsupported inline element: `<br>`"},
        ImportCase{"<div class=\"verse\"><p class=\"strophe\">a</p>",
                   "error: html import: unterminated verse division"}));

INSTANTIATE_TEST_SUITE_P(
    Errors, Html,
    ::testing::Values(
        ImportCase{"<!-- x", "error: html import: unterminated comment"},
        ImportCase{"<![CDATA[x", "error: html import: unterminated CDATA section"},
        ImportCase{"<!DOCTYPE", "error: html import: unterminated declaration"},
        ImportCase{"<p title=\">x</p>", "error: html import: unterminated tag"},
        ImportCase{"< >", "error: html import: empty tag"},
        ImportCase{"<p a=b>x</p>", "error: html import: unquoted attribute value after `a`"},
        ImportCase{"hello", "error: html import: bare text at block level: `hello`"},
        ImportCase{"<div>\n text \n</div>", "error: html import: bare text at block level: `text`"},
        ImportCase{"</p>", "error: html import: unexpected `</p>`"},
        ImportCase{"<hr/>", "error: html import: unsupported element at block level: `<hr>`"},
        ImportCase{"<div><p>x</p>", "error: html import: unclosed `<div>`"},
        ImportCase{"<p>x", "error: html import: unclosed `<p>`"},
        ImportCase{"<p>x</em></p>", "error: html import: unexpected `</em>`"},
        ImportCase{"<p>a<br>b</p>", "error: html import: unsupported inline element: `<br>`"},
        ImportCase{"<p><img src=\"a\"/></p>", "error: html import: unsupported inline element: `<img>`"},
        ImportCase{"<p><code>a<em>b</em></code></p>", "error: html import: unclosed `<code>`"},
        ImportCase{"<p><code>", "error: html import: unclosed `<code>`"},
        ImportCase{"<img/>", "error: html import: img without src"},
        ImportCase{"<pre><code>x</pre>", "error: html import: unclosed `<code>` in `<pre>`"},
        ImportCase{"<pre>x<em>y</em></pre>", "error: html import: unclosed `<pre>`"}));

// The document counts as one level, each division and paragraph as one more.
struct Depth {
    std::size_t divisions;
    std::string inner;
    bool fails;
};

class HtmlDepth : public ::testing::TestWithParam<Depth> {};

TEST_P(HtmlDepth, BoundsTheNesting) {
    const Depth& c = GetParam();
    const std::string shown = html(nested(c.divisions, "<div>", c.inner, "</div>"));
    if (c.fails) {
        EXPECT_EQ(shown, "error: html import: nesting deeper than 64 levels");
    } else {
        EXPECT_TRUE(shown.starts_with("ve-html: [_")) << shown;
    }
    EXPECT_EQ(nesting_depth(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Nesting, HtmlDepth,
                         ::testing::Values(Depth{63, "", false}, Depth{64, "", true}, Depth{62, "<p>x</p>", false},
                                           Depth{63, "<p>x</p>", true},
                                           Depth{62, "<table><tr><td>x</td></tr></table>", true},
                                           Depth{100000, "", true}));

}  // namespace
}  // namespace tolvo::vemra::test::html_test
