#include <gtest/gtest.h>

#include <cmath>

#include "text/readers/pdf/pdf_text.h"

namespace tolvo {
namespace {

using Kind = PdfTextNode::Kind;

TEST(PdfTextLocator, NamesEachKindOfNode) {
    PdfText text;
    std::vector<PdfTextNode>& nodes = text.nodes();
    nodes.push_back(PdfTextNode{});
    nodes.push_back(PdfTextNode{Kind::Section, 0, {}, "Chapter 2", 0, 0, 0, 1});
    nodes.push_back(PdfTextNode{Kind::Page, 0, {}, {}, 0, 0, 7, 0});
    const struct {
        double y;
        std::uint32_t page;
        const char* locator;
    } lines[] = {{712.5, 3, "p3:y712.5"}, {700, 1, "p1:y700"}, {-12.25, 2, "p2:y-12.25"},
                 {700.1, 1, "p1:y700.1"}, {1e20, 1, "p1:y100000000000000000000"}, {0.0001, 4, "p4:y0.0001"}};
    for (const auto& line : lines) {
        nodes.push_back(PdfTextNode{Kind::Line, 2, {}, "x", 0, line.y, line.page, 0});
        EXPECT_EQ(text.locator(nodes.size() - 1), line.locator);
    }
    EXPECT_EQ(text.locator(0), "/");
    EXPECT_EQ(text.locator(1), "section 'Chapter 2'");
    EXPECT_EQ(text.locator(2), "page 7");
}

TEST(PdfTextOpen, RefusesWhatIsNotAPdf) {
    const std::expected<PdfText, std::string> opened = PdfText::open("plain words");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().rfind("not a PDF: ", 0), 0u) << opened.error();
}

}  // namespace
}  // namespace tolvo
