#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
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

// Numbers below n from a xorshift generator, so that every run reads the same documents.
struct Xorshift {
    std::uint64_t state;
    std::uint64_t operator()(std::uint64_t n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state % n;
    }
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

// The text with every line ended by CR LF.
std::string with_crlf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A text cut into pieces parsed on their own reads as the whole text does:
// documents of blocks that reach past a blank line (open fences and HTML
// blocks, loose lists, notes, lazy lines), footnotes used before and after
// their definition, link definitions used far from them, labels the cut
// cannot match by bytes, links left waiting at a piece's end, and heading ids
// made unique across pieces; one in four with CRLF lines.
TEST(MarkdownDrafts, PiecesReadAsTheWholeText) {
    const std::vector<std::string> blocks = {
        "## Heading {#h}\n", "# Intro\n", "Words with [^a] and *em* [link](#u) [@doe99, p. 3].\n",
        "[^a]: note text\n    continued\n", "[^b]: another note\n", "Ref to [^b] and [^A] here.\n",
        "- item\n- item two\n", "- loose\n\n- loose two\n", "1. one\n2. two\n", "> quote\n> more\n",
        "> lazy\ncontinued\n", "```\nopen fence\n\nNot a paragraph\n", "```py\nx = 1\n```\n",
        "~~~\n\nText in tildes\n~~~\n", "<!--\n\nHidden\n-->\n", "<div>\n\nAfter a div\n",
        "<pre>\n\nWord\n</pre>\n", "| a | b |\n|---|---|\n| 1 | 2 |\n", "Setext\n===\n",
        "    indented code\n\n    more code\n", "Para `[^c]` in code.\n", "***\n", "Plain words go on.\n",
        "- [ ] task\n- [x] done\n", "[^c]: a note on c\n", "Upper [^B] case.\n", "#no space\n",
        "- item\n\n  ```\n  code in item\n", "- item\nlazy in item\n", "- item\n\n  Para in item\n",
        "[^d]: note d\n\n    Second para of d\n", "Uses [^d] too.\n", "<?php\n\nWord\n?>\n",
        "<!DOCTYPE html\n\nWord\n>\n", "<![CDATA[\n\nWord\n]]>\n", "<script>\n\nvar x\n</script>\n",
        "<custom-tag>\nWord\n", "> ```\n> fence in quote\n", "Table | head\n--- | ---\ncell | x\n",
        "Words ~~struck~~ and ~one~.\n", "Setext two\n---\n", "\tTabbed code\n", "Line\r\n\r\nCrlf\r\n",
        "Para\n    not code\n", "1) paren\n\n2) more\n", "<!--\nhidden\n\nStill hidden\n-->\n", "<pre>\ncode\n\nWord in pre\n",
        // Items whose links have no text to hang under wait for the next block, which may be in the next piece.
        "- [![pic](/p.png)](/b)\n", "- [^e]\n", "[^e]: note e\n", "# Intro {#intro-1}\n", "# Section\n",
    };
    const std::vector<std::string> rare = {"[ref]: /url\n", "Text [ref] used.\n", "Term [^x y] and [^\\u] odd.\n",
                                           "déjà [^ü] vu\n", "[Ref]:\n  /far \"title\"\n", "[ref] again.\n"};
    Xorshift next{0x2545F4914F6CDD1Dull};
    int cut = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::uint64_t count = 4 + next(40);
        for (std::uint64_t i = 0; i < count; ++i) {
            text += next(25) == 0 ? rare[next(rare.size())] : blocks[next(blocks.size())];
            if (next(6) != 0) text += "\n";
        }
        if (round % 4 == 3) text = with_crlf(text);
        // Fewer threads than pieces: a thread reads piece after piece in the memory of the one before.
        const MarkdownRoad pieces{16 + next(64), static_cast<unsigned>(2 + next(7)), static_cast<unsigned>(1 + next(4))};
        if (markdown_pieces(text, pieces).size() > 1) ++cut;
        const std::string whole = described(markdown_to_drafts(text, MarkdownRoad{text.size() + 1, 1}));
        ASSERT_EQ(described(markdown_to_drafts(text, pieces)), whole) << text;
    }
    // Most texts are cut (a table right below a line of text keeps one whole).
    EXPECT_GT(cut, 800);
}

