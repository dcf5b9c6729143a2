#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/stored_zip.h"
#include "text/readers/ofd/parts.h"

namespace tolvo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

OfdTextPiece piece(std::string text, double baseline, double x, double right, std::uint32_t page = 1) {
    return OfdTextPiece{std::move(text), baseline, x, right, baseline - 4, baseline + 1, page};
}

std::vector<std::string> texts(const std::vector<OfdLine>& lines) {
    std::vector<std::string> out;
    for (const OfdLine& l : lines) out.push_back(l.text);
    return out;
}

TEST(OfdNumbers, ReadWholeValuesOnly) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"12.5", 12.5}, {"+3", 3},    {"-0.5e1", -5}, {".5", 0.5},         {"+-1", std::nullopt},
        {"++1", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"0x10", std::nullopt},
        {"", std::nullopt}, {"+", std::nullopt}, {"1e", std::nullopt}, {"INF", INFINITY}, {"-Infinity", -INFINITY},
        {"+inf", INFINITY},
    };
    for (const Case& c : cases) EXPECT_EQ(ofd::read_number(c.text), c.value) << c.text;
    for (const char* nan : {"nan", "NaN", "-NAN", "+nan"}) {
        std::optional<double> read = ofd::read_number(nan);
        ASSERT_TRUE(read) << nan;
        EXPECT_TRUE(std::isnan(*read)) << nan;
    }
    EXPECT_EQ(ofd::read_number("nan(1)"), std::nullopt);
}

TEST(OfdBoxes, TakeTheFirstFourPieces) {
    EXPECT_EQ(ofd::ofd_parse_box(" 1\t2\n 3 4 junk"), (std::array<double, 4>{1, 2, 3, 4}));
    EXPECT_EQ(ofd::ofd_parse_box("1 2 3"), std::nullopt);
    EXPECT_EQ(ofd::ofd_parse_box("1 2 x 4"), std::nullopt);
}

TEST(OfdPaths, ResolveUnderTheBase) {
    EXPECT_EQ(ofd::ofd_resolve_path("", " ./Doc_0/Document.xml "), "Doc_0/Document.xml");
    EXPECT_EQ(ofd::ofd_resolve_path("Doc_0", "Pages/P.xml"), "Doc_0/Pages/P.xml");
    EXPECT_EQ(ofd::ofd_resolve_path("Doc_0", "/Doc_1/P.xml"), "Doc_1/P.xml");
    EXPECT_EQ(ofd::ofd_resolve_path("Doc_0", "../x//y"), "Doc_0/../x//y");
}

TEST(OfdLines, GapsDecideTheSpaceBetweenPieces) {
    std::vector<OfdTextPiece> pieces{piece("a", 10, 40, 50), piece("b", 10, 50.005, 60), piece("c", 10, 60.02, 70),
                                     piece(" d", 10, 80, 90), piece("e", 10, 95, 99)};
    const std::vector<OfdLine> lines = ofd_group_lines(std::move(pieces));
    ASSERT_EQ(lines.size(), 1u);
    // no blank is added where one piece already brings it
    EXPECT_EQ(lines[0].text, "ab c d e");
    EXPECT_EQ(lines[0].x, 40);
    EXPECT_EQ(lines[0].width, 59);
}

TEST(OfdLines, BaselinesCompareBitForBit) {
    std::vector<OfdTextPiece> pieces{piece("later", 20.000001, 0, 5), piece("first", 20, 50, 60), piece("zero", 0, 0, 1),
                                     piece("minus", -0.0, 9, 10)};
    EXPECT_EQ(texts(ofd_group_lines(std::move(pieces))), (std::vector<std::string>{"zero", "minus", "first", "later"}));
}

TEST(OfdLines, NotANumberSortsLastAndKeepsAStrictOrder) {
    std::vector<OfdTextPiece> pieces;
    for (int k = 0; k < 200; ++k) {
        pieces.push_back(piece("n", kNaN, k % 7, k % 7 + 1, 1 + k % 2));
        pieces.push_back(piece(std::to_string(k % 3), k % 3, k % 5 == 0 ? kNaN : k, k + 1, 1 + k % 2));
    }
    const std::vector<OfdLine> lines = ofd_group_lines(std::move(pieces));
    // Per page: baselines 0, 1, 2, then the not-a-number line.
    ASSERT_EQ(lines.size(), 8u);
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(lines[k].page, k < 4 ? 1u : 2u);
        if (k % 4 == 3) EXPECT_TRUE(std::isnan(lines[k].baseline));
        else EXPECT_EQ(lines[k].baseline, static_cast<double>(k % 4));
    }
}

TEST(OfdLines, UnionIgnoresNotANumber) {
    std::vector<OfdTextPiece> pieces{piece("a", 5, kNaN, 10), piece("b", 5, 20, 30)};
    const std::vector<OfdLine> lines = ofd_group_lines(std::move(pieces));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].x, 20);
    EXPECT_EQ(lines[0].width, 10);
    // "a" sorts after "b", and a gap from an unknown edge adds no blank
    EXPECT_EQ(lines[0].text, "ba");
}

OfdLine line(std::string text, std::uint32_t page, double baseline) {
    return OfdLine{std::move(text), baseline, 1, baseline - 4, 10, 5, page};
}

