#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/html/adapter.h"
#include "formats/html/document.h"
#include "formats/html/nesting.h"

namespace tolvo {
namespace {

using html::HtmlDocument;
using html::HtmlNode;

std::string name_of(const HtmlDocument& doc, std::uint32_t id) {
    const HtmlNode& n = doc.nodes[id];
    return n.name == html::kNoName ? "" : doc.names.text(n.name);
}

// The n-th element of that name in document order (from 0); 0 when there is none.
std::uint32_t find(const HtmlDocument& doc, std::string_view name, std::size_t n = 0) {
    for (std::uint32_t id = 1; id < doc.nodes.size(); ++id)
        if (name_of(doc, id) == name && n-- == 0) return id;
    return 0;
}

// A node's content as "t:text" and "e:name" items.
std::vector<std::string> content(const HtmlDocument& doc, std::uint32_t id) {
    std::vector<std::string> out;
    const HtmlNode& n = doc.nodes[id];
    for (const html::HtmlContentItem& item : doc.items(n)) {
        if (item.is_element()) out.push_back("e:" + name_of(doc, doc.children(n)[item.begin]));
        else out.push_back("t:" + std::string(doc.run_of(item)));
    }
    return out;
}

std::vector<std::string> child_names(const HtmlDocument& doc, std::uint32_t id) {
    std::vector<std::string> out;
    for (std::uint32_t child : doc.children(doc.nodes[id])) out.push_back(name_of(doc, child));
    return out;
}

using Items = std::vector<std::string>;
using namespace std::literals;

TEST(HtmlDocument, EmptyTextGivesHtmlHeadBody) {
    const HtmlDocument doc = html::read_html_document("");
    ASSERT_EQ(doc.nodes.size(), 4u);
    EXPECT_EQ(name_of(doc, 1), "html");
    EXPECT_EQ(name_of(doc, 2), "head");
    EXPECT_EQ(name_of(doc, 3), "body");
    EXPECT_EQ(content(doc, 0), Items{"e:html"});
    EXPECT_EQ(doc.nodes[0].parent, html::kNoNode);
    for (std::uint32_t id : {2u, 3u}) EXPECT_TRUE(content(doc, id).empty());
    EXPECT_EQ(content(doc, 1), (Items{"e:head", "e:body"}));
    EXPECT_TRUE(doc.text.empty());
}

struct ContentCase {
    const char* what;
    std::string_view text;
    const char* element;
    Items items;
};

TEST(HtmlDocument, ContentRunsAndElements) {
    const ContentCase cases[] = {
        {"a comment splits a run", "<p>x<!-- c -->y</p>", "p", {"t:x", "t:y"}},
        {"white space between elements is a run", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>", "ul",
         {"t:\n", "e:li", "t:\n", "e:li", "t:\n"}},
        {"references decode, runs merge", "<p>a&amp;b<b>c</b>d&#x41;</p>", "p", {"t:a&b", "e:b", "t:dA"}},
        {"template contents are children", "<body><template><p>x</p></template>", "template", {"e:p"}},
        {"a body noscript holds text only", "<body><noscript><p>a</p></noscript>", "noscript", {"t:<p>a</p>"}},
        {"noscript text ends at its end tag in any case", "<body><noscript>a</noscriptx>b</NOSCRIPT >c", "noscript",
         {"t:a</noscriptx>b"}},
        {"noscript text runs to the end unclosed", "<body><noscript>a<b>", "noscript", {"t:a<b>"}},
        {"noscript text as the tokenizer sees it", "<body><noscript>a\r\nb\rc\0d</noscript>"sv, "noscript",
         {"t:a\nb\nc\xEF\xBF\xBD" "d"}},
        {"a noscript inside a noscript is text", "<body><noscript><noscript>a</noscript>b</noscript>", "body",
         {"e:noscript", "t:b"}},
        {"input cut inside a tag", "<p>a<b cla", "p", {"t:a"}},
    };
    for (const ContentCase& c : cases) {
        const HtmlDocument doc = html::read_html_document(c.text);
        const std::uint32_t id = find(doc, c.element);
        ASSERT_NE(id, 0u) << c.what;
        EXPECT_EQ(content(doc, id), c.items) << c.what;
    }
}

TEST(HtmlDocument, HeadNoscriptKeepsLaterHeadElements) {
    const HtmlDocument doc = html::read_html_document("<head><noscript><img src=x></noscript><title>t</title>");
    EXPECT_EQ(child_names(doc, find(doc, "head")), (Items{"noscript", "title"}));
    EXPECT_EQ(content(doc, find(doc, "noscript")), Items{"t:<img src=x>"});
    EXPECT_EQ(find(doc, "img"), 0u);
    EXPECT_EQ(doc.text_of(doc.nodes[find(doc, "title")]), "t");
}

TEST(HtmlDocument, NumberingFollowsDocumentOrder) {
    const HtmlDocument doc =
        html::read_html_document("<!DOCTYPE html><!-- before --><html><body><div><p>1</p><p>2</p></div><p>3</p>");
    EXPECT_EQ(name_of(doc, 1), "html");
    const std::uint32_t div = find(doc, "div");
    EXPECT_EQ(find(doc, "p", 0), div + 1);
    EXPECT_EQ(find(doc, "p", 1), div + 2);
    EXPECT_EQ(find(doc, "p", 2), div + 3);
    EXPECT_EQ(doc.nodes[div + 3].parent, find(doc, "body"));
    // A node's text content is its range of the one text buffer.
    EXPECT_EQ(doc.text_of(doc.nodes[find(doc, "body")]), "123");
    EXPECT_EQ(doc.text_of(doc.nodes[div]), "12");
    EXPECT_EQ(doc.text_of(doc.nodes[0]), "123");
}

TEST(HtmlDocument, IdsFirstInDocumentOrderEmptyIncluded) {
    const HtmlDocument doc = html::read_html_document("<p id=a>1</p><p id=a>2</p><b id=\"\">3</b><i id=' a'>4</i>");
    ASSERT_EQ(doc.ids.count("a"), 1u);
    EXPECT_EQ(doc.ids.at("a"), find(doc, "p", 0));
    EXPECT_EQ(doc.ids.at(""), find(doc, "b"));
    EXPECT_EQ(doc.ids.at(" a"), find(doc, "i"));
}

std::vector<std::pair<std::string, std::string>> attributes(const HtmlDocument& doc, std::uint32_t id) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const html::HtmlAttribute& a : doc.attributes(doc.nodes[id]))
        out.emplace_back(doc.names.text(a.name), std::string(doc.value_of(a)));
    return out;
}

