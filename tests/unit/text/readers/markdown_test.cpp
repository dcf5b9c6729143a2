#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/readers/markdown/markdown.h"

namespace tolvo {
namespace {

struct CitationCase {
    std::string text;
    std::vector<std::pair<std::string, std::optional<std::string>>> expected;
};

TEST(ScanCitations, FindsKeysAndLocators) {
    const std::vector<CitationCase> cases = {
        {"[see @doe99, p. 33; @roe04]", {{"doe99", "p. 33"}, {"roe04", std::nullopt}}},
        {"[@doe99 @roe04]", {{"doe99", "@roe04"}}},
        {"[mail a@b.org]", {}},
        {"[] [@x]", {{"x", std::nullopt}}},
        {"[@a.b. ok]", {{"a.b", ". ok"}}},
        {"[-@smith:2020/x,, 12]", {{"smith:2020/x", "12"}}},
        {"[@k , , 3]", {{"k", ", 3"}}},
        {"[@_u ; @v]", {{"_u", std::nullopt}, {"v", std::nullopt}}},
        {"[@ no key]", {}},
        {"[@\u00e9t\u00e9]", {{"\u00e9t\u00e9", std::nullopt}}},
        {"[@open", {}},
        {"@outside [x]", {}},
    };
    for (const CitationCase& c : cases) {
        std::vector<MarkdownCitation> found;
        scan_citations(c.text, found);
        ASSERT_EQ(found.size(), c.expected.size()) << c.text;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].key, c.expected[i].first) << c.text;
            EXPECT_EQ(found[i].locator, c.expected[i].second) << c.text;
        }
    }
}

TEST(HeadingSlug, MapsTextToIds) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1. Getting Started!", "getting-started"},
        {"123", "section"},
        {"C++ & Rust", "c--rust"},
        {"  two  blanks", "two--blanks"},
        {"\u00c9t\u00e9 2024", "\u00e9t\u00e9-2024"},
        {"Stra\u00dfe", "stra\u00dfe"},
        {"_x.y-z", "x.y-z"},
        {"", "section"},
    };
    for (const auto& [text, id] : cases) {
        HeadingIds ids;
        EXPECT_EQ(heading_slug(text, ids), id) << text;
    }
}

TEST(HeadingSlug, CountsOnPastEveryUsedId) {
    HeadingIds ids;
    std::vector<std::string> got;
    for (const char* text : {"A", "A", "A-1", "A", "123", "123"}) got.push_back(heading_slug(text, ids));
    EXPECT_EQ(got, (std::vector<std::string>{"a", "a-1", "a-1-1", "a-2", "section", "section-1"}));
}

TEST(MarkdownDrafts, TableKeepsHeaderAndBlankCells) {
    const std::vector<DraftBlock> drafts = markdown_to_drafts("| a | b |\n|---|---|\n| 1 |   |\n");
    ASSERT_EQ(drafts.size(), 1u);
    const auto* table = std::get_if<draft::Table>(&drafts[0]);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->header, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(table->rows.size(), 1u);
    ASSERT_EQ(table->rows[0].size(), 2u);
    EXPECT_EQ(table->rows[0][0].text, "1");
    EXPECT_EQ(table->rows[0][1].text, "");
}

}  // namespace
}  // namespace tolvo
