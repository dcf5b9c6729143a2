#include <string>

#include <gtest/gtest.h>

#include "formats/xml/adapter.h"

namespace tolvo {
namespace {

XmlAdapter open(std::string_view text) {
    auto r = parse_xml(text);
    EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().message);
    if (!r) return std::move(*parse_xml("<empty/>"));
    return std::move(*r);
}

// The node reached by following names from the document node, taking the first of each name.
NodeId at(const XmlAdapter& a, std::initializer_list<std::string_view> names) {
    NodeId n = a.root();
    for (auto name : names) {
        auto kids = a.children_named(n, name);
        EXPECT_FALSE(kids.empty()) << name;
        n = kids.empty() ? n : kids.front();
    }
    return n;
}

std::string text_of(const XmlAdapter& a, NodeId n) { return a.default_value(n)->as_text(); }

struct FailureCase {
    std::string text;
    std::string message;
};

class XmlFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(XmlFailures, FailWithTheirMessage) {
    const FailureCase& c = GetParam();
    auto r = parse_xml(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.message) << c.text;
}

std::string billion_laughs() {
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        doc += " <!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) doc += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        doc += "\">\n";
    }
    return doc + "]>\n<lolz>&lol9;</lolz>\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlFailures,
    testing::Values(
        FailureCase{"<a>&nbsp;</a>", "unknown entity reference '&nbsp;'"},
        FailureCase{billion_laughs(), "entity references expand the text by more than 16777216 bytes at line 14 column 6"},
        FailureCase{"<a/><b/>", "content after the root element"},
        FailureCase{"", "no root element"},
        FailureCase{"<!-- only a comment -->", "no root element"},
        FailureCase{" \n\t ", "no root element"},
        FailureCase{"<a><b>", "unclosed element '<b>'"},
        FailureCase{"<a/><b>", "unclosed element '<b>'"},  // an open element is found first
        FailureCase{"<a>\n <b></c></a>", "the end tag '</c>' does not match '<b>' at line 2 column 4"},
        FailureCase{"</a>", "the end tag '</a>' closes no open element at line 1 column 0"},
        FailureCase{"<a x='1' x=\"2\"/>", "duplicate attribute 'x' at line 1 column 9"},
        FailureCase{"<a>&#0;</a>", "invalid character reference '&#0;' at line 1 column 3"},
        FailureCase{"<a>&#xD800;</a>", "invalid character reference '&#xD800;' at line 1 column 3"},
        FailureCase{"<a>&#99999999999;</a>", "invalid character reference '&#99999999999;' at line 1 column 3"},
        FailureCase{"<a>fish & chips</a>", "'&' does not begin a reference (write '&amp;') at line 1 column 8"},
        FailureCase{"<a x='&bogus;'/>",
                    "unknown entity reference '&bogus;' in the value of the attribute 'x' at line 1 column 6"},
        FailureCase{"<a x='<'/>", "'<' in the value of the attribute 'x' at line 1 column 6"},
        FailureCase{"<a x=1/>", "expected a quoted value for the attribute 'x' at line 1 column 5"},
        FailureCase{"<a>1 < 2</a>", "'<' begins no tag (write '&lt;') at line 1 column 5"},
        FailureCase{"<a>\xFF</a>", "the text is not valid UTF-8 at line 1 column 3"},
        // Input cut inside a tag, a comment, a CDATA section, a processing instruction, a DOCTYPE.
        FailureCase{"<a><b x='1", "unexpected end of input in the value of the attribute 'x' at line 1 column 6"},
        FailureCase{"<a><b x='1'", "unexpected end of input in the tag '<b>' at line 1 column 3"},
        FailureCase{"<a><!-- cut", "unclosed comment at line 1 column 3"},
        FailureCase{"<a><![CDATA[cut", "unclosed CDATA section at line 1 column 3"},
        FailureCase{"<a><?pi cut", "unclosed processing instruction at line 1 column 3"},
        FailureCase{"<!DOCTYPE a [ <!ENTITY x \"]>\"> ", "unclosed DOCTYPE at line 1 column 0"},
        FailureCase{"<a><", "unexpected end of input after '<' at line 1 column 3"}));

struct TextCase {
    std::string text;
    std::vector<std::string_view> path;  // names from the document node; empty: the document node
    std::string expected;
};

class XmlTexts : public testing::TestWithParam<TextCase> {};