TEST(HtmlDocument, NamesAndAttributesAsTheTreeBuilderGivesThem) {
    using Attrs = std::vector<std::pair<std::string, std::string>>;
    const HtmlDocument doc = html::read_html_document(
        "<html A=1><body><html b=2 a=3><P CLASS=x class=y>t</P><My-Widget>w</My-Widget>"
        "<svg viewbox='0 0 1 1'><clippath/><a xlink:href=#t>l</a></svg>");
    EXPECT_EQ(attributes(doc, 1), (Attrs{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(attributes(doc, find(doc, "p")), (Attrs{{"class", "x"}}));
    EXPECT_NE(find(doc, "my-widget"), 0u);
    EXPECT_NE(find(doc, "clipPath"), 0u);
    EXPECT_EQ(attributes(doc, find(doc, "svg")), (Attrs{{"viewBox", "0 0 1 1"}}));
    EXPECT_EQ(attributes(doc, find(doc, "a")), (Attrs{{"href", "#t"}}));
}

std::string repeat(std::string_view unit, std::size_t n) {
    std::string out;
    out.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// The deepest element's depth below the root element.
std::size_t max_depth(const HtmlDocument& doc) {
    std::vector<std::size_t> depth(doc.nodes.size(), 0);
    std::size_t deepest = 0;
    for (std::uint32_t id = 2; id < doc.nodes.size(); ++id) {
        depth[id] = depth[doc.nodes[id].parent] + 1;
        deepest = std::max(deepest, depth[id]);
    }
    return deepest;
}

// Pages nested 200,000 deep read in bounded depth, with the text kept.
TEST(HtmlDocument, DeepNestingIsBounded) {
    constexpr std::size_t kLevels = 200000;
    for (std::string_view unit : {"<div>", "<span>", "<ul><li>", "<table><tr><td>", "<b>", "<sup><a href=#n>",
                                  "<span epub:type=footnote>"}) {
        const HtmlDocument doc = html::read_html_document(repeat(unit, kLevels) + "deep");
        // An implied tbody adds one level per table.
        EXPECT_LE(max_depth(doc), html::kMaxElementDepth * 4 / 3 + 2) << unit;
        EXPECT_TRUE(doc.text.ends_with("deep")) << unit;
    }
}

// Markup the tree builder keeps open though a count of start and end tags would see it
// closed counts towards the bound.
TEST(HtmlDocument, MarkupThatStaysOpenCountsTowardsTheBound) {
    const std::string_view units[] = {
        "<span><div></span>",  // the end tag cannot close past the div
        "<a><div>",            // a second link closes the first, not the div
        "<div></x>",
        "<div/>",              // not self-closing outside svg and math
        "<!-- --!><div>",
        "<dl><dt><div>",
        "<form><div>",
        "<svg><g>",
        "<p><blockquote>",
        "<td><span><div></td>",      // outside a table a cell is no element
        "<optgroup><option><div>",  // outside a select an optgroup nests
        "</h2><rt>",                // outside a ruby an rt nests
        "<mi><ruby>x<li><rt>",      // the rt closes the list item
        "<center><p><math><mi>",    // the mi bounds the paragraph's scope
        "<template><div><svg><math><div>",
        "<ul></form><form>",
        "<svg><td><select></textarea><link>",  // foreign content has no void or raw text elements
    };
    for (std::string_view unit : units) {
        EXPECT_GT(max_depth(html::read_html_document(repeat(unit, 200))), 200u) << unit;
        const std::optional<std::string> bounded = html::bound_nesting(repeat(unit, 200), 16);
        ASSERT_TRUE(bounded) << unit;
        const HtmlDocument doc = html::read_html_document(*bounded);
        EXPECT_LE(max_depth(doc), 16u * 4 / 3 + 2) << unit;
    }
}

// Past the bound, start tags and as many end tags of their name are left out; the text and
// the elements below the bound stay where they were.
TEST(HtmlDocument, NestingPastTheBoundLeavesOutTags) {
    const auto bounded = [](std::string_view text) { return html::bound_nesting(text, 3).value_or("(same)"); };
    EXPECT_EQ(bounded("<div>a<div>b<div>c<div>d<div>e</div>f</div>g</div>h</div>i</div>j"),
              "<div>a<div>b<div>cdefg</div>h</div>i</div>j");
    EXPECT_EQ(bounded("<i><b><u><s>x</s></u></b></i>y"), "<i><b><u>x</u></b></i>y");
    EXPECT_EQ(bounded("<div><p>1<p>2<p>3<p>4<p>5</div>"), "(same)");

    std::string text = repeat("<div>", html::kMaxElementDepth + 3) + "x" + repeat("</div>", html::kMaxElementDepth + 3) + "y";
    const HtmlDocument doc = html::read_html_document(text);
    EXPECT_EQ(max_depth(doc), html::kMaxElementDepth + 1);  // body counts
    const std::uint32_t body = find(doc, "body");
    EXPECT_EQ(content(doc, body), (Items{"e:div", "t:y"}));
    EXPECT_EQ(content(doc, find(doc, "div", html::kMaxElementDepth - 1)), Items{"t:x"});
}

// Markup that the tree builder closes or does not nest, repeated far past a small bound, is
// left as it stands: the bound sees what is open as the tree builder does.
TEST(HtmlDocument, NestingBelowTheBoundIsUnchanged) {
    struct Case {
        std::string_view before;
        std::string_view unit;
    };
    const Case cases[] = {
        {"", "<p>a"}, {"<ul>", "<li>a"}, {"", "<ul><li>a</ul>"}, {"<dl>", "<dt>a<dd>b"},
        {"<table>", "<tr><td>a<td>b"}, {"<table><tr>", "<td><span>a</td>"}, {"", "<a name=n>a"},
        {"", "<p><span>a"}, {"", "<h2>a<h3>b"}, {"", "<option>a"}, {"<select>", "<optgroup><option>a"},
        {"", "<table><tr><td>a</table>"}, {"", "<div><span><i>a</div>"}, {"", "<button>a"}, {"", "<nobr>a"},
        {"", "<ruby>a<rt>b<rp>c</ruby>"}, {"", "<svg><path/></svg>"}, {"", "<table><table>"},
        {"", "<form><form>"}, {"", "<script><div><div></script>"}, {"", "<title><div></title>"},
        {"", "<textarea><div>"}, {"", "<!-- <div> -->"}, {"", "<div title='>'></div>"},
        {"", "<p><table><tr><td>a</table>"}, {"<ul>", "<dl><dd><div>a</dl>"}, {"", "<td><tr><div></div>"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(c.before) + repeat(c.unit, 200);
        EXPECT_LE(max_depth(html::read_html_document(text)), 16u) << c.unit;
        EXPECT_EQ(html::bound_nesting(text, 16), std::nullopt) << c.unit;
    }
}

// A 100 MB attribute value is read once into the values, in memory that grows with the input.
TEST(HtmlDocument, HugeAttributeInBoundedMemory) {
    constexpr std::size_t kSize = 100'000'000;
    std::string text = "<p title=\"";
    text.append(kSize, 'a');
    text += "\">x</p><i>";
    const HtmlDocument doc = html::read_html_document(text);
    const HtmlNode& p = doc.nodes[find(doc, "p")];
    ASSERT_EQ(p.attrs_count, 1u);
    EXPECT_EQ(doc.value_of(doc.attributes(p)[0]).size(), kSize);
    EXPECT_EQ(doc.text_of(p), "x");
#if !defined(__has_feature)
    // The clang builds run under the address sanitizer, which keeps freed blocks: its peak says
    // nothing of ours.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(static_cast<std::size_t>(usage.ru_maxrss) * 1024, 8 * kSize);
#endif
}

TEST(HtmlDocument, ManyNoscripts) {
    std::string text = "<body>";
    for (int i = 0; i < 100000; ++i) text += "<noscript><i>" + std::to_string(i) + "</i></noscript>";
    const HtmlDocument doc = html::read_html_document(text);
    EXPECT_EQ(child_names(doc, find(doc, "body")).size(), 100000u);
    EXPECT_EQ(find(doc, "i"), 0u);
    EXPECT_EQ(content(doc, find(doc, "noscript", 99999)), Items{"t:<i>99999</i>"});
}

}  // namespace
}  // namespace tolvo