// Lines ended by a lone CR (an old Mac file, or one stray CR) in a text with notes: every
// block after them is kept, and the note stays where it was written.
TEST(MarkdownDrafts, LinesEndedByALoneCrKeepTheBlocksAfterThem) {
    for (const std::string text : {"Words[^n].\r\rMore words.\r\r[^n]: The note.\r\r# Last\r",
                                   "Words[^n] here\rgo on.\n\n[^n]: The note.\n\n# Last\n",
                                   "Words[^n].\r\n\r\n[^n]: The note.\r\n\r\nA\rB\r\n\r\n# Last\r\n"}) {
        const std::string got = described(markdown_to_drafts(text, MarkdownRoad{text.size() + 1, 1}));
        EXPECT_NE(got.find("H1 Last"), std::string::npos) << got;
        EXPECT_LT(got.find("The note."), got.find("H1 Last")) << got;
    }
}

// A table whose header ends a paragraph is split off it by the parse with no line of its own:
// such a text is read whole at once, not cut and then read whole again.
TEST(MarkdownDrafts, ATableEndingAParagraphKeepsTheTextWhole) {
    const auto text_with_tables = [](const std::string& before_table) {
        std::string text;
        for (int i = 0; i < 3000; ++i) {
            const std::string n = std::to_string(i);
            text += "Words " + n + " here.\n\n";
            if (i % 300 == 150) text += "Lead in " + n + "." + before_table + "| a | b |\n| - | :-: |\n| 1 | 2 |\n\n";
        }
        return text;
    };
    for (const auto& [before_table, pieces] : {std::pair<std::string, std::size_t>{"\n", 1}, {"\n\n", 8}}) {
        const std::string text = text_with_tables(before_table);
        const MarkdownRoad road{text.size() / 8, 8};
        EXPECT_EQ(markdown_pieces(text, road).size(), pieces) << "table after " << before_table.size() << " line ends";
        EXPECT_EQ(described(markdown_to_drafts(text, road)), described(markdown_to_drafts(text, MarkdownRoad{text.size() + 1, 1})));
    }
}

// Pieces parsed at once read struck text as one parse does: the library
// marks the characters its extensions read inline in one table for the whole
// process, set when a parse reads its inlines and cleared when it is done.
// The parses of pieces holding a "~" read their inlines one at a time, the
// others at once: one piece has a "~" to strike, or four (the text keeps its
// cuts), the pieces between them without one.
TEST(MarkdownDrafts, PiecesParsedAtOnceKeepStruckText) {
    const auto text_struck_in = [](int first, int last) {
        std::string text;
        for (int i = 0; i < 6000; ++i) {
            const std::string n = std::to_string(10000 + i);
            const bool struck = i >= first * 750 + 10 && i < (last + 1) * 750 - 10;
            text += struck ? "Words ~~struck " + n + "~~ and ~one~ here, *em* too.\n\n"
                           : "Words **struck " + n + "** and *one* here, *em* too.\n\n";
        }
        return text;
    };
    std::string spread;
    for (int i = 0; i < 6000; ++i) {
        const std::string n = std::to_string(10000 + i);
        spread += i % 1500 == 700 ? "Words ~~struck " + n + "~~ and ~one~ here.\n\n" : "Words **strong " + n + "** and *one* here.\n\n";
    }
    const std::vector<std::string_view> kept = markdown_pieces(spread, MarkdownRoad{spread.size() / 8, 8});
    ASSERT_EQ(kept.size(), 8u);
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](std::string_view p) { return p.find('~') != std::string_view::npos; }), 4);
    const std::string spread_whole = described(markdown_to_drafts(spread, MarkdownRoad{spread.size() + 1, 1}));
    for (int round = 0; round < 12; ++round)
        ASSERT_EQ(described(markdown_to_drafts(spread, MarkdownRoad{spread.size() / 8, 8})), spread_whole) << "round " << round;
    const std::string text = text_struck_in(3, 3);
    const std::string whole = described(markdown_to_drafts(text, MarkdownRoad{text.size() + 1, 1}));
    ASSERT_EQ(whole.find('~'), std::string::npos);
    const MarkdownRoad road{text.size() / 8, 8};
    ASSERT_EQ(markdown_pieces(text, road).size(), 8u);
    for (int round = 0; round < 12; ++round) {
        const std::string cut = described(markdown_to_drafts(text, road));
        ASSERT_TRUE(cut == whole) << "round " << round << ", first difference at byte "
                                  << std::mismatch(cut.begin(), cut.end(), whole.begin(), whole.end()).first - cut.begin()
                                  << ": " << cut.substr(std::mismatch(cut.begin(), cut.end(), whole.begin(), whole.end()).first - cut.begin(), 80);
    }
}

