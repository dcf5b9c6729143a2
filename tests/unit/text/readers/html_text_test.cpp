#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/url/url.h"
#include "core/value/text.h"
#include "formats/html/nesting.h"
#include "text/readers/html/html_text.h"

namespace tolvo {
namespace {

std::string opt(const std::optional<std::string>& text) { return text ? "'" + *text + "'" : "-"; }

std::string container_line(const ContainerKind& kind) {
    if (std::holds_alternative<container::Blockquote>(kind)) return "quote";
    if (std::holds_alternative<container::UnorderedList>(kind)) return "ul";
    if (const auto* ol = std::get_if<container::OrderedList>(&kind)) return "ol " + std::to_string(ol->start);
    if (std::holds_alternative<container::Item>(kind)) return "item";
    if (const auto* note = std::get_if<container::Note>(&kind))
        return "note " + note->id + " " + std::to_string(note->note_kind);
    return "other";
}

// One line per draft, so a case reads as the list of drafts it must give.
std::string line(const DraftBlock& block) {
    if (const auto* d = std::get_if<draft::Heading>(&block)) return "h" + std::to_string(d->level) + " '" + d->text + "'";
    if (const auto* d = std::get_if<draft::Paragraph>(&block)) return "p '" + d->text + "'";
    if (const auto* d = std::get_if<draft::Text>(&block)) return "text '" + d->text + "'";
    if (const auto* d = std::get_if<draft::Open>(&block)) return "open " + container_line(d->container) + " " + opt(d->title);
    if (const auto* d = std::get_if<draft::Close>(&block)) return "close " + opt(d->attribution);
    if (const auto* d = std::get_if<draft::Verbatim>(&block)) return "pre " + opt(d->lang) + " '" + d->text + "'";
    if (const auto* d = std::get_if<draft::Callout>(&block))
        return "noteref " + std::to_string(d->note_kind) + " " + d->id + (d->at ? " at" : "");
    if (const auto* d = std::get_if<draft::Ref>(&block))
        return "ref " + std::to_string(d->internal) + " " + opt(d->text) + " " + d->target;
    if (const auto* d = std::get_if<draft::Anchor>(&block)) return "anchor " + d->id;
    if (const auto* d = std::get_if<draft::Id>(&block)) return "id " + d->id;
    if (const auto* d = std::get_if<draft::Table>(&block)) {
        std::string out = "table " + opt(d->caption) + " [";
        if (d->header)
            for (const std::string& h : *d->header) out += h + ";";
        out += "]";
        for (const auto& row : d->rows) {
            out += " |";
            for (const DraftCell& c : row) out += " " + (c.label ? *c.label + "=" : std::string()) + c.text;
        }
        return out;
    }
    return "unexpected draft " + std::to_string(block.index());
}

std::vector<std::string> lines(std::string_view html) {
    std::vector<std::string> out;
    for (const DraftBlock& block : read_html_drafts(html)) out.push_back(line(block));
    return out;
}

struct DraftCase {
    const char* html;
    std::vector<std::string> drafts;
};

class HtmlDrafts : public ::testing::TestWithParam<DraftCase> {};

TEST_P(HtmlDrafts, ReadsThePageBody) { EXPECT_EQ(lines(GetParam().html), GetParam().drafts) << GetParam().html; }

INSTANTIATE_TEST_SUITE_P(Body, HtmlDrafts, ::testing::Values(
    DraftCase{"", {}},
    DraftCase{"<p>a<b>b</b> c</p>", {"p 'ab c'"}},
    // A line break parts words inside inline content as it does between blocks.
    DraftCase{"<p>one<br>two</p>", {"p 'one two'"}},
    DraftCase{"<div>one<br>two</div>", {"text 'one two'"}},
    DraftCase{"<div>a</div>b", {"text 'ab'"}},
    DraftCase{"<div>a</div><p>b</p>", {"text 'a'", "p 'b'"}},
    DraftCase{"<p>x</p>  \n <p>y</p>", {"p 'x'", "p 'y'"}},
    DraftCase{"<nav>n</nav><header>h</header><footer>f</footer><aside>s</aside><form><label>l</label><p>i</p></form>"
              "<p>a<script>x</script><style>y</style><img alt=z><span aria-hidden=true>q</span>"
              "<span role=navigation>r</span><span role='navigation main'>b</span></p>",
              {"p 'ab'"}},
    DraftCase{"<div role='navigation main'>kept</div><div role=presentation>gone</div>", {"text 'kept'"}},
    DraftCase{"<aside epub:type='footnote' id='fn1'><p>x</p><p>y</p></aside>",
              {"open note fn1 0 -", "p 'x'", "p 'y'", "close -"}},
    DraftCase{"<a epub:type='noteref' href='notes.xhtml#fn1#x'>1</a>", {"noteref 255 fn1"}},
    DraftCase{"<a role='doc-noteref' href='n.xhtml'>1</a>", {"noteref 255 "}},
    DraftCase{"<aside epub:type='marginalia'>a</aside><aside epub:type='marginalia'>b</aside>",
              {"noteref 2 m1", "open note m1 2 -", "text 'a'", "close -", "noteref 2 m2", "open note m2 2 -",
               "text 'b'", "close -"}},
    DraftCase{"<div epub:type='rearnote' id=e>x</div><div role='doc-endnote' id=f>y</div>",
              {"open note e 1 -", "text 'x'", "close -", "open note f 1 -", "text 'y'", "close -"}},
    DraftCase{"<p id=p1>see <a href='#s2'>there</a><span id=x></span></p>",
              {"p 'see there'", "id p1", "ref 1 'there' #s2", "anchor x"}},
    DraftCase{"<section id=s><p>x</p></section>", {"p 'x'"}},
    DraftCase{"<div>x <a href='#y'>y</a></div>", {"text 'x y'"}},
    DraftCase{"<p>a<a href=' b.html '></a><a href=''>c</a></p>", {"p 'ac'", "ref 0 - b.html"}},
    DraftCase{"<p>t<span epub:type=footnote id=n1>in <b>it</b><a epub:type=noteref href=#z>z</a></span>"
              "<a epub:type=noteref href=#n1>1</a>.</p>",
              {"p 't.'", "open note n1 0 -", "text 'in it'", "close -", "noteref 255 n1"}},
    DraftCase{"<p><a href=#o id=l>out <span epub:type=marginalia>m</span>er</a></p>",
              {"p 'out er'", "anchor l", "ref 1 'out er' #o", "noteref 2 m1", "open note m1 2 -", "text 'm'",
               "close -"}},
    DraftCase{"<h2 id=' h '>Title <a href=x>x</a></h2>", {"h2 'Title x'", "id h", "ref 0 'x' x"}},
    DraftCase{"<ol start=5><li>a</li></ol><ol start=five><li>b</li></ol><ol start=' 5'></ol><ol start=+7></ol>"
              "<ol start=-2></ol><ol start=+-2></ol>",
              {"open ol 5 -", "open item -", "text 'a'", "close -", "close -", "open ol 1 -", "open item -",
               "text 'b'", "close -", "close -", "open ol 1 -", "close -", "open ol 7 -", "close -", "open ol 1 -",
               "close -", "open ol 1 -", "close -"}},
    DraftCase{"<dl><dd>lead</dd><dt>A</dt><dt>B</dt><dd>C</dd><div><dt>D</dt><dd>E</dd><dd>F</dd></div><dt>G</dt></dl>",
              {"open ul -", "open item 'A, B'", "text 'C'", "close -", "open item 'D'", "text 'E'", "text 'F'",
               "close -", "open item 'G'", "close -", "close -"}},
    DraftCase{"<blockquote id=q><p>q</p><footer>who</footer></blockquote>",
              {"open quote -", "id q", "p 'q'", "close 'who'"}},
    DraftCase{"<blockquote>a<cite>one</cite>b<cite>two</cite></blockquote>", {"open quote -", "text 'aoneb'", "close 'two'"}},
    DraftCase{"<figure><blockquote>q</blockquote><figcaption>c</figcaption><p>gone</p></figure>",
              {"open quote -", "text 'q'", "close 'c'"}},
    DraftCase{"<figure><blockquote>q<footer>f</footer></blockquote><figcaption>c</figcaption></figure>",
              {"open quote -", "text 'q'", "close 'f'"}},
    DraftCase{"<figure><img><figcaption>c</figcaption></figure>", {"p 'c'"}},
    DraftCase{"<pre><code class='hl language-json'>{}</code></pre>", {"pre 'json' '{}'"}},
    DraftCase{"<pre class='language-'>  x\n  y</pre>", {"pre - '  x\n  y'"}},
    DraftCase{"<hr>a<hr>b", {"text 'a'", "text 'b'"}},
    DraftCase{"<table><tr><th>Cap</th></tr><tr><th>A</th><th>B</th></tr><tr><th>Name</th><td>Ann</td><td>x</td></tr>"
              "<tr><th></th><td>y</td></tr><tr><th>z</th><td></td></tr><tr><td>1</td><td></td></tr><tr></tr></table>",
              {"table 'Cap' [A;B;] | Name=Ann x | y | z | 1 "}},
    DraftCase{"<table><caption>C</caption><thead><tr><td>h</td></tr></thead><tbody><tr><th>only</th></tr></tbody></table>",
              {"table 'C' [h;] | only"}},
    DraftCase{"<table><caption>C</caption><tr><th>one</th></tr><tr><td>a</td></tr></table>", {"table 'C' [] | one | a"}}));

// Nesting this deep must neither grow the call stack nor take time by the square of the depth.
TEST(HtmlDrafts, DeepNestingReadsWhole) {
    std::string notes;
    for (int i = 0; i < 200000; ++i) notes += "<span epub:type=footnote>";
    const std::vector<DraftBlock> blocks = read_html_drafts(notes + "x");
    std::size_t opened = 0;
    for (const DraftBlock& d : blocks) opened += std::holds_alternative<draft::Open>(d);
    // Notes nested past the page's element depth bound are read as the text of the deepest.
    EXPECT_EQ(opened, html::kMaxElementDepth);
    // Inside a paragraph only the outermost note is kept, with the text of its own level.
    EXPECT_EQ(lines("<p>a" + notes + "x</p>"), (std::vector<std::string>{"p 'a'", "open note  0 -", "close -"}));
    EXPECT_EQ(lines("<p>a<span epub:type=footnote>y" + notes + "x</p>"),
              (std::vector<std::string>{"p 'a'", "open note  0 -", "text 'y'", "close -"}));
}

TEST(HtmlMeta, ReadsTheHead) {
    const html::HtmlDocument doc = html::read_html_document(
        "<html lang=de><head><title> Hello \n world </title>"
        "<meta name=Keywords content='a, b,,a'><meta property='article:tag' content=A>"
        "<meta name=AUTHOR content=X><meta name=dc.creator content=Y><meta content=nokey>"
        "<meta property='article:published_time' content='2024-03-01T10:00:00Z'>"
        "<meta property='article:modified_time' content=yesterday><meta name=schema:dateModified content=2024-01-01>"
        "<link rel=canonical href=http://a.example/><link rel=Canonical href=http://b.example/></head>"
        "<body><a rel='nofollow tag' href=t>  Tag  one </a><a rel=tags>no</a></body></html>");
    const DocumentMeta meta = read_html_meta(doc);
    EXPECT_EQ(meta.title, "Hello world");
    EXPECT_EQ(meta.keywords, (std::vector<std::string>{"a", "b", "Tag one"}));
    EXPECT_EQ(meta.author, "X");
    ASSERT_TRUE(meta.published);
    EXPECT_EQ(value_display(*meta.published).substr(0, 19), "2024-03-01T10:00:00");
    EXPECT_FALSE(meta.modified);
    std::vector<std::string> keys;
    for (const auto& [key, values] : meta.entries) keys.push_back(key + "=" + std::to_string(values.size()));
    EXPECT_EQ(keys, (std::vector<std::string>{"title=1", "lang=1", "canonical=1", "Keywords=1", "article:tag=1",
                                              "AUTHOR=1", "dc.creator=1", "article:published_time=1",
                                              "article:modified_time=1", "schema:dateModified=1", "rel:tag=1"}));
}

TEST(HtmlMeta, EmptyPageHasNothing) {
    const DocumentMeta meta = read_html_meta(html::read_html_document("<p>x</p>"));
    EXPECT_TRUE(meta.entries.empty());
    EXPECT_TRUE(meta.keywords.empty());
    EXPECT_FALSE(meta.title || meta.description || meta.author || meta.category || meta.published || meta.modified);
}

TEST(HtmlMeta, TitleFallsBackWithoutAnEntry) {
    const DocumentMeta meta =
        read_html_meta(html::read_html_document("<head><title> </title><meta property=og:title content=T></head>"));
    EXPECT_EQ(meta.title, "T");
    EXPECT_EQ(meta.entries.size(), 1u);
    EXPECT_EQ(meta.entries[0].first, "og:title");
}

TEST(HtmlMeta, FlattensJsonLd) {
    const DocumentMeta meta = read_html_meta(html::read_html_document(
        "<script type='application/ld+json'>[{\"@context\":\"x\",\"headline\":\"H\",\"keywords\":[\"k1\",[\"k2\"]],"
        "\"author\":{\"@type\":\"Person\",\"name\":\"Ann\",\"n\":null,\"tags\":[1]},\"wordCount\":12,"
        "\"ratio\":0.5,\"big\":1e300,\"free\":true,\"headline\":\"H2\"},{\"name\":\"N\"}, 3]</script>"
        "<script type='application/ld+json'>{\"name\": broken</script>"
        "<script type='application/ld+json'>{\"articleSection\":\"S\",\"datePublished\":\" 2020-02-03 \"}</script>"));
    std::vector<std::string> got;
    for (const auto& [key, values] : meta.entries)
        for (const std::string& v : values) got.push_back(key + "=" + v);
    // A repeated member replaces the first where it stood.
    EXPECT_EQ(got, (std::vector<std::string>{"schema:headline=H2", "schema:keywords=k1", "schema:keywords=k2",
                                             "schema:author.@type=Person", "schema:author.name=Ann",
                                             "schema:wordCount=12", "schema:ratio=0.5", "schema:big=1e+300",
                                             "schema:free=true", "schema:name=N", "schema:articleSection=S",
                                             "schema:datePublished=2020-02-03"}));
    EXPECT_EQ(meta.title, "H2");
    EXPECT_EQ(meta.author, "Ann");
    EXPECT_EQ(meta.category, "S");
    EXPECT_EQ(meta.keywords, (std::vector<std::string>{"k1", "k2"}));
    EXPECT_TRUE(meta.published);
}

TEST(HtmlMeta, DeepJsonLdIsRead) {
    std::string deep(10000, '[');
    deep += "\"x\"" + std::string(10000, ']');
    const DocumentMeta meta = read_html_meta(html::read_html_document(
        "<script type='application/ld+json'>{\"a\":" + deep + ",\"b\":{\"c\":" + deep + "}}</script>"));
    ASSERT_EQ(meta.entries.size(), 1u);
    EXPECT_EQ(meta.entries[0].first, "schema:a");
}

TEST(HtmlMeta, BaseHref) {
    EXPECT_EQ(html_base_href(html::read_html_document("<head><base href=' ../z/ '></head>")), "../z/");
    EXPECT_EQ(html_base_href(html::read_html_document("<head><base target=x><base href=a/></head>")), "a/");
    EXPECT_EQ(html_base_href(html::read_html_document("<head><base href='  '><base href=a/></head>")), std::nullopt);
    EXPECT_EQ(html_base_href(html::read_html_document("<p>x</p>")), std::nullopt);
}

struct UrlCase {
    const char* head;
    std::optional<std::string> address;
    std::optional<std::string> link_base;
};

class HtmlUrls : public ::testing::TestWithParam<UrlCase> {};

TEST_P(HtmlUrls, SetsAddressAndBase) {
    const TextModel model = read_html_text(std::string("<head>") + GetParam().head + "</head><p>x</p>");
    EXPECT_EQ(model.base_url ? std::optional(serialize_url(*model.base_url)) : std::nullopt, GetParam().address);
    EXPECT_EQ(model.canonical_url ? std::optional(serialize_url(*model.canonical_url)) : std::nullopt,
              GetParam().link_base);
}

INSTANTIATE_TEST_SUITE_P(Head, HtmlUrls, ::testing::Values(
    UrlCase{"<link rel=canonical href=https://ex.org/x/y><base href=../z/>", "https://ex.org/x/y", "https://ex.org/z/"},
    UrlCase{"<base href=../z/>", std::nullopt, std::nullopt},
    UrlCase{"<base href=https://b.org/d/>", std::nullopt, "https://b.org/d/"},
    UrlCase{"<link rel=canonical href=https://a.org/><link rel=canonical href=https://c.org/><base href=https://b.org/>",
            std::nullopt, "https://b.org/"},
    UrlCase{"<link rel=canonical href=rel/path><base href=https://b.org/>", std::nullopt, "https://b.org/"},
    UrlCase{"<link rel=canonical href=https://ex.org/>", "https://ex.org/", std::nullopt}));

}  // namespace
}  // namespace tolvo
