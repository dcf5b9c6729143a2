#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/value/text.h"
#include "formats/html/adapter.h"

namespace tolvo {
namespace {

// The n-th element of that name in document order (from 0).
NodeId find(const HtmlAdapter& a, std::string_view name, std::size_t n = 0) {
    for (NodeId id = 1; id < a.document().nodes.size(); ++id)
        if (a.name(id) == name && n-- == 0) return id;
    ADD_FAILURE() << "no " << name;
    return 0;
}

std::optional<std::string> text(const std::optional<Value>& v) {
    if (!v) return std::nullopt;
    return value_literal(*v);
}

// The texts of a list value.
std::optional<std::vector<std::string>> texts(const std::optional<Value>& v) {
    if (!v || !v->is_list()) return std::nullopt;
    std::vector<std::string> out;
    for (const Value& item : v->as_list()) out.push_back(*item.if_text());
    return out;
}

using Texts = std::vector<std::string>;

std::string quoted(std::string_view s) { return value_literal(Value::make_text(s)); }

TEST(HtmlAdapter, TreeOperations) {
    const HtmlAdapter a = parse_html("<p title=t class=c id=i>a<b>b</b>c</p><ul>\n<li>x</li>\n</ul>");
    EXPECT_EQ(a.root(), 0u);
    EXPECT_EQ(a.children(0), std::vector<NodeId>{1});
    EXPECT_EQ(a.name(0), std::nullopt);
    EXPECT_EQ(a.parent(0), std::nullopt);
    const NodeId p = find(a, "p");
    EXPECT_EQ(a.member_names(p), (std::vector<std::string>{"title", "class", "id"}));
    EXPECT_EQ(texts(a.metadata(p, "attrs")), (Texts{"class", "id", "title"}));
    EXPECT_EQ(text(a.metadata(p, "n-attrs")), "3");
    EXPECT_EQ(text(a.metadata(p, "tag")), quoted("p"));
    EXPECT_EQ(text(a.metadata(0, "n-attrs")), "0");
    EXPECT_EQ(a.metadata(0, "tag"), std::nullopt);
    EXPECT_EQ(texts(a.metadata(0, "attrs")), Texts{});
    EXPECT_EQ(a.metadata(p, "other"), std::nullopt);
    EXPECT_EQ(text(a.default_value(p)), quoted("abc"));
    EXPECT_EQ(text(a.default_value(find(a, "ul"))), quoted("\nx\n"));
    EXPECT_EQ(text(a.default_value(0)), quoted("abc\nx\n"));
    EXPECT_TRUE(a.member_names(0).empty());
    EXPECT_TRUE(a.traits(0).empty());
}

TEST(HtmlAdapter, PropertiesAreAttributesByExactName) {
    const HtmlAdapter a = parse_html("<a href=x>l</a><p class='  a \t b  '>p</p><i class=''>i</i><s>s</s>");
    const NodeId link = find(a, "a");
    EXPECT_EQ(text(a.property(link, "href")), quoted("x"));
    EXPECT_EQ(a.property(link, "HREF"), std::nullopt);
    EXPECT_EQ(a.property(link, "nowhere"), std::nullopt);
    EXPECT_EQ(texts(a.metadata(find(a, "p"), "classes")), (Texts{"a", "b"}));
    EXPECT_EQ(texts(a.metadata(find(a, "i"), "classes")), Texts{});
    EXPECT_EQ(a.metadata(find(a, "s"), "classes"), std::nullopt);
}

struct TraitCase {
    const char* element;
    std::vector<std::string> traits;
};

TEST(HtmlAdapter, Traits) {
    const HtmlAdapter a = parse_html("<table><tr><td>c</td></tr></table><h2>h</h2><a href=''>l</a><a name=n>m</a>"
                                     "<span>s</span><li>i</li>");
    const TraitCase cases[] = {
        {"table", {"block", "tabula"}}, {"h2", {"block", "heading"}}, {"td", {"inline"}}, {"span", {"inline"}},
        {"li", {"block"}},              {"html", {"block"}},           {"body", {"block"}}, {"tr", {"inline"}},
    };
    for (const TraitCase& c : cases) EXPECT_EQ(a.traits(find(a, c.element)), c.traits) << c.element;
    EXPECT_EQ(a.traits(find(a, "a", 0)), (std::vector<std::string>{"inline", "link"}));
    EXPECT_EQ(a.traits(find(a, "a", 1)), std::vector<std::string>{"inline"});
    EXPECT_TRUE(a.has_trait(find(a, "a", 0), "link"));
    EXPECT_FALSE(a.has_trait(find(a, "a", 1), "link"));
    EXPECT_TRUE(a.has_trait(find(a, "span"), "inline"));
    EXPECT_FALSE(a.has_trait(0, "block"));
}

TEST(HtmlAdapter, FragmentReferencesResolveThroughIds) {
    const HtmlAdapter a = parse_html("<h1 id=top>t</h1><a href='#top'>1</a><a href=' #top'>2</a><a href='#'>3</a>"
                                     "<p id=''>e</p><a href='#nope'>4</a><iframe src='#top'></iframe>");
    const NodeId top = find(a, "h1");
    EXPECT_EQ(a.resolve(find(a, "a", 0), "href", std::nullopt), top);
    EXPECT_EQ(a.resolve(find(a, "a", 1), "href", std::nullopt), std::nullopt);
    EXPECT_EQ(a.resolve_all(find(a, "a", 1), "href", std::nullopt), std::nullopt);
    EXPECT_EQ(a.resolve(find(a, "a", 2), "href", std::nullopt), find(a, "p"));
    EXPECT_EQ(a.resolve(find(a, "a", 3), "href", std::nullopt), std::nullopt);
    EXPECT_EQ(a.resolve(find(a, "iframe"), "src", "anything"), top);
    EXPECT_EQ(a.node_at_pointer(0, "top"), top);
    EXPECT_EQ(a.node_at_pointer(0, "#top"), std::nullopt);
    const HtmlAdapter bare = parse_html("<a href=#x>x</a>");
    EXPECT_EQ(bare.resolve(find(bare, "a"), "href", std::nullopt), std::nullopt);
    EXPECT_EQ(bare.node_at_pointer(0, ""), std::nullopt);
}

struct ExternalCase {
    const char* href;
    std::optional<ExternalReference> expected;
};

TEST(HtmlAdapter, ExternalReferencesAsLocatorAndFragment) {
    const ExternalCase cases[] = {
        {"https://Example.COM:443/a/../b?q#sec", ExternalReference{"https://example.com/b?q", "sec"}},
        {"http://example.com", ExternalReference{"http://example.com/", std::nullopt}},
        {"  http://example.com/#  ", ExternalReference{"http://example.com/", std::nullopt}},
        {"mailto:a@example.com", std::nullopt},
        {"ftp://example.com/f", std::nullopt},
        {"page.html#s", ExternalReference{"page.html", "s"}},
        {"page.html#", ExternalReference{"page.html", std::nullopt}},
        {"../up/page.html#a#b", ExternalReference{"../up/page.html", "a#b"}},
        {"http://exa mple.com/", std::nullopt},
        {"#frag", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const ExternalCase& c : cases) {
        const HtmlAdapter a = parse_html(std::string("<a href=\"") + c.href + "\">x</a>");
        EXPECT_EQ(a.resolve_all(find(a, "a"), "href", std::nullopt), c.expected) << c.href;
    }
    HtmlAdapter based = parse_html("<a href='img/x.png#p'>x</a><a href='mailto:x@y'>m</a>");
    based.set_base("https://example.com/docs/page.html");
    EXPECT_EQ(based.resolve_all(find(based, "a"), "href", std::nullopt),
              (ExternalReference{"https://example.com/docs/img/x.png", "p"}));
    EXPECT_EQ(based.resolve_all(find(based, "a", 1), "href", std::nullopt), std::nullopt);
}

TEST(HtmlAdapter, RelTestAndLinkLabels) {
    const HtmlAdapter a = parse_html(
        "<link rel='Alternate StyleSheet' href='a.css'><a rel='  next  ' href='#t' id=t>n</a><a href=x>y</a>"
        "<a rel='' href=z>z</a><img src=i.png><iframe src=f.html></iframe><a>none</a>");
    const NodeId link = find(a, "link");
    EXPECT_EQ(a.resolve_all(link, "href", "stylesheet"), (ExternalReference{"a.css", std::nullopt}));
    EXPECT_EQ(a.resolve_all(link, "href", "icon"), std::nullopt);
    EXPECT_EQ(a.resolve_all(link, "href", "*"), (ExternalReference{"a.css", std::nullopt}));
    EXPECT_EQ(a.resolve(find(a, "a", 0), "href", "icon"), std::nullopt);
    EXPECT_EQ(a.resolve(find(a, "a", 0), "href", "NEXT"), find(a, "a", 0));
    EXPECT_EQ(a.resolve_all(find(a, "iframe"), "src", "icon"), (ExternalReference{"f.html", std::nullopt}));
    EXPECT_EQ(a.link_label(find(a, "a", 0), "href"), "next");
    EXPECT_EQ(a.link_label(find(a, "a", 1), "href"), std::nullopt);
    EXPECT_EQ(a.link_label(find(a, "a", 2), "href"), std::nullopt);
    EXPECT_EQ(a.link_label(find(a, "a", 0), "src"), std::nullopt);
    EXPECT_EQ(a.reference_property(find(a, "img")), std::nullopt);
    EXPECT_EQ(a.reference_property(find(a, "iframe")), "src");
    EXPECT_EQ(a.reference_property(find(a, "a", 3)), std::nullopt);
    EXPECT_EQ(a.reference_property(link), "href");
    EXPECT_EQ(a.reference_property(0), std::nullopt);
}

TEST(HtmlAdapter, LocatorsIndexOnlySameNamedSiblings) {
    const HtmlAdapter a = parse_html("<p>1</p><ul><li>a<li>b<li>c</ul><p>2</p>");
    EXPECT_EQ(a.locator(0), "/");
    EXPECT_EQ(a.locator(1), "/html");
    EXPECT_EQ(a.locator(find(a, "p")), "/html/body/p[1]");
    EXPECT_EQ(a.locator(find(a, "p", 1)), "/html/body/p[2]");
    EXPECT_EQ(a.locator(find(a, "li", 1)), "/html/body/ul/li[2]");
    EXPECT_EQ(a.locator(find(a, "ul")), "/html/body/ul");
    const HtmlAdapter one = parse_html("<p>only</p>");
    EXPECT_EQ(one.locator(find(one, "p")), "/html/body/p");
    EXPECT_EQ(a.children_named(find(a, "ul"), "li").size(), 3u);
    EXPECT_TRUE(a.children_named(find(a, "ul"), "missing").empty());
}

TEST(HtmlAdapter, EstimateWalkCountsByTagName) {
    const HtmlAdapter a = parse_html("<div><p>1</p><p>2</p></div>");
    const std::vector<std::string> names{"html", "body", "div"};
    StepRequest request;
    request.name = "p";
    const std::optional<Estimate> estimate = a.walk_path(names, request);
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->nodes, (std::pair<std::uint64_t, std::uint64_t>{2, 2}));
}

}  // namespace
}  // namespace tolvo