// A model written out block by block: kind, parent, level, children and texts.
std::string model_text(const TextModel& model) {
    std::string out;
    for (BlockIndex b = 0; b < model.blocks.size(); ++b) {
        const TextBlock& block = model.blocks[b];
        out += std::to_string(static_cast<int>(block.kind)) + " " + std::to_string(block.parent) + " " +
               std::to_string(block.level) + " " + std::to_string(block.children.size()) + " " +
               std::string(model.own_text(b)) + "|" + std::string(model.text(b)) + "\n";
    }
    return out;
}

// The model read from a large text is the one its whole parse's drafts make,
// where the pieces are handed on as they are read and where they give up
// after some were handed on: a fence left open at the end swallows the line
// referencing every note, and the whole text is read again as it stands.
TEST(MarkdownText, LargeTextsReadAsTheirWholeDrafts) {
    for (const std::string ending : {"", "```\nleft open\n"}) {
        std::string text;
        for (int i = 0; text.size() < (1u << 20); ++i) {
            const std::string n = std::to_string(i);
            text += "## Part " + std::to_string(i % 50) + "\n\nWords [^n" + n + "] here, *em* and [link](#u).\n\n- item " + n +
                    "\n- [![pic](/p.png)](/b)\n\n> quote " + n + "\n\n[^n" + n + "]: note " + n + "\n\n[^u" + n + "]: unused " + n + "\n\n";
        }
        text += ending;
        ASSERT_GT(markdown_pieces(text, markdown_text_road()).size(), 4u);
        const std::string whole = model_text(TextModel::build(markdown_to_drafts(text, MarkdownRoad{text.size() + 1, 1})));
        EXPECT_TRUE(model_text(read_markdown_text(text)) == whole) << "ending " << ending.size();
    }
}

// The text is not cut after a code or HTML block, even with blank lines
// between, since a piece ending in one would have all the rest of the text
// read at once: an indented code block was taken for a closed one.
TEST(MarkdownDrafts, NoCutFollowsACodeBlock) {
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        text += "Words " + n + " here.\n\n";
        if (i % 7 == 3) text += "    indented code " + n + "\n";
        if (i % 7 == 4) text += "\tcode after a tab " + n + "\n\n";
        if (i % 7 == 5) text += "```\nfenced " + n + "\n```\n\n";
        if (i % 7 == 6) text += "<div>\nhtml " + n + "\n</div>\n\n \n";
        if (i % 7 == 0) text += ">     code in a quote " + n + "\n";  // the piece's last block is the quote
        text += "\n";
    }
    const MarkdownRoad road{text.size() / 64, 64};
    const std::vector<std::string_view> pieces = markdown_pieces(text, road);
    ASSERT_GT(pieces.size(), 32u);
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        std::string_view piece = pieces[i];
        piece = piece.substr(0, piece.find_last_not_of(" \t\n") + 1);
        const std::string_view last = piece.substr(piece.rfind('\n') + 1);
        EXPECT_TRUE(last.starts_with("Words") || last.starts_with(">")) << "piece " << i << " ends with: " << last;
    }
    EXPECT_EQ(described(markdown_to_drafts(text, road)), described(markdown_to_drafts(text, MarkdownRoad{text.size() + 1, 1})));
}

