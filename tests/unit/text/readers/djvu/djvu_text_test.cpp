#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <libdjvu/miniexp.h>

#include "text/readers/djvu/bookmarks.h"
#include "text/readers/djvu/djvu_text.h"
#include "text/readers/djvu/metadata.h"
#include "text/readers/djvu/zones.h"

namespace tolvo {
namespace {

using Kind = DjvuTextNode::Kind;

// An s-expression read from text, as the decoder would give it, kept from
// the collector while the test holds it.
class Parsed {
public:
    explicit Parsed(const char* text) : text_(text), held_(minivar_alloc()) {
        miniexp_io_t io;
        miniexp_io_init(&io);
        io.data[0] = this;
        io.fgetc = [](miniexp_io_t* in) {
            auto* self = static_cast<Parsed*>(in->data[0]);
            return self->at_ < std::strlen(self->text_) ? static_cast<unsigned char>(self->text_[self->at_++]) : EOF;
        };
        io.ungetc = [](miniexp_io_t* in, int c) {
            auto* self = static_cast<Parsed*>(in->data[0]);
            if (c != EOF && self->at_ > 0) --self->at_;
            return c;
        };
        *minivar_pointer(held_) = miniexp_read_r(&io);
    }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    ~Parsed() { minivar_free(held_); }

    miniexp_t get() const { return *minivar_pointer(held_); }

private:
    const char* text_;
    std::size_t at_ = 0;
    minivar_t* held_;
};

TEST(DjvuBookmarks, TargetsNamePagesByNumberOrComponentId) {
    const std::vector<std::string> ids = {"p0001", "p0002", "p0003", "p0004", "p0005", "p0006", "p0007", "12"};
    const struct {
        const char* url;
        std::optional<std::uint64_t> page;
    } cases[] = {
        {"#3", 2},
        {"#+2", 1},
        {"3", 2},
        {"#p0007", 6},
        {"p0001", 0},
        {"#0", std::nullopt},
        {"#-2", std::nullopt},
        {"#+", std::nullopt},
        {"#-", std::nullopt},
        {"#", std::nullopt},
        {"#9", std::nullopt},
        {"#8", 7},
        {"#12", std::nullopt},  // a number, beyond the pages: the id "12" is not asked
        {"#18446744073709551617", std::nullopt},
        {"#3a", std::nullopt},
        {"##3", std::nullopt},
        {"#P0001", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(djvu::bookmark_page_index(c.url, ids, 8), c.page) << c.url;
}

TEST(DjvuBookmarks, FlattenByLevelThenSortByPage) {
    const Parsed outline(R"((bookmarks
        ("Three" "#3" ("Three.a" "#3") ("Nowhere" "#0" ("Kept" "#2")))
        ("One" "#1")
        ("Gone" "#99")))");
    const std::vector<djvu::BookmarkEntry> entries = djvu::flatten_bookmarks(outline.get(), {}, 5);
    ASSERT_EQ(entries.size(), 4u);
    const struct {
        const char* title;
        std::uint64_t page;
        int level;
    } expected[] = {{"One", 0, 1}, {"Kept", 1, 3}, {"Three", 2, 1}, {"Three.a", 2, 2}};
    for (std::size_t k = 0; k < entries.size(); ++k) {
        EXPECT_EQ(entries[k].title, expected[k].title);
        EXPECT_EQ(entries[k].page_index, expected[k].page);
        EXPECT_EQ(entries[k].level, expected[k].level);
    }
    EXPECT_TRUE(djvu::flatten_bookmarks(Parsed("(outline (\"A\" \"#1\"))").get(), {}, 5).empty());
    EXPECT_TRUE(djvu::flatten_bookmarks(miniexp_nil, {}, 5).empty());
}

TEST(DjvuBookmarks, DeepNestingStopsAtLevel255) {
    std::string text = "(bookmarks ";
    for (int k = 0; k < 300; ++k) text += "(\"b\" \"#1\" ";
    text += std::string(300, ')') + ")";
    const Parsed outline(text.c_str());
    const std::vector<djvu::BookmarkEntry> entries = djvu::flatten_bookmarks(outline.get(), {}, 1);
    ASSERT_EQ(entries.size(), 300u);
    EXPECT_EQ(entries[0].level, 1);
    EXPECT_EQ(entries[253].level, 254);
    EXPECT_EQ(entries[254].level, 255);
    EXPECT_EQ(entries[299].level, 255);
}

std::vector<DjvuTextNode> zones_of(const char* page_text, bool& text_layer) {
    std::vector<DjvuTextNode> nodes(1);
    text_layer = djvu::add_text_zones(nodes, Parsed(page_text).get(), 2, 0);
    return nodes;
}

TEST(DjvuZones, ZonesNestAndLinesTakeTheirWords) {
    bool text_layer = false;
    const std::vector<DjvuTextNode> nodes = zones_of(R"((page 0 0 800 600
        (column 10 20 400 500
          (region 10 20 400 300
            (para 100 2000 300 2100
              (line 100 2000 300 2050 (word 100 2000 150 2050 "Hello") (word 160 2000 300 2050 " world "))
              (line 100 2060 300 2100 "  own text  "))))
        (word 1 1 2 2 "stray")
        (line 5 6 7 8 (word 5 6 6 8 "  ") (char 6 6 7 8 "x"))))",
                                                       text_layer);
    EXPECT_TRUE(text_layer);
    ASSERT_EQ(nodes.size(), 7u);
    EXPECT_EQ(nodes[0].children, (std::vector<NodeId>{1, 6}));
    const struct {
        Kind kind;
        NodeId parent;
        const char* text;
        std::uint32_t x, y, width, height;
    } expected[] = {{Kind::Column, 0, "", 10, 20, 390, 480},
                    {Kind::Region, 1, "", 10, 20, 390, 280},
                    {Kind::Paragraph, 2, "", 100, 2000, 200, 100},
                    {Kind::Line, 3, "Hello world", 100, 2000, 200, 50},
                    {Kind::Line, 3, "own text", 100, 2060, 200, 40},
                    {Kind::Line, 0, "x", 5, 6, 2, 2}};
    for (std::size_t k = 0; k < 6; ++k) {
        const DjvuTextNode& node = nodes[k + 1];
        EXPECT_EQ(node.kind, expected[k].kind) << k;
        EXPECT_EQ(node.parent, expected[k].parent) << k;
        EXPECT_EQ(node.text, expected[k].text) << k;
        EXPECT_EQ(node.page, 2u);
        EXPECT_EQ(node.x, expected[k].x) << k;
        EXPECT_EQ(node.y, expected[k].y) << k;
        EXPECT_EQ(node.width, expected[k].width) << k;
        EXPECT_EQ(node.height, expected[k].height) << k;
        EXPECT_TRUE(node.kind == Kind::Line || node.children.size() == 1 || k == 2) << k;
    }
    EXPECT_EQ(nodes[3].children, (std::vector<NodeId>{4, 5}));
    EXPECT_TRUE(nodes[4].children.empty());
}

TEST(DjvuZones, WhiteSpaceTextKeepsItsZonesButNoTextLayer) {
    bool text_layer = true;
    const std::vector<DjvuTextNode> blank = zones_of("(page 0 0 10 10 (line 1 2 3 4 (word 1 2 3 4 \" \\n \")))", text_layer);
    EXPECT_FALSE(text_layer);
    ASSERT_EQ(blank.size(), 2u);
    EXPECT_EQ(blank[1].kind, Kind::Line);
    EXPECT_EQ(blank[1].text, "");
    const std::vector<DjvuTextNode> flat = zones_of("(page 0 0 10 10 \" whole page \")", text_layer);
    EXPECT_TRUE(text_layer);
    EXPECT_EQ(flat.size(), 1u);
    // A box that is upside down or off the page reads as no extent, not as
    // a wrapped-around figure.
    const std::vector<DjvuTextNode> odd = zones_of("(page 0 0 10 10 (line -5 9 -8 3 \"a\"))", text_layer);
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_EQ(odd[1].x, 0u);
    EXPECT_EQ(odd[1].y, 9u);
    EXPECT_EQ(odd[1].width, 0u);
    EXPECT_EQ(odd[1].height, 0u);
}

TEST(DjvuMetadata, NamedKeysFirstThenTheRestInOrder) {
    const Parsed annotations(R"(((mode color)
        (metadata (zeta "z") (author "Me") (alpha "a1"))
        (metadata (title "T") (alpha "a2") (year 1999) (keywords "k"))))");
    const std::vector<std::pair<std::string, std::string>> pairs = djvu::document_metadata(annotations.get());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"title", "T"}, {"author", "Me"}, {"keywords", "k"}, {"zeta", "z"}, {"alpha", "a2"}};
    EXPECT_EQ(pairs, expected);
    EXPECT_TRUE(djvu::document_metadata(miniexp_nil).empty());
}

