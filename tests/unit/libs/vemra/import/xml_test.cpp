// The importers' XML tokenizer as case tables: tokens of small inputs, its
// leniency, every error it gives, the attribute parser, the matching end
// tag, reference decoding, the debug form, bibliography ids, and hostile
// inputs that must end cleanly.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/xml/bibliography.h"
#include "libs/vemra/import/xml/entities.h"
#include "libs/vemra/import/xml/token.h"
#include "libs/vemra/import/xml/tokenizer.h"

namespace tolvo::vemra {

// Failures show tokens in their debug form.
void PrintTo(const XmlToken& token, std::ostream* out) { *out << xml_token_debug(token); }

}  // namespace tolvo::vemra

namespace tolvo::vemra::xml_test {

namespace {

XmlToken open(std::string name, std::vector<XmlAttribute> attrs = {}) {
    return XmlOpen{std::move(name), std::move(attrs), false};
}
XmlToken empty(std::string name, std::vector<XmlAttribute> attrs = {}) {
    return XmlOpen{std::move(name), std::move(attrs), true};
}
XmlToken close(std::string name) { return XmlClose{std::move(name)}; }
XmlToken text(std::string t) { return XmlText{std::move(t)}; }

std::vector<XmlToken> tokens_of(std::string_view input) {
    auto tokens = tokenize_xml(input);
    EXPECT_TRUE(tokens.has_value()) << vemra_error_display(tokens.error());
    return tokens ? std::move(*tokens) : std::vector<XmlToken>{};
}

struct TokenCase {
    std::string input;
    std::vector<XmlToken> tokens;
};

class Tokenize : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokenize, GivesTheTokens) { EXPECT_EQ(tokens_of(GetParam().input), GetParam().tokens); }

INSTANTIATE_TEST_SUITE_P(
    SmallInputs, Tokenize,
    ::testing::Values(
        TokenCase{"", {}},
        TokenCase{"no tags & here", {text("no tags & here")}},
        TokenCase{"<a>x</a>", {open("a"), text("x"), close("a")}},
        TokenCase{" <a/>\n", {text(" "), empty("a"), text("\n")}},
        TokenCase{"<a>&amp;&#65;</a>", {open("a"), text("&amp;&#65;"), close("a")}},
        TokenCase{"<tei:hi rend=\"it\">", {open("tei:hi", {{"rend", "it"}})}},
        TokenCase{"<b title=\"a>b\">", {open("b", {{"title", "a>b"}})}},
        TokenCase{"<b t='\"' u=\"'\">", {open("b", {{"t", "\""}, {"u", "'"}})}},
        TokenCase{"<input disabled>", {open("input", {{"disabled", ""}})}},
        TokenCase{"<div osisID=\"Gen\">", {open("div", {{"osisid", "Gen"}})}},
        TokenCase{"<x:Name A='&lt;&#x263A;'/>", {empty("x:Name", {{"a", "<\u263A"}})}},
        TokenCase{"<p a=\"1\"a=\"2\" b = 'c'>", {open("p", {{"a", "1"}, {"a", "2"}, {"b", "c"}})}},
        TokenCase{"<p =\"x\" b>", {open("p", {{"b", ""}})}},
        TokenCase{"<a\n\tb='1'\n/>", {empty("a", {{"b", "1"}})}},
        TokenCase{"<a\u00A0b>", {open("a", {{"b", ""}})}},
        TokenCase{"</ a >", {close("a")}},
        TokenCase{"</>", {close("")}},
        TokenCase{"<a><b></a>", {open("a"), open("b"), close("a")}}));

INSTANTIATE_TEST_SUITE_P(
    Leniency, Tokenize,
    ::testing::Values(
        TokenCase{"<!DOCTYPE x [<!ENTITY e \"v\">]><r/>", {empty("r")}},
        // White space may part the internal subset's "]" from the closing ">".
        TokenCase{"<!DOCTYPE x [ <!ENTITY v \"0.01\"> ] >\n<r/>", {text("\n"), empty("r")}},
        TokenCase{"<!DOCTYPE x [<!ENTITY a \"]\">\n]\n>x", {text("x")}},
        TokenCase{"<?xml version=\"1.0\"?>\n<r/>", {text("\n"), empty("r")}},
        // A processing instruction ends at its "?>"; an internal subset's "]>" inside a comment,
        // an instruction or a quoted entity value ends nothing.
        TokenCase{"<?pi a > b?>x", {text("x")}},
        TokenCase{"<!DOCTYPE x [<!-- ]> -->]><r/>", {empty("r")}},
        TokenCase{"<!DOCTYPE x [<?p ]> ?>]><r/>", {empty("r")}},
        TokenCase{"<!DOCTYPE x [<!ENTITY a \"]>\"><!ENTITY b ']>'>]><r/>", {empty("r")}},
        TokenCase{"<!DOCTYPE x SYSTEM \"a>b.dtd\"><r/>", {empty("r")}},
        TokenCase{"a<!-- <b> -->c", {text("a"), text("c")}},
        TokenCase{"<!-->x", {text("x")}},
        TokenCase{"<!--->x", {text("x")}},
        TokenCase{"<!-- a -- b -->x", {text("x")}},
        TokenCase{"<![CDATA[a&b<c]]>", {text("a&amp;b<c")}},
        TokenCase{"<![CDATA[]]>", {text("")}},
        TokenCase{"a<![CDATA[b]]>c", {text("a"), text("b"), text("c")}},
        TokenCase{"<!x>y", {text("y")}},
        TokenCase{"</p></q>", {close("p"), close("q")}},
        TokenCase{"<a>\u00A0 </a>", {open("a"), text("\u00A0 "), close("a")}}));

TEST(Tokenize, CdataDecodesBackToItsText) {
    auto tokens = tokens_of("<![CDATA[a&b<c &amp;]]>");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(decode_xml_entities(std::get<XmlText>(tokens[0]).text), "a&b<c &amp;");
}

struct ErrorCase {
    std::string input;
    std::string display;
};

class TokenizeErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(TokenizeErrors, StopAtTheFirstError) {
    auto tokens = tokenize_xml(GetParam().input);
    ASSERT_FALSE(tokens.has_value());
    EXPECT_EQ(vemra_error_display(tokens.error()), GetParam().display);
    EXPECT_FALSE(tokens.error().location);
}

const std::string kMissing = "missing or unreadable resource: tei import: ";

INSTANTIATE_TEST_SUITE_P(
    EveryText, TokenizeErrors,
    ::testing::Values(
        ErrorCase{"<!-- a --", kMissing + "unterminated comment"},
        ErrorCase{"<a>x</a><!--", kMissing + "unterminated comment"},
        ErrorCase{"<![CDATA[x", kMissing + "unterminated CDATA section"},
        ErrorCase{"<![CDATA[x]]", kMissing + "unterminated CDATA section"},
        ErrorCase{"<?xml version=\"1.0\"", kMissing + "unterminated declaration"},
        ErrorCase{"<!DOCTYPE x [<!ENTITY e \"v\">", kMissing + "unterminated declaration"},
        ErrorCase{"<!DOCTYPE x [<!ENTITY e \"v\"> ] x", kMissing + "unterminated declaration"},
        ErrorCase{"<![CDATA", kMissing + "unterminated declaration"},
        ErrorCase{"<a", kMissing + "unterminated tag"},
        ErrorCase{"<p class=\"x>", kMissing + "unterminated tag"},
        ErrorCase{"<p class='x\">", kMissing + "unterminated tag"},
        ErrorCase{"<>", kMissing + "empty tag"},
        ErrorCase{"< \t>", kMissing + "empty tag"},
        ErrorCase{"< />", kMissing + "empty tag"},
        ErrorCase{"<p class=x>", "html import: unquoted attribute value after `class`"},
        ErrorCase{"<p CLASS=>", "html import: unquoted attribute value after `class`"},
        ErrorCase{"<p =>", "html import: unquoted attribute value after ``"}));

struct AttributeCase {
    std::string text;
    std::vector<XmlAttribute> attrs;
    std::string error;  // the display, when it fails
};

class ParseAttributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(ParseAttributes, ReadsThePairs) {
    auto attrs = parse_xml_attributes(GetParam().text);
    if (GetParam().error.empty()) {
        ASSERT_TRUE(attrs.has_value()) << vemra_error_display(attrs.error());
        EXPECT_EQ(*attrs, GetParam().attrs);
    } else {
        ASSERT_FALSE(attrs.has_value());
        EXPECT_EQ(vemra_error_display(attrs.error()), GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseAttributes,
    ::testing::Values(
        AttributeCase{"", {}, ""},
        AttributeCase{"  \u3000 ", {}, ""},
        AttributeCase{" Href=\"a&amp;b\" ", {{"href", "a&b"}}, ""},
        AttributeCase{"\u00C9=\"1\"", {{"\u00C9", "1"}}, ""},
        AttributeCase{"a b", {{"a", ""}, {"b", ""}}, ""},
        AttributeCase{"a=\"x", {}, "html import: unterminated attribute `a`"},
        AttributeCase{"a='x\"", {}, "html import: unterminated attribute `a`"},
        AttributeCase{"a= b", {}, "html import: unquoted attribute value after `a`"},
        AttributeCase{"a=", {}, "html import: unquoted attribute value after `a`"}));

struct CloseCase {
    std::string input;
    std::size_t start;
    std::string name;
    std::size_t end;  // 0 when it fails
};

class FindMatchingClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(FindMatchingClose, FindsTheEnd) {
    std::vector<XmlToken> tokens = tokens_of(GetParam().input);
    auto end = find_matching_close(tokens, GetParam().start, GetParam().name);
    if (GetParam().end > 0) {
        ASSERT_TRUE(end.has_value()) << vemra_error_display(end.error());
        EXPECT_EQ(*end, GetParam().end);
    } else {
        ASSERT_FALSE(end.has_value());
        EXPECT_EQ(vemra_error_display(end.error()), kMissing + "unterminated <" + GetParam().name + ">");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindMatchingClose,
    ::testing::Values(CloseCase{"<a>x</a>", 1, "a", 3}, CloseCase{"<a><a/></a>", 1, "a", 3},
                      CloseCase{"<a><a></a></a>", 1, "a", 4}, CloseCase{"<a><A></a>", 1, "a", 3},
                      CloseCase{"<a><b></b></a>", 1, "a", 4}, CloseCase{"<a><b></a>", 1, "a", 3},
                      CloseCase{"<a>", 1, "a", 0}, CloseCase{"<a><a></a>", 1, "a", 0},
                      CloseCase{"<a></A>", 1, "a", 0}, CloseCase{"<a></a>", 7, "a", 0}));

struct DecodeCase {
    std::string text;
    std::string decoded;
};

class DecodeEntities : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeEntities, Decodes) { EXPECT_EQ(decode_xml_entities(GetParam().text), GetParam().decoded); }

INSTANTIATE_TEST_SUITE_P(
    Predefined, DecodeEntities,
    ::testing::Values(DecodeCase{"&lt;&gt;&amp;&quot;&apos;&nbsp;", "<>&\"'\u00A0"},
                      DecodeCase{"a &amp;lt; b", "a &lt; b"}, DecodeCase{"&&lt;", "&<"},
                      DecodeCase{"&LT;", "&LT;"}, DecodeCase{"", ""}));

INSTANTIATE_TEST_SUITE_P(
    Numeric, DecodeEntities,
    ::testing::Values(DecodeCase{"&#65;&#x42;&#X43;&#x1f600;", "ABC\U0001F600"},
                      DecodeCase{"&#x10FFFF;", "\U0010FFFF"},
                      DecodeCase{"&#" + std::string(28, '0') + "65;", "A"},
                      DecodeCase{"&#" + std::string(29, '0') + "65;", "&#" + std::string(29, '0') + "65;"},
                      DecodeCase{"&#0;&#x0;", "&#0;&#x0;"}, DecodeCase{"&#xD800;&#57343;", "&#xD800;&#57343;"},
                      DecodeCase{"&#x110000;", "&#x110000;"}, DecodeCase{"&#4294967361;", "&#4294967361;"},
                      DecodeCase{"&#x;&#;&#-1;&#1a;&#xg;", "&#x;&#;&#-1;&#1a;&#xg;"}));

INSTANTIATE_TEST_SUITE_P(
    Undefined, DecodeEntities,
    ::testing::Values(DecodeCase{"&lt;&#65;&#x42;&foo;&#0;&", "<AB&foo;&#0;&"},
                      DecodeCase{"&copy;", "&copy;"}, DecodeCase{"&;", "&;"},
                      DecodeCase{"&" + std::string(40, 'a') + ";", "&" + std::string(40, 'a') + ";"},
                      DecodeCase{"a&lt", "a&lt"}, DecodeCase{"x &lt y &gt; z", "x &lt y > z"}));

TEST(TokenDebug, QuotesTheTokenForMessages) {
    EXPECT_EQ(xml_token_debug(open("hi", {{"rend", "it"}})),
              "Open { name: \"hi\", attrs: [(\"rend\", \"it\")], self_closing: false }");
    EXPECT_EQ(xml_token_debug(empty("pb", {{"n", "1"}, {"ed", "a\"b"}})),
              "Open { name: \"pb\", attrs: [(\"n\", \"1\"), (\"ed\", \"a\\\"b\")], self_closing: true }");
    EXPECT_EQ(xml_token_debug(open("p")), "Open { name: \"p\", attrs: [], self_closing: false }");
    EXPECT_EQ(xml_token_debug(close("hi")), "Close(\"hi\")");
    EXPECT_EQ(xml_token_debug(text("a\nb\t\\")), "Text(\"a\\nb\\t\\\\\")");
}

TEST(TokenAttr, FirstOfTheExactName) {
    std::vector<XmlAttribute> attrs{{"n", "1"}, {"xml:id", "a"}, {"n", "2"}};
    EXPECT_EQ(xml_attr(attrs, "n"), "1");
    EXPECT_EQ(xml_attr(attrs, "xml:id"), "a");
    EXPECT_FALSE(xml_attr(attrs, "N"));
}

struct BibliographyCase {
    std::string input;
    std::set<std::string> ids;
};

class BibliographyIds : public ::testing::TestWithParam<BibliographyCase> {};

TEST_P(BibliographyIds, Collects) {
    std::set<std::string> ids{"kept"};
    collect_bibliography_ids(tokens_of(GetParam().input), ids);
    std::set<std::string> want = GetParam().ids;
    want.insert("kept");
    EXPECT_EQ(ids, want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BibliographyIds,
    ::testing::Values(
        BibliographyCase{"<bibl id=\"a\" xml:id=\"b\"/>", {"b"}},
        BibliographyCase{"<listBibl><biblStruct xml:id=\"s1\"></biblStruct><bibl id=\"x\"/><bibl/>"
                         "<note xml:id=\"n\"/></listBibl>",
                         {"s1", "x"}},
        BibliographyCase{"<teiHeader><bibl xml:id=\"h\">t</bibl></teiHeader>", {"h"}},
        BibliographyCase{"<bibl xml:id=\"first\" xml:id=\"second\">", {"first"}},
        BibliographyCase{"<bibl XML:ID=\"u\">", {"u"}},
        BibliographyCase{"<bibl xml:id=\"\" id=\"y\">", {""}},
        BibliographyCase{"<Bibl xml:id=\"c\"/><tei:bibl xml:id=\"p\"/><biblstruct id=\"q\"/>", {}},
        BibliographyCase{"</bibl>text", {}}));

// A converter of the usual shape: one guarded level per element.
std::expected<std::size_t, VemraError> nested_elements(const std::vector<XmlToken>& tokens, std::size_t at) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Tei));
    while (at < tokens.size()) {
        if (std::holds_alternative<XmlClose>(tokens[at])) return at + 1;
        if (std::holds_alternative<XmlOpen>(tokens[at])) {
            auto next = nested_elements(tokens, at + 1);
            if (!next) return next;
            at = *next;
        } else {
            ++at;
        }
    }
    return at;
}

TEST(Hostile, DeepNestingTokenizesAndTheGuardStopsTheConverter) {
    constexpr std::size_t kDepth = 100000;
    std::string input;
    for (std::size_t i = 0; i < kDepth; ++i) input += "<d>";
    input += "x";
    for (std::size_t i = 0; i < kDepth; ++i) input += "</d>";
    std::vector<XmlToken> tokens = tokens_of(input);
    ASSERT_EQ(tokens.size(), 2 * kDepth + 1);
    auto end = find_matching_close(tokens, 1, "d");
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, tokens.size());
    auto converted = nested_elements(tokens, 0);
    ASSERT_FALSE(converted.has_value());
    EXPECT_EQ(vemra_error_display(converted.error()), kMissing + "nesting deeper than 64 levels");
    EXPECT_EQ(nesting_depth(), 0u);
}