// Long documents of the shapes people write (READMEs, changelogs, tables,
// notes defined far from their use, nested lists and quotes, HTML blocks,
// fences, setext headings, CRLF lines, NULs, bytes that are not UTF-8, a line
// longer than a piece) read through the large text's road as in one parse.
std::string first_difference(const std::string& a, const std::string& b) {
    const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    const std::size_t i = static_cast<std::size_t>(at.first - a.begin());
    return "at byte " + std::to_string(i) + ": [" + a.substr(i > 80 ? i - 80 : 0, 200) + "] against [" +
           b.substr(i > 80 ? i - 80 : 0, 200) + "]";
}

TEST(MarkdownText, RealShapedDocumentsReadAsOneParse) {
    Xorshift next{0x9E3779B97F4A7C15ull};
    const auto section = [&](int shape, int i) {
        const std::string n = std::to_string(i);
        switch (shape) {
        case 0:  // a README section
            return "## Install " + n + "\n\nRun the `tool` with [the guide](https://example.org/g" + n +
                   ") and ![badge](/b.svg).\nA second line of the paragraph.\n\n```sh\n$ make install\n\n$ run " + n +
                   "\n```\n\n- step one\n  - nested step\n    - deeper\n\n      Loose para in deep item.\n- step two\n\n";
        case 1:  // a changelog entry
            return "## [1." + n + ".0] - 2020-01-0" + std::to_string(i % 9 + 1) + "\n\n### Fixed\n\n- A crash in *parse* (#" + n +
                   ")\n- Wrong **totals**\n\n### Added\n\n1. One\n2. Two\n\n";
        case 2:  // a table
            return "Table " + n + " | Value | Note\n--- | :---: | ---:\nrow a | " + n + " | `x|y`\nrow b | 2 | *em*\n\n";
        case 3:  // nested quotes and lists
            return "> Quote " + n + "\n>\n> > inner quote\n> > - list in quote\n> >\n> >   more\n>\n> back out\n\nAfter the quote.\n\n";
        case 4:  // HTML blocks
            return "<details>\n<summary>More " + n + "</summary>\n\nHidden *text*.\n\n</details>\n\n<!-- a comment\n\nstill comment " + n +
                   "\n-->\n\nText after HTML.\n\n<div align=\"center\">\n  <img src=\"x.png\">\n</div>\n\n";
        case 5:  // setext headings and breaks
            return "Title " + n + "\n=====\n\nSub title\n---------\n\nText.\n\n***\n\n";
        case 6:  // indented code
            return "Example " + n + ":\n\n    int main() {\n\n        return 0;\n    }\n\nAfter code.\n\n";
        case 7:  // task lists, emphasis, autolinks
            return "- [ ] task " + n + " <https://example.org/" + n + ">\n- [x] done _under_ __strong__\n\nPlain words " + n + ".\n\n";
        default:  // headings that repeat, with and without ids
            return "# Usage\n\nWords.\n\n# Usage {#usage-" + std::to_string(i % 3) + "}\n\nMore words " + n + ".\n\n";
        }
    };
    for (int doc = 0; doc < 40; ++doc) {
        std::string text;
        const std::size_t target = 70000 + next(200000);
        // Notes used before or after their definition, a few sections apart or (some documents) across the whole text.
        const int notes = static_cast<int>(next(3));
        const bool far = doc % 7 == 0;
        std::vector<std::pair<std::string, int>> waiting;  // labels and the section their other half goes in
        for (int i = 0; text.size() < target; ++i) {
            text += section(static_cast<int>(next(9)), i);
            if (notes != 0 && next(12) == 0) {
                const std::string label = "n" + std::to_string(i);
                if (notes == 1) text += "See the note[^" + label + "].\n\n";
                else text += "[^" + label + "]: Defined first " + label + ".\n\n    With a second paragraph.\n\n";
                waiting.emplace_back(label, far ? -1 : i + 1 + static_cast<int>(next(4)));
            }
            for (auto it = waiting.begin(); it != waiting.end();) {
                if (it->second != i) {
                    ++it;
                    continue;
                }
                text += notes == 1 ? "[^" + it->first + "]: The note " + it->first + ".\n\n" : "Uses [^" + it->first + "] later.\n\n";
                it = waiting.erase(it);
            }
            if (next(150) == 0) text += "Words ~~struck~~ and ~one~.\n\n";
            if (next(400) == 0) text += "Lead " + std::string(40000 + next(20000), 'w') + " end.\n\n";  // longer than a piece
            if (next(300) == 0) {
                static constexpr char odd[] = "A NUL \0 here and bad \xC3\x28 bytes \xFF.\n\n";
                text.append(odd, sizeof odd - 1);
            }
        }
        for (const auto& [label, at] : waiting)
            text += notes == 1 ? "[^" + label + "]: The note " + label + ".\n\n" : "Uses [^" + label + "] at last.\n\n";
        if (doc % 4 == 1) text += "[far]: https://example.org/far\n";  // a link definition: the text is read whole
        if (doc % 6 == 5) text = with_crlf(text);
        if (doc % 5 == 3) text += "```\nleft open at the end\n";
        const std::string whole_drafts = described(markdown_to_drafts(text, MarkdownRoad{text.size() + 1, 1}));
        for (const std::size_t piece_bytes : {std::size_t{32} << 10, std::size_t{2} << 10}) {
            MarkdownRoad road = markdown_text_road();
            road.piece_bytes = piece_bytes;
            road.threads = static_cast<unsigned>(1 + next(8));
            // A text written with CRLF is cut as one written with LF is (a link definition keeps either whole).
            if (doc % 6 == 5 && doc % 4 != 1) {
                EXPECT_GT(markdown_pieces(text, road).size(), 1u) << "document " << doc;
            }
            const std::string cut = described(markdown_to_drafts(text, road));
            ASSERT_TRUE(cut == whole_drafts) << "document " << doc << ", pieces of " << piece_bytes << " "
                                             << first_difference(cut, whole_drafts);
        }
        const std::string whole = model_text(TextModel::build(markdown_to_drafts(text, MarkdownRoad{text.size() + 1, 1})));
        const std::string read = model_text(read_markdown_text(text));
        ASSERT_TRUE(read == whole) << "document " << doc << " " << first_difference(read, whole);
    }
}