TEST_P(XmlTexts, ElementTextIsAllCharacterDataInside) {
    const TextCase& c = GetParam();
    XmlAdapter a = open(c.text);
    NodeId n = a.root();
    for (std::string_view name : c.path) {
        auto kids = a.children_named(n, name);
        ASSERT_FALSE(kids.empty()) << name;
        n = kids.front();
    }
    EXPECT_EQ(text_of(a, n), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlTexts,
    testing::Values(
        TextCase{"<a>x<b>y</b>z</a>", {"a"}, "xyz"},
        TextCase{"<a>x<b>y</b>z</a>", {"a", "b"}, "y"},
        TextCase{"<a>x<b>y</b>z</a>", {}, "xyz"},
        TextCase{"<a>&#65;&amp;<![CDATA[<&>]]></a>", {"a"}, "A&<&>"},
        TextCase{"<a>&lt;&gt;&apos;&quot;&#x10000;&#13;</a>", {"a"}, "<>'\"\xF0\x90\x80\x80\r"},
        // Line ends in text by the XML 1.1 rule; CDATA keeps them as written.
        TextCase{"<a>1\r\n2\r3\xC2\x85" "4\xE2\x80\xA8" "5\r\xC2\x85" "6</a>", {"a"}, "1\n2\n3\n4\n5\n6"},
        TextCase{"<a><![CDATA[1\r\n2]]>\r\n</a>", {"a"}, "1\r\n2\n"},
        // Character data outside the root element is no part of the document's text.
        TextCase{" pre <?pi x?><a>in</a> post ", {}, "in"},
        TextCase{"<?xml version='1.0'?><!DOCTYPE a [<!ENTITY x \"]>\"><!-- ]> --><?p ]>?>]><a>ok</a>", {"a"}, "ok"},
        // An entity the internal subset declares is expanded, its character references with it.
        TextCase{"<!DOCTYPE a [<!ENTITY nbsp \"&#160;\">]><a>x&nbsp;y</a>", {"a"}, "x\u00a0y"},
        TextCase{"\xEF\xBB\xBF<a>bom</a>", {"a"}, "bom"},
        TextCase{"<a><e/></a>", {"a", "e"}, ""},
        TextCase{"<a><!--x-->b<!-- -- -->c</a>", {"a"}, "bc"}));

TEST(XmlAdapterOps, Locators) {
    XmlAdapter a = open("<r><x/><y/><x/></r>");
    const auto kids = a.children(at(a, {"r"}));
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(a.locator(0), "/");
    EXPECT_EQ(a.locator(at(a, {"r"})), "/r");
    EXPECT_EQ(a.locator(kids[0]), "/r/x[1]");
    EXPECT_EQ(a.locator(kids[1]), "/r/y");
    EXPECT_EQ(a.locator(kids[2]), "/r/x[2]");
    XmlAdapter b = open("<r><s><t/></s><s><t/><t/></s></r>");
    const auto second = b.children(b.children(at(b, {"r"}))[1]);
    EXPECT_EQ(b.locator(second[1]), "/r/s[2]/t[2]");
    EXPECT_EQ(b.locator(b.children(b.children(at(b, {"r"}))[0])[0]), "/r/s[1]/t");
}

TEST(XmlAdapterOps, AttributesAreProperties) {
    XmlAdapter a = open("<a xmlns:svg='u' x='1\r\n 2' y=\"&lt;&#x41;\" z=''/>");
    const NodeId n = at(a, {"a"});
    EXPECT_EQ(a.property(n, "xmlns:svg")->as_text(), "u");
    EXPECT_EQ(a.property(n, "x")->as_text(), "1\r\n 2");  // kept as written
    EXPECT_EQ(a.property(n, "y")->as_text(), "<A");
    EXPECT_EQ(a.property(n, "z")->as_text(), "");
    EXPECT_FALSE(a.property(n, "X"));
    EXPECT_FALSE(a.property(n, "a"));  // an element name, not an attribute
    EXPECT_FALSE(a.property(n, "absent"));
    EXPECT_EQ(a.member_names(n), (std::vector<std::string>{"xmlns:svg", "x", "y", "z"}));
    EXPECT_EQ(a.metadata(n, "n-attrs")->as_int(), 4);
    EXPECT_TRUE(a.properties(n).empty());
}

TEST(XmlAdapterOps, NamesTraitsAndMetadata) {
    XmlAdapter a = open("<a:b:table><table/><x:Table/><tables/></a:b:table>");
    const NodeId t = at(a, {"a:b:table"});
    EXPECT_EQ(a.traits(t), (std::vector<std::string>{"tabula"}));
    EXPECT_EQ(a.metadata(t, "tag")->as_text(), "a:b:table");
    EXPECT_EQ(a.metadata(t, "ns-prefix")->as_text(), "a");
    EXPECT_EQ(a.metadata(t, "local-name")->as_text(), "b:table");
    EXPECT_FALSE(a.metadata(t, "other"));
    const auto kids = a.children(t);
    EXPECT_TRUE(a.has_trait(kids[0], "tabula"));
    EXPECT_FALSE(a.has_trait(kids[1], "tabula"));  // names are case-sensitive
    EXPECT_TRUE(a.traits(kids[2]).empty());
    EXPECT_FALSE(a.metadata(kids[0], "ns-prefix"));
    EXPECT_EQ(a.metadata(kids[0], "local-name")->as_text(), "table");
    EXPECT_TRUE(a.has_name(kids[1], "x:Table"));
    // The document node has no name, no tag and no attributes; the root element's parent is it.
    EXPECT_FALSE(a.name(0));
    EXPECT_FALSE(a.parent(0));
    EXPECT_EQ(a.parent(t), 0u);
    EXPECT_FALSE(a.metadata(0, "tag"));
    EXPECT_FALSE(a.metadata(0, "ns-prefix"));
    EXPECT_FALSE(a.metadata(0, "local-name"));
    EXPECT_EQ(a.metadata(0, "n-attrs")->as_int(), 0);
    EXPECT_TRUE(a.traits(0).empty());
}

TEST(XmlAdapterOps, ReferencesResolveThroughIds) {
    XmlAdapter a = open(
        "<r><a id='p'/><b id='p'/><c xml:id='q'/>"
        "<s ref='#p'/><s ref='p'/><s ref='#q'/><s ref='f.xml#p'/><s ref='#none'/>"
        "<l href='#q' xlink:href='#p'/><m href='#q'/></r>");
    const auto kids = a.children(at(a, {"r"}));
    ASSERT_EQ(kids.size(), 10u);
    EXPECT_EQ(a.resolve(kids[3], "ref", std::nullopt), kids[0]);  // the first element of an id keeps it
    EXPECT_EQ(a.resolve(kids[4], "ref", std::nullopt), kids[0]);
    EXPECT_EQ(a.resolve(kids[5], "ref", std::nullopt), kids[2]);
    EXPECT_FALSE(a.resolve(kids[6], "ref", std::nullopt));  // another document
    EXPECT_FALSE(a.resolve(kids[7], "ref", std::nullopt));
    EXPECT_FALSE(a.resolve(kids[0], "ref", std::nullopt));
    EXPECT_EQ(a.reference_property(kids[8]), "xlink:href");
    EXPECT_EQ(a.reference_property(kids[9]), "href");
    EXPECT_FALSE(a.reference_property(kids[0]));
    EXPECT_EQ(a.resolve(kids[8], *a.reference_property(kids[8]), std::nullopt), kids[0]);
}

TEST(XmlAdapterOps, ForeignIdsAreNoMembers) {
    XmlAdapter a = open("<a><b/></a>");
    EXPECT_TRUE(a.contains(0));
    EXPECT_TRUE(a.contains(2));
    EXPECT_FALSE(a.contains(3));
    EXPECT_FALSE(a.contains(~0ull));
    EXPECT_TRUE(a.children(99).empty());
    EXPECT_FALSE(a.default_value(99));
}

TEST(XmlAdapterOps, DeepNestingParsesInLinearMemory) {
    constexpr int depth = 200000;
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<x>t";
    for (int i = 0; i < depth; ++i) text += "</x>";
    XmlAdapter a = open(text);
    ASSERT_EQ(a.document().nodes.size(), static_cast<std::size_t>(depth) + 1);
    // Each element's text is a range of the one buffer, which holds each character once.
    EXPECT_EQ(a.document().text.size(), static_cast<std::size_t>(depth));
    EXPECT_EQ(text_of(a, 1).size(), static_cast<std::size_t>(depth));
    EXPECT_EQ(text_of(a, depth), "t");
    EXPECT_EQ(a.locator(depth).size(), static_cast<std::size_t>(depth) * 2);
}

// Many ids, so that values share places in the index: each reference reaches the first element
// that carries its value, with or without '#', and a value no element carries reaches none.
TEST(XmlAdapterOps, ReferencesReachTheFirstElementOfEachId) {
    constexpr int count = 5000;
    std::string text = "<r>";
    for (int i = 0; i < count; ++i) text += "<e id=\"v" + std::to_string(i) + "\"/>";
    text += "<e xml:id=\"v7\"/><p ref=\"v4999\"/><p ref=\"#v0\"/><p ref=\"v7\"/><p ref=\"v5000\"/><p ref=\"\"/></r>";
    XmlAdapter a = open(text);
    const std::vector<NodeId> refs = a.children_named(at(a, {"r"}), "p");
    ASSERT_EQ(refs.size(), 5u);
    const std::vector<NodeId> elements = a.children_named(at(a, {"r"}), "e");
    EXPECT_EQ(a.resolve(refs[0], "ref", std::nullopt), elements[4999]);
    EXPECT_EQ(a.resolve(refs[1], "ref", std::nullopt), elements[0]);
    EXPECT_EQ(a.resolve(refs[2], "ref", std::nullopt), elements[7]);
    EXPECT_EQ(a.resolve(refs[3], "ref", std::nullopt), std::nullopt);
    EXPECT_EQ(a.resolve(refs[4], "ref", std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tolvo