TEST(OfdTree, SectionsTakeTheLinesFromTheirDestination) {
    std::vector<OfdLine> lines{line("p1", 1, 10), line("top", 2, 5), line("mid", 2, 20), line("low", 2, 40),
                               line("p3", 3, 10)};
    std::vector<OfdOutlineEntry> entries{{2, std::nullopt, "A", 1}, {2, 20, "C", 3}, {2, 40, "B it's", 2},
                                         {2, 40, "Same", 2}};
    const OfdText text = ofd_build_nodes(std::move(lines), std::move(entries), {{1, 2}, {3, 4}, {5, 6}}, {});
    const std::vector<OfdNode>& n = text.nodes;
    ASSERT_EQ(n.size(), 10u);
    EXPECT_EQ(n[0].children, (std::vector<NodeId>{1, 2}));
    EXPECT_EQ(n[1].line.text, "p1");
    EXPECT_EQ(n[2].children, (std::vector<NodeId>{3, 4, 6, 7}));  // A: its line, C, B, Same
    EXPECT_EQ(n[4].title, "C");
    EXPECT_EQ(n[4].children, (std::vector<NodeId>{5}));
    EXPECT_TRUE(n[6].children.empty());
    EXPECT_EQ(n[7].children, (std::vector<NodeId>{8, 9}));
    EXPECT_EQ(text.locator(0), "/");
    EXPECT_EQ(text.locator(6), "section 'B it's'");
    EXPECT_EQ(text.locator(9), "p3:y10");
    EXPECT_EQ(text.page_count, 3u);
}

TEST(OfdTree, PagesWithoutAnOutline) {
    std::vector<OfdLine> lines{line("a", 1, 41.5), line("b", 3, 100)};
    const OfdText text = ofd_build_nodes(std::move(lines), {}, {{210, 297}, {1, 1}, {2, 2}}, {{"title", "t"}});
    ASSERT_EQ(text.nodes[0].children.size(), 3u);
    EXPECT_TRUE(text.nodes[3].children.empty());
    EXPECT_EQ(text.locator(1), "page 1");
    EXPECT_EQ(text.locator(2), "p1:y41.5");
    EXPECT_EQ(text.locator(5), "p3:y100");
    EXPECT_EQ(text.metadata(1, "width")->as_float(), 210);
    EXPECT_EQ(text.metadata(0, "n-pages")->as_int(), 3);
    EXPECT_EQ(text.metadata(2, "y")->as_float(), 37.5);
    EXPECT_EQ(text.default_value(0)->as_text(), "a\nb");
    EXPECT_FALSE(text.default_value(3));
    EXPECT_EQ(text.property(0, "title")->as_text(), "t");
    EXPECT_EQ(text.property(0, "text")->as_text(), "a\nb");
}

TEST(OfdTree, LocatorsOfUnusualBaselines) {
    std::vector<OfdLine> lines{line("a", 1, kNaN), line("b", 1, INFINITY), line("c", 1, -INFINITY),
                               line("d", 1, -0.0), line("e", 1, 0.1), line("f", 1, 1e21)};
    const OfdText text = ofd_build_nodes(std::move(lines), {{1, std::nullopt, "s", 1}}, {{1, 1}}, {});
    std::vector<std::string> found;
    for (NodeId id : text.nodes[1].children) found.push_back(text.locator(id));
    EXPECT_EQ(found, (std::vector<std::string>{"p1:ynan", "p1:yinf", "p1:y-inf", "p1:y-0", "p1:y0.1",
                                               "p1:y1000000000000000000000"}));
}

TEST(OfdTree, AnIdNeverIssuedIsAFault) {
    const OfdText text = ofd_build_nodes({}, {}, {{1, 1}}, {});
    EXPECT_TRUE(text.contains(0));
    EXPECT_TRUE(text.contains(1));
    EXPECT_FALSE(text.contains(2));
    EXPECT_THROW((void)text.name(7), std::out_of_range);
    EXPECT_THROW((void)text.locator(7), std::out_of_range);
}

TEST(OfdPackage, ReadsLocatorsThroughThePackage) {
    const std::string ofd_xml = "<OFD><DocBody><DocRoot>D/Document.xml</DocRoot></DocBody></OFD>";
    const std::string document =
        "<Document><Pages><Page ID=\"1\" BaseLoc=\"P/1.xml\"/></Pages><Outlines><OutlineElem Title=\"x&apos;y\">"
        "<Actions><Action><Goto><Dest PageID=\"1\" Top=\"+1.25\"/></Goto></Action></Actions></OutlineElem></Outlines>"
        "</Document>";
    const std::string page = "<Page><TextObject Boundary=\"0 1 9 9\"><TextCode Y=\"2.5\">z</TextCode></TextObject></Page>";
    std::expected<OfdText, OfdError> text = OfdText::open(
        test::stored_zip({{"OFD.xml", ofd_xml}, {"D/Document.xml", document}, {"D/P/1.xml", page}}));
    ASSERT_TRUE(text) << text.error().display();
    EXPECT_EQ(text->locator(1), "section 'x'y'");
    EXPECT_EQ(text->locator(2), "p1:y3.5");
}

}  // namespace
}  // namespace tolvo