// Where no thread can be made, the pieces are parsed one after another and
// read as the whole text does. The child, started afresh, is given little
// more address space than it has mapped: less than a thread's stack.
#if defined(__SANITIZE_ADDRESS__)
#define TOLVO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVO_ADDRESS_SANITIZER 1
#endif
#endif

TEST(MarkdownDraftsDeathTest, PiecesReadAsTheWholeTextWithoutThreads) {
#ifdef TOLVO_ADDRESS_SANITIZER
    // The sanitizer build only: every other build runs it.
    GTEST_SKIP() << "AddressSanitizer maps its own memory as it goes, so no address-space limit leaves it room";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [] {
        std::string text;
        for (int i = 0; i < 400; ++i) {
            const std::string n = std::to_string(i);
            text += "Words [^n" + n + "] **strong** here.\n\n[^n" + n + "]: note " + n + "\n\n- item " + n + "\n\n  more\n\n";
        }
        const MarkdownRoad road{text.size() / 8, 8};
        if (markdown_pieces(text, road).size() != 8) std::exit(3);
        const std::string whole = described(markdown_to_drafts(text, MarkdownRoad{text.size() + 1, 1}));
        std::ifstream status("/proc/self/status");
        long mapped_kb = 0;
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmSize:")) mapped_kb = std::atol(line.c_str() + 7);
        const rlimit limit{static_cast<rlim_t>(mapped_kb + 6144) * 1024, static_cast<rlim_t>(mapped_kb + 6144) * 1024};
        if (mapped_kb == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::exit(4);
        try {
            std::thread([] {}).join();
            std::exit(5);  // a thread was made: the child tests nothing
        } catch (const std::system_error&) {
        }
        std::exit(described(markdown_to_drafts(text, road)) == whole ? 0 : 1);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tolvo