TEST(DjvuText, LocatorsNameEachKindOfNode) {
    DjvuText text;
    std::vector<DjvuTextNode>& nodes = text.nodes();
    nodes.push_back(DjvuTextNode{});
    DjvuTextNode section;
    section.kind = Kind::Section;
    section.text = "Chapter 2";
    section.level = 1;
    nodes.push_back(section);
    DjvuTextNode page;
    page.kind = Kind::Page;
    page.page = 4;
    nodes.push_back(page);
    const struct {
        Kind kind;
        std::uint32_t page, x, y;
        const char* locator;
    } zones[] = {{Kind::Line, 4, 120, 2210, "p4:line@120,2210"},
                 {Kind::Paragraph, 2, 100, 2000, "p2:paragraph@100,2000"},
                 {Kind::Region, 1, 0, 0, "p1:region@0,0"},
                 {Kind::Column, 9, 4294967295u, 7, "p9:column@4294967295,7"}};
    for (const auto& zone : zones) {
        DjvuTextNode node;
        node.kind = zone.kind;
        node.page = zone.page;
        node.x = zone.x;
        node.y = zone.y;
        nodes.push_back(node);
        EXPECT_EQ(text.locator(nodes.size() - 1), zone.locator);
    }
    EXPECT_EQ(text.locator(0), "/");
    EXPECT_EQ(text.locator(1), "section 'Chapter 2'");
    EXPECT_EQ(text.locator(2), "page 4");
}

TEST(DjvuText, RefusesWhatIsNotADjvuDocument) {
    for (const std::string& bytes : {std::string("plain words"), std::string(), std::string("AT&TFORM\0\0\0\4DJVU", 16)}) {
        const std::expected<DjvuText, std::string> opened = DjvuText::read(bytes, "x");
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().rfind("not a DjVu document: ", 0), 0u) << opened.error();
        EXPECT_EQ(opened.error().find('\n'), std::string::npos) << opened.error();
    }
}

}  // namespace
}  // namespace tolvo
