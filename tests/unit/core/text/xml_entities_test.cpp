// The expansion both XML routes share: what is expanded, what is copied as
// written, and how an offset of the expansion maps back to the text.
#include "core/text/xml_entities.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvo {
namespace {

struct Case {
    std::string text;
    std::string expanded;  // "-" when nothing is declared, "!" + message on a failure
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.text; }

std::string expansion_of(const std::string& text) {
    auto result = expand_xml_entities(text);
    if (!result) return "!" + result.error().message + " @" + std::to_string(result.error().at);
    return *result ? (*result)->text : "-";
}

class XmlEntities : public ::testing::TestWithParam<Case> {};

TEST_P(XmlEntities, ExpandsWhatTheSubsetDeclares) { EXPECT_EQ(expansion_of(GetParam().text), GetParam().expanded); }

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlEntities,
    ::testing::Values(
        Case{"<r>&co;</r>", "-"}, Case{"<!DOCTYPE r SYSTEM \"r.dtd\"><r>&co;</r>", "-"},
        Case{"<!DOCTYPE r [<!ELEMENT r ANY>]><r/>", "-"},
        Case{"<!DOCTYPE r [<!ENTITY e SYSTEM \"e.xml\">]><r>&e;</r>", "-"},
        Case{"<!DOCTYPE r [<!ENTITY co \"Co\">]><r a='&co;'>&co;&amp;&#65;&un;</r>",
             "<!DOCTYPE r [<!ENTITY co \"Co\">]><r a='Co'>Co&amp;&#65;&un;</r>"},
        // Character references are replaced when the entity is declared, others when it is used
        Case{"<!DOCTYPE r [<!ENTITY a \"&#38;#38;&#x41;&b;\"><!ENTITY b 'B'>]><r>&a;</r>",
             "<!DOCTYPE r [<!ENTITY a \"&#38;#38;&#x41;&b;\"><!ENTITY b 'B'>]><r>&#38;AB</r>"},
        // The value's own quote coming from an entity is data
        Case{"<!DOCTYPE r [<!ENTITY q '\"x\"'>]><r a=\"&q;\" b='&q;'/>",
             "<!DOCTYPE r [<!ENTITY q '\"x\"'>]><r a=\"&#34;x&#34;\" b='\"x\"'/>"},
        Case{"<!DOCTYPE r [<!ENTITY e \"x\">]><r><!--&e;--><?p &e;?><![CDATA[&e;]]>&e;</r>",
             "<!DOCTYPE r [<!ENTITY e \"x\">]><r><!--&e;--><?p &e;?><![CDATA[&e;]]>x</r>"},
        Case{"<!DOCTYPE r [<!ENTITY % p \"x\"><!ENTITY lt \"L\"><!ENTITY e \"<b a='&f;'/>\"><!ENTITY f 'F'>]>"
             "<r>&e;&lt;</r>",
             "<!DOCTYPE r [<!ENTITY % p \"x\"><!ENTITY lt \"L\"><!ENTITY e \"<b a='&f;'/>\"><!ENTITY f 'F'>]>"
             "<r><b a='F'/>&lt;</r>"},
        Case{"<!DOCTYPE r [<!ENTITY a \"&a;\">]><r>x&a;</r>", "!the entity 'a' refers to itself @36"},
        Case{"<!DOCTYPE r [<!ENTITY l \"&#60;\">]><r a=\"&l;\"/>",
             "!the entity 'l' brings '<' into an attribute value @40"}));

TEST(XmlEntities, AnOffsetOfTheExpansionMapsBackToTheTextAsWritten) {
    const std::string text = "<!DOCTYPE r [<!ENTITY e \"12345\">]><r>&e;ab&e;</r>";
    auto result = expand_xml_entities(text);
    ASSERT_TRUE(result && *result);
    const XmlExpandedText& expanded = **result;
    const std::size_t reference = text.find("&e;");
    EXPECT_EQ(expanded.written_offset(reference - 1), reference - 1);
    EXPECT_EQ(expanded.written_offset(reference + 2), reference);                 // inside "12345"
    EXPECT_EQ(expanded.written_offset(reference + 5), reference + 3);             // "a"
    EXPECT_EQ(expanded.written_offset(reference + 12), text.find("</r>"));        // past the second
}

TEST(XmlEntities, GrowthAndDepthAreCapped) {
    std::string lol = "<!DOCTYPE r [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
        lol += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) lol += "&l" + std::to_string(i - 1) + ";";
        lol += "\">";
    }
    lol += "]><r>&l9;</r>";
    auto bomb = expand_xml_entities(lol);
    ASSERT_FALSE(bomb);
    EXPECT_EQ(bomb.error().message, "entity references expand the text by more than 16777216 bytes");
    EXPECT_EQ(bomb.error().at, lol.find("&l9;</r>"));

    std::string deep = "<!DOCTYPE r [";
    for (std::size_t i = 0; i <= kXmlEntityDepthLimit; ++i) {
        deep += "<!ENTITY d" + std::to_string(i) + " \"&d" + std::to_string(i + 1) + ";\">";
    }
    deep += "<!ENTITY d" + std::to_string(kXmlEntityDepthLimit + 1) + " \"x\">]><r>&d0;</r>";
    auto nested = expand_xml_entities(deep);
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error().message, "entity references nest deeper than 32 levels");
}

}  // namespace
}  // namespace tolvo
