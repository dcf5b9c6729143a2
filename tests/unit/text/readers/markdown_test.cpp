#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "text/readers/markdown/cmark_pool.h"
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
        {"d\u00e9j\u00e0 [x] [@k, p. \u00fc]", {{"k", "p. \u00fc"}}},
        {"[a \xff @k]", {{"k", std::nullopt}}},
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

// Pieces of every size, small and large, from the pool and from the heap,
// keep their bytes through growth, shrinking and the freeing of others.
TEST(CmarkPool, KeepsContentsThroughReallocAndFree) {
    cmark_mem* mem = CmarkPool::allocator();
    auto fill = [](void* p, std::size_t n, int seed) {
        for (std::size_t i = 0; i < n; ++i) static_cast<unsigned char*>(p)[i] = static_cast<unsigned char>(seed + i);
    };
    auto holds = [](const void* p, std::size_t n, int seed) {
        for (std::size_t i = 0; i < n; ++i)
            if (static_cast<const unsigned char*>(p)[i] != static_cast<unsigned char>(seed + i)) return false;
        return true;
    };
    void* from_heap = mem->calloc(3, 10);
    fill(from_heap, 30, 7);
    CmarkPool pool;
    {
        const CmarkPool::Use in_pool(pool);
        struct Piece {
            void* data;
            std::size_t size;
            int seed;
        };
        std::vector<Piece> pieces;
        for (std::size_t n : {0, 1, 15, 16, 17, 100, 511, 512, 513, 4000, 70000}) {
            void* p = mem->calloc(1, n);
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(static_cast<unsigned char*>(p)[i], 0) << n;
            const int seed = static_cast<int>(pieces.size()) * 11;
            fill(p, n, seed);
            pieces.push_back({p, n, seed});
        }
        mem->free(pieces[3].data);  // a freed piece is cleared when taken again
        void* again = mem->calloc(16, 1);
        for (std::size_t i = 0; i < 16; ++i) ASSERT_EQ(static_cast<unsigned char*>(again)[i], 0);
        pieces[3].data = again;
        fill(again, 16, pieces[3].seed);
        for (Piece& piece : pieces) {
            for (std::size_t resized : {piece.size + 1, piece.size * 3 + 600, piece.size / 2}) {
                piece.data = mem->realloc(piece.data, resized);
                ASSERT_TRUE(holds(piece.data, std::min(piece.size, resized), piece.seed)) << piece.size << " to " << resized;
                fill(piece.data, resized, piece.seed);
                piece.size = resized;
            }
        }
        // Enough small pieces to reach the big mapped blocks, each new one cleared.
        std::vector<void*> many;
        for (int i = 0; i < 60000; ++i) {
            void* p = mem->calloc(1, 120);
            for (std::size_t b = 0; b < 120; ++b) ASSERT_EQ(static_cast<unsigned char*>(p)[b], 0) << i;
            fill(p, 120, i);
            many.push_back(p);
        }
        for (int i = 0; i < 60000; i += 997) ASSERT_TRUE(holds(many[i], 120, i)) << i;
        from_heap = mem->realloc(from_heap, 2000);
        ASSERT_TRUE(holds(from_heap, 30, 7));
        for (std::size_t i = 0; i < pieces.size(); i += 2) mem->free(pieces[i].data);
        for (std::size_t i = 1; i < pieces.size(); i += 2)
            EXPECT_TRUE(holds(pieces[i].data, pieces[i].size, pieces[i].seed));
    }
    mem->free(from_heap);
}

