// Field instructions and the small readers of a Word package: links,
// index entries, citations, numeric attributes, styles and numbering.
#include <gtest/gtest.h>

#include "text/readers/docx/parts.h"

namespace tolvo::docx {
namespace {

struct LinkCase {
    const char* instruction;
    std::optional<std::string> target;
    bool internal;
};

TEST(DocxFields, LinkInstructions) {
    const LinkCase cases[] = {
        {" REF _Ref123 \\h ", "_Ref123", true},
        {"PAGEREF \"mark\" \\h", "mark", true},
        {"REF", std::nullopt, false},
        {"HYPERLINK \\l \"intro\"", "intro", true},
        {"HYPERLINK \"https://a.org/x y\" \\o tip", "https://a.org/x y", false},
        {"HYPERLINK \"https://open.org", "https://open.org", false},
        {"HYPERLINK https://bare.org \\t _blank", "https://bare.org", false},
        {"HYPERLINK \"\"", std::nullopt, false},
        {"hyperlink x", std::nullopt, false},
        {"SEQ Figure", std::nullopt, false},
        // a no-break space between the keyword and its bookmark separates them too
        {"REF\xC2\xA0mark", "mark", true},
    };
    for (const LinkCase& c : cases) {
        const std::optional<LinkTarget> got = parse_link_field(c.instruction);
        ASSERT_EQ(got.has_value(), c.target.has_value()) << c.instruction;
        if (got) {
            EXPECT_EQ(got->target, *c.target) << c.instruction;
            EXPECT_EQ(got->internal, c.internal) << c.instruction;
        }
    }
}

TEST(DocxFields, IndexInstructions) {
    EXPECT_EQ(parse_index_field(" XE \"Term:Sub\" \\b"), "Term:Sub");
    EXPECT_EQ(parse_index_field("XE\"\""), "");
    EXPECT_EQ(parse_index_field("XE \"open"), std::nullopt);
    EXPECT_EQ(parse_index_field("XEN \"x\""), std::nullopt);
    EXPECT_EQ(parse_index_field("XE"), std::nullopt);
}

TEST(DocxFields, CitationInstructions) {
    struct Case {
        const char* instruction;
        std::optional<std::string> tag;
        std::optional<std::string> page;
    };
    const Case cases[] = {
        {" CITATION Doe20 \\l 1033 \\p 12 ", "Doe20", "12"},
        {"CITATION Doe20 \\p \"3-5\"", "Doe20", "3-5"},
        {"CITATION \"Q\" \\p 1 \\p 2", "Q", "2"},
        {"CITATION Doe20 \\p \"\"", "Doe20", std::nullopt},
        {"CITATION Doe20 \\p", "Doe20", std::nullopt},
        {"CITATION \"\"", std::nullopt, std::nullopt},
        {"CITATIONDoe", std::nullopt, std::nullopt},
        {"CITATION", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<CitationField> got = parse_citation_field(c.instruction);
        ASSERT_EQ(got.has_value(), c.tag.has_value()) << c.instruction;
        if (got) {
            EXPECT_EQ(got->tag, *c.tag) << c.instruction;
            EXPECT_EQ(got->page, c.page) << c.instruction;
        }
    }
    EXPECT_EQ(field_keyword("  BIBLIOGRAPHY \\l 1033 "), "BIBLIOGRAPHY");
    EXPECT_EQ(field_keyword("   "), "");
}

TEST(DocxFields, SmallNumbers) {
    EXPECT_EQ(small_number("0"), 0);
    EXPECT_EQ(small_number("9"), 9);
    EXPECT_EQ(small_number("+3"), 3);
    EXPECT_EQ(small_number("255"), 255);
    for (const char* bad : {"256", "-1", "x", "", "+", "1 "}) EXPECT_EQ(small_number(bad), std::nullopt) << bad;
    EXPECT_EQ(small_number(std::nullopt), std::nullopt);
}

TEST(DocxStyles, ChainsAndRepeats) {
    const StyleTable styles = read_docx_styles(
        "<w:styles><w:style w:styleId=\"A\"><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>"
        "<w:style w:styleId=\"A\"><w:pPr><w:outlineLvl w:val=\"4\"/></w:pPr></w:style>"
        "<w:style w:styleId=\"B\"><w:basedOn w:val=\"A\"/></w:style>"
        "<w:style w:styleId=\"Q\"><w:basedOn w:val=\"Quote\"/></w:style><w:style w:styleId=\"Quote\"/>"
        "<w:style w:styleId=\"C1\"><w:basedOn w:val=\"C2\"/></w:style>"
        "<w:style w:styleId=\"C2\"><w:basedOn w:val=\"C1\"/></w:style>"
        "<w:style w:styleId=\"Cut\"><w:pPr><w:outlineLvl w:val=\"1\"/>");
    EXPECT_EQ(style_outline_level(styles, "A"), 4);
    EXPECT_EQ(style_outline_level(styles, "B"), 4);
    EXPECT_EQ(style_outline_level(styles, "C1"), std::nullopt);
    EXPECT_EQ(style_outline_level(styles, "Cut"), std::nullopt);
    EXPECT_TRUE(style_is_quote(styles, "Q"));
    EXPECT_FALSE(style_is_quote(styles, "C1"));
    EXPECT_FALSE(style_is_quote(styles, "Missing"));
}

TEST(DocxNumbering, FormatsByLevelAndDamage) {
    const NumberingTables numbering = read_docx_numbering(
        "<w:numbering><w:abstractNum w:abstractNumId=\"7\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
        "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"7\"/></w:num><w:num w:numId=\"2\"><w:abstr");
    EXPECT_TRUE(list_is_ordered(numbering, "1", 0));
    EXPECT_FALSE(list_is_ordered(numbering, "1", 1));
    EXPECT_FALSE(list_is_ordered(numbering, "1", 2));
    EXPECT_FALSE(list_is_ordered(numbering, "2", 0));
}

TEST(DocxRelationships, LaterIdWinsAndDamageKeepsWhatCameBefore) {
    const RelationshipTable table = read_relationships(
        "<Relationships><Relationship Id=\"a\" Target=\"one\"/><Relationship Id=\"a\" Target=\"two\"/>"
        "<Relationship Id=\"b\"/><Relationship Id=\"c\" Target=\"x&amp;y\"/><broken");
    EXPECT_EQ(table.at("a"), "two");
    EXPECT_EQ(table.count("b"), 0U);
    EXPECT_EQ(table.at("c"), "x&y");
}

}  // namespace
}  // namespace tolvo::docx