TEST(Hostile, TenMegabyteAttribute) {
    const std::string value(10'000'000, 'v');
    std::vector<XmlToken> tokens = tokens_of("<a v=\"" + value + "\"/>");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(std::get<XmlOpen>(tokens[0]).attrs, (std::vector<XmlAttribute>{{"v", value}}));

    std::string refs;
    for (std::size_t i = 0; i < 2'000'000; ++i) refs += "&amp;";
    tokens = tokens_of("<a v='" + refs + "'/>");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(std::get<XmlOpen>(tokens[0]).attrs[0].value, std::string(2'000'000, '&'));

    auto open = tokenize_xml("<a v=\"" + value);
    ASSERT_FALSE(open.has_value());
    EXPECT_EQ(vemra_error_display(open.error()), kMissing + "unterminated tag");
}

TEST(Hostile, ManyAttributesAndReferencesStayLinear) {
    std::string tag = "<a ";
    for (std::size_t i = 0; i < 500'000; ++i) tag += "b=\"1\"";
    tag += ">";
    std::vector<XmlToken> tokens = tokens_of(tag);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(std::get<XmlOpen>(tokens[0]).attrs.size(), 500'000u);

    const std::string amps(5'000'000, '&');
    EXPECT_EQ(decode_xml_entities(amps), amps);
    const std::string semis = std::string(3'000'000, '&') + ";";
    EXPECT_EQ(decode_xml_entities(semis), semis);

    auto unclosed = tokenize_xml("<!--" + std::string(10'000'000, '-'));
    ASSERT_FALSE(unclosed.has_value());
    EXPECT_EQ(vemra_error_display(unclosed.error()), kMissing + "unterminated comment");
}

}  // namespace
}  // namespace tolvo::vemra::xml_test