// An emptied pool carves its blocks again: what is asked for cleared is
// cleared though an earlier document wrote there, through the mapped blocks too.
TEST(CmarkPool, ResetPoolClearsWhatItHandsOutAgain) {
    cmark_mem* mem = CmarkPool::allocator();
    CmarkPool pool;
    const CmarkPool::Use in_pool(pool);
    for (int round = 0; round < 3; ++round) {
        std::vector<unsigned char*> small;
        for (int i = 0; i < 50000; ++i) {
            const std::size_t n = 16 + static_cast<std::size_t>(i % 7) * 40;
            auto* p = static_cast<unsigned char*>(mem->calloc(1, n));
            for (std::size_t b = 0; b < n; ++b) ASSERT_EQ(p[b], 0) << "round " << round << ", piece " << i;
            std::fill(p, p + n, static_cast<unsigned char>(0xA5));
            if (i % 3 == 0) small.push_back(p);
        }
        for (std::size_t i = 0; i < small.size(); i += 2) mem->free(small[i]);
        auto* large = static_cast<unsigned char*>(mem->calloc(1, 9000));
        for (std::size_t b = 0; b < 9000; ++b) ASSERT_EQ(large[b], 0) << "round " << round;
        std::fill(large, large + 9000, static_cast<unsigned char>(0x5A));
        auto* grown = static_cast<unsigned char*>(mem->realloc(mem->calloc(1, 40), 300));
        std::fill(grown, grown + 300, static_cast<unsigned char>(0x3C));
        pool.reset();
    }
}

// The drafts as one text, for comparing two reads of a document.
std::string described(const std::vector<DraftBlock>& drafts) {
    std::string out;
    auto opt = [](const std::optional<std::string>& s) { return s ? "<" + *s + ">" : std::string("-"); };
    for (const DraftBlock& block : drafts) {
        std::visit([&](const auto& d) {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, draft::Heading>) out += "H" + std::to_string(d.level) + " " + d.text;
            else if constexpr (std::is_same_v<T, draft::Paragraph>) out += "P " + d.text;
            else if constexpr (std::is_same_v<T, draft::Text>) out += "T " + d.text;
            else if constexpr (std::is_same_v<T, draft::Open>) {
                out += "O " + std::to_string(d.container.index()) + opt(d.title);
                if (const auto* note = std::get_if<container::Note>(&d.container)) out += " " + note->id;
                if (const auto* list = std::get_if<container::OrderedList>(&d.container)) out += " " + std::to_string(list->start);
            } else if constexpr (std::is_same_v<T, draft::Close>) out += "C " + opt(d.attribution);
            else if constexpr (std::is_same_v<T, draft::Verbatim>) out += "V " + opt(d.lang) + " " + d.text;
            else if constexpr (std::is_same_v<T, draft::Callout>) out += "N " + d.id;
            else if constexpr (std::is_same_v<T, draft::Ref>) out += "R " + std::to_string(d.internal) + opt(d.text) + d.target;
            else if constexpr (std::is_same_v<T, draft::Cit>) out += "Q " + opt(d.locator) + d.target;
            else if constexpr (std::is_same_v<T, draft::Id>) out += "I " + d.id;
            else if constexpr (std::is_same_v<T, draft::Table>) {
                out += "B";
                if (d.header)
                    for (const std::string& h : *d.header) out += " h:" + h;
                for (const auto& row : d.rows)
                    for (const DraftCell& cell : row) out += " c:" + cell.text;
            } else out += "other";
        }, block);
        out += '\n';
    }
    return out;
}

// Lines ended by a lone CR (an old Mac file, or one stray CR) in a text with notes: every
// block after them is kept, and the note stays where it was written.
TEST(MarkdownDrafts, LinesEndedByALoneCrKeepTheBlocksAfterThem) {
    for (const std::string text : {"Words[^n].\r\rMore words.\r\r[^n]: The note.\r\r# Last\r",
                                   "Words[^n] here\rgo on.\n\n[^n]: The note.\n\n# Last\n",
                                   "Words[^n].\r\n\r\n[^n]: The note.\r\n\r\nA\rB\r\n\r\n# Last\r\n"}) {
        const std::string got = described(markdown_to_drafts(text));
        EXPECT_NE(got.find("H1 Last"), std::string::npos) << got;
        EXPECT_LT(got.find("The note."), got.find("H1 Last")) << got;
    }
}

}  // namespace
}  // namespace tolvo
