#include <string>

#include <gtest/gtest.h>

#include "core/value/text.h"
#include "formats/xml/decode.h"
#include "support/value_builders.h"

namespace tolvo {
namespace {

using namespace test_values;

struct DecodeCase {
    std::string text;
    std::optional<Value> expected;  // none: the text does not decode
};

class DecodeXml : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeXml, Decodes) {
    const DecodeCase& c = GetParam();
    const std::optional<Value> got = decode_xml(c.text);
    ASSERT_EQ(got.has_value(), c.expected.has_value())
        << c.text << " gave " << (got ? value_to_string(*got) : "none");
    if (got) {
        EXPECT_TRUE(values_equal(*got, *c.expected)) << c.text << " gave " << value_to_string(*got);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeXml,
    testing::Values(
        DecodeCase{"<a>hi</a>", T("hi")},
        DecodeCase{"<a> hi </a>", T(" hi ")},
        DecodeCase{"<a></a>", T("")},
        DecodeCase{"<a/>", T("")},
        DecodeCase{"<a x=\"1\"><b>2</b><b>3</b>t</a>",
                   rec({{"@x", T("1")}, {"b", list({T("2"), T("3")})}, {"#text", T("t")}})},
        DecodeCase{"<a><b/> </a>", rec({{"b", T("")}})},
        // Repeated children gather at the place of their first occurrence; #text stays untrimmed.
        DecodeCase{"<a><b>1</b><c/><b>2</b> t </a>",
                   rec({{"b", list({T("1"), T("2")})}, {"c", T("")}, {"#text", T(" t ")}})},
        DecodeCase{"<a>&lt;&#65;</a>", T("<A")},
        DecodeCase{"<a>&nbsp;</a>", std::nullopt},
        DecodeCase{"<!DOCTYPE a [<!ENTITY nbsp \"&#160;\">]><a>&nbsp;</a>", std::nullopt},
        DecodeCase{"<a/><b/>", std::nullopt},
        DecodeCase{"x<a/>", std::nullopt},
        DecodeCase{"<a/>x", std::nullopt},
        DecodeCase{" <a/>\n", T("")},
        DecodeCase{"<a>1</a><a>2</a>", list({T("1"), T("2")})},
        DecodeCase{"<?xml version=\"1.0\"?><!-- only a comment -->", N()},
        DecodeCase{"", N()},
        DecodeCase{"<a x:b=\"v\"><p:c/></a>", rec({{"@x:b", T("v")}, {"p:c", T("")}})},
        DecodeCase{"<a y='1' z=\"&bad;\"/>", rec({{"@y", T("1")}, {"@z", T("")}})},
        DecodeCase{"<a><![CDATA[<&>\r\n]]>&#x41;\r\n</a>", T("<&>\r\nA\n")},
        DecodeCase{"<a><b>", std::nullopt},
        DecodeCase{"<a></b>", std::nullopt},
        DecodeCase{"<a x='1' x='2'/>", std::nullopt},
        DecodeCase{"<a>\xFF</a>", std::nullopt}));

TEST(DecodeXmlLimits, DeepNestingDecodesAndIsReleased) {
    constexpr int depth = 200000;
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<x>";
    text += "deep";
    for (int i = 0; i < depth; ++i) text += "</x>";
    std::optional<Value> got = decode_xml(text);
    ASSERT_TRUE(got);
    const Value* v = &*got;
    int levels = 0;
    while (v->is_record()) {
        ASSERT_EQ(v->as_record().size(), 1u);
        v = &v->as_record().front().value;
        ++levels;
    }
    EXPECT_EQ(levels, depth - 1);
    EXPECT_EQ(v->as_text(), "deep");
}

TEST(DecodeXmlLimits, ManyDistinctChildrenStayLinear) {
    std::string text = "<a>";
    for (int i = 0; i < 50000; ++i) text += "<c" + std::to_string(i) + "/><c" + std::to_string(i) + "/>";
    text += "</a>";
    std::optional<Value> got = decode_xml(text);
    ASSERT_TRUE(got && got->is_record());
    ASSERT_EQ(got->as_record().size(), 50000u);
    EXPECT_EQ(got->as_record()[49999].name, "c49999");
    EXPECT_EQ(got->as_record()[49999].value.as_list().size(), 2u);
}

}  // namespace
}  // namespace tolvo
