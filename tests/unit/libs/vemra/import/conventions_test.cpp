// What every importer shares: its error form, the per-thread nesting guard,
// the delimiter test of the inline parsers and the node helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/delimiters.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {
namespace {

struct ErrorCase {
    Importer importer;
    std::string detail;
    std::string display;
};

class ImportErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ImportErrors, DisplayThePrefixUnderTheImportersKind) {
    VemraError error = import_error(GetParam().importer, GetParam().detail);
    EXPECT_EQ(vemra_error_display(error), GetParam().display);
    EXPECT_FALSE(error.location);
    EXPECT_TRUE(error.inclusion_chain.empty());
}

INSTANTIATE_TEST_SUITE_P(
    EveryImporter, ImportErrors,
    ::testing::Values(
        ErrorCase{Importer::Markdown, "nesting deeper than 64 levels", "markdown import: nesting deeper than 64 levels"},
        ErrorCase{Importer::Html, "x", "html import: x"},
        ErrorCase{Importer::Rst, "x", "rst import: x"},
        ErrorCase{Importer::Djot, "x", "missing or unreadable resource: djot import: x"},
        ErrorCase{Importer::Tei, "unterminated comment",
                  "missing or unreadable resource: tei import: unterminated comment"},
        ErrorCase{Importer::Org, "x", "missing or unreadable resource: org import: x"},
        ErrorCase{Importer::Bibtex, "x", "missing or unreadable resource: bibtex import: x"},
        ErrorCase{Importer::Jats, "x", "missing or unreadable resource: jats import: x"},
        ErrorCase{Importer::Docbook, "x", "missing or unreadable resource: docbook import: x"},
        ErrorCase{Importer::Usx, "x", "missing or unreadable resource: usx import: x"},
        ErrorCase{Importer::Usfm, "x", "missing or unreadable resource: usfm import: x"},
        ErrorCase{Importer::Osis, "x", "missing or unreadable resource: osis import: x"},
        ErrorCase{Importer::Dsl, "x", "missing or unreadable resource: dsl import: x"},
        ErrorCase{Importer::Fb2, "x", "fb2 import: x"},
        ErrorCase{Importer::Docx, "x", "missing or unreadable resource: docx import: x"}));

TEST(ImportErrors, TokenizerAndAttributeFormsAreFixed) {
    EXPECT_EQ(vemra_error_display(tei_import_error("x")), "missing or unreadable resource: tei import: x");
    EXPECT_EQ(tei_import_error("x").kind.code, VemraErrorCode::MissingResource);
    EXPECT_EQ(vemra_error_display(html_import_error("x")), "html import: x");
    EXPECT_EQ(html_import_error("x").kind.code, VemraErrorCode::Syntax);
}

// A converter that nests `levels` guarded calls, failing the way converters do.
std::expected<std::uint32_t, VemraError> nest(std::uint32_t levels, Importer importer) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(importer));
    if (levels == 1) return nesting_depth();
    return nest(levels - 1, importer);
}

TEST(NestingGuard, SixtyFourLevelsPassAndTheNextFails) {
    auto deepest = nest(64, Importer::Tei);
    ASSERT_TRUE(deepest.has_value());
    EXPECT_EQ(*deepest, 64u);
    EXPECT_EQ(nesting_depth(), 0u);

    auto failed = nest(65, Importer::Markdown);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(vemra_error_display(failed.error()), "markdown import: nesting deeper than 64 levels");
    EXPECT_EQ(nesting_depth(), 0u);

    auto hostile = nest(100000, Importer::Usfm);
    ASSERT_FALSE(hostile.has_value());
    EXPECT_EQ(vemra_error_display(hostile.error()),
              "missing or unreadable resource: usfm import: nesting deeper than 64 levels");
    EXPECT_EQ(nesting_depth(), 0u);
}

TEST(NestingGuard, CountsPerThread) {
    std::vector<NestingGuard> held(64);
    EXPECT_EQ(nesting_depth(), 64u);
    EXPECT_FALSE(nest(1, Importer::Tei).has_value());
    std::expected<std::uint32_t, VemraError> other;
    std::thread([&other] { other = nest(64, Importer::Tei); }).join();
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(*other, 64u);
    held.clear();
    EXPECT_EQ(nesting_depth(), 0u);
}

struct EmphasisCase {
    std::u32string chars;
    std::size_t at;
    bool opens;
};

class EmphasisCanOpen : public ::testing::TestWithParam<EmphasisCase> {};

TEST_P(EmphasisCanOpen, Decides) {
    EXPECT_EQ(emphasis_can_open(GetParam().chars, GetParam().at), GetParam().opens);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmphasisCanOpen,
    ::testing::Values(EmphasisCase{U"*a*", 0, true}, EmphasisCase{U"(*a*)", 1, true},
                      EmphasisCase{U"x \"*a", 3, true}, EmphasisCase{U"'*a", 1, true},
                      EmphasisCase{U"[*a", 1, true}, EmphasisCase{U"{_a", 1, true},
                      EmphasisCase{U"\u3000*a", 1, true}, EmphasisCase{U"*a*", 2, false},
                      EmphasisCase{U"*", 0, false}, EmphasisCase{U"* a", 0, false},
                      EmphasisCase{U"**a", 0, false}, EmphasisCase{U"a*b", 1, false},
                      EmphasisCase{U"\u00E9*b", 1, false}, EmphasisCase{U"*\u00A0", 0, false}));

struct CloserCase {
    std::u32string chars;
    std::size_t open;
    bool found;
    std::size_t position;
};

class FindClosingDelimiter : public ::testing::TestWithParam<CloserCase> {};

TEST_P(FindClosingDelimiter, FindsTheFirstCloserThatQualifies) {
    ClosingDelimiter closer = find_closing_delimiter(GetParam().chars, GetParam().open);
    EXPECT_EQ(closer.found, GetParam().found);
    EXPECT_EQ(closer.position, GetParam().position);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindClosingDelimiter,
    ::testing::Values(CloserCase{U"*a * b*", 0, true, 6}, CloserCase{U"*a*", 0, true, 2},
                      CloserCase{U"/a/b/ c", 0, true, 4}, CloserCase{U"=a=.", 0, true, 2},
                      CloserCase{U"~a~ x", 0, true, 2}, CloserCase{U"x *a* y", 2, true, 4},
                      CloserCase{U"*a*b", 0, false, 4}, CloserCase{U"*a *", 0, false, 4},
                      CloserCase{U"*", 0, false, 1}, CloserCase{U"**", 0, true, 1},
                      CloserCase{U"_a_é_", 0, true, 4}, CloserCase{U"+a+(b)", 0, true, 2}));

// Cached answers agree with a fresh scan, whatever order the searches come in.
ClosingDelimiter scan(std::u32string_view chars, std::u32string_view delimiter, std::size_t start, bool closer) {
    for (std::size_t i = start; i < chars.size(); ++i) {
        if (!chars.substr(i).starts_with(delimiter)) continue;
        if (!closer || delimiter_can_close(chars, i)) return {true, i};
    }
    return {false, chars.size()};
}

struct CacheCase {
    std::u32string chars;
    std::vector<std::size_t> starts;
};

class DelimiterCacheAgrees : public ::testing::TestWithParam<CacheCase> {};

TEST_P(DelimiterCacheAgrees, WithAFreshScan) {
    const std::u32string& chars = GetParam().chars;
    DelimiterCache cache(chars);
    for (std::size_t start : GetParam().starts) {
        for (std::u32string_view delimiter : {std::u32string_view(U"]]"), std::u32string_view(U"]")}) {
            ClosingDelimiter got = cache.find(delimiter, start);
            ClosingDelimiter want = scan(chars, delimiter, start, false);
            EXPECT_EQ(got.found, want.found) << start;
            EXPECT_EQ(got.position, want.position) << start;
        }
        ClosingDelimiter got = cache.find_closer(U'*', start);
        ClosingDelimiter want = scan(chars, U"*", start, true);
        EXPECT_EQ(got.found, want.found) << start;
        EXPECT_EQ(got.position, want.position) << start;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DelimiterCacheAgrees,
    ::testing::Values(CacheCase{U"a]b]]c *d* e*", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
                      CacheCase{U"a]b]]c *d* e*", {13, 9, 4, 0, 6, 2, 11, 3}},
                      CacheCase{U"[[x]] [[y]] *a *b* ]", {2, 2, 5, 8, 1, 12, 16, 19, 20}},
                      CacheCase{U"", {0}}));

struct MarkerCase {
    std::string text;
    bool matches;
    std::uint64_t number;
    std::string rest;
};

class ParseOrderedMarker : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(ParseOrderedMarker, ReadsDigitsDotOrParenAndASpace) {
    auto marker = parse_ordered_marker(GetParam().text);
    ASSERT_EQ(marker.has_value(), GetParam().matches);
    if (!marker) return;
    EXPECT_EQ(marker->number, GetParam().number);
    EXPECT_EQ(marker->rest, GetParam().rest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseOrderedMarker,
    ::testing::Values(MarkerCase{"1. a", true, 1, "a"}, MarkerCase{"3)  x ", true, 3, " x "},
                      MarkerCase{"007. ", true, 7, ""}, MarkerCase{"18446744073709551615. z", true, UINT64_MAX, "z"},
                      MarkerCase{"18446744073709551616. z", false, 0, ""}, MarkerCase{"1.a", false, 0, ""},
                      MarkerCase{"1.", false, 0, ""}, MarkerCase{". a", false, 0, ""}, MarkerCase{"1: a", false, 0, ""},
                      MarkerCase{" 1. a", false, 0, ""}, MarkerCase{"1.\ta", false, 0, ""},
                      MarkerCase{"\u0661. a", false, 0, ""}));

struct WhiteSpaceEndCase {
    std::string text;
    std::size_t position;
    bool white;
};

class EndsWithWhiteSpace : public ::testing::TestWithParam<WhiteSpaceEndCase> {};

TEST_P(EndsWithWhiteSpace, LooksAtTheCharacterBeforeThePosition) {
    EXPECT_EQ(ends_with_white_space(GetParam().text, GetParam().position), GetParam().white);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndsWithWhiteSpace,
    ::testing::Values(WhiteSpaceEndCase{" a", 0, false}, WhiteSpaceEndCase{" a", 1, true},
                      WhiteSpaceEndCase{" a", 2, false}, WhiteSpaceEndCase{"a\u3000b", 4, true},
                      WhiteSpaceEndCase{"a\u3000b", 3, false}, WhiteSpaceEndCase{"\u00A0", 2, true},
                      WhiteSpaceEndCase{"\u200Bx", 3, false}, WhiteSpaceEndCase{"\x85", 1, false},
                      WhiteSpaceEndCase{"a\t", 9, true}));

EndoNode text(std::string t) { return EndoNode{endo::Text{std::move(t)}}; }
EndoNode sim() { return EndoNode{endo::SimSpan{"*", {text("s")}, {}, {}, 1}}; }

struct TrimCase {
    std::vector<EndoNode> run;
    std::vector<EndoNode> trimmed;
};

class TrimEndoNodes : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimEndoNodes, TrimsTheOuterTexts) {
    std::vector<EndoNode> run = GetParam().run;
    trim_endo_nodes(run);
    EXPECT_EQ(run, GetParam().trimmed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimEndoNodes,
    ::testing::Values(TrimCase{{text("  "), sim(), text(" x "), text(" ")}, {sim(), text(" x")}},
                      TrimCase{{text(" a "), sim()}, {text("a "), sim()}},
                      TrimCase{{text(" a ")}, {text("a")}},
                      TrimCase{{text(" "), text("\u00A0\n")}, {}},
                      TrimCase{{sim(), text(" b "), sim()}, {sim(), text(" b "), sim()}},
                      TrimCase{{text("\u2003a"), text(" "), text("b\u3000"), text("\t")},
                               {text("a"), text(" "), text("b")}},
                      TrimCase{{}, {}}));

TEST(Builders, ParagraphWithSimHoldsOneMirroredSim) {
    ParaNode block = paragraph_with_sim("=", {text("Title")}, "intro");
    const auto* paragraph = block.node.get_if<para::Paragraph>();
    ASSERT_NE(paragraph, nullptr);
    ASSERT_EQ(paragraph->content.size(), 1u);
    EXPECT_EQ(paragraph->content[0], (EndoNode{endo::SimSpan{"=", {text("Title")}, {}, "intro", 1}}));
}

TEST(Builders, SlugMonosimAndLinkSim) {
    EXPECT_EQ(make_slug_monosim("?%", "  # Big  Idea "), (EndoNode{endo::Monosim{"?%", "Big-Idea", {}, {}}}));
    EXPECT_EQ(make_link_sim("https://x.org/a b"),
              (EndoNode{endo::SimSpan{"><", {text("https://x.org/a b")}, {}, {}, 1}}));
}

struct ParaSimCase {
    std::string sim;
    std::uint8_t bracket_matching;
};

class MakeRstParaSim : public ::testing::TestWithParam<ParaSimCase> {};

TEST_P(MakeRstParaSim, MirrorsAllButTheQuoteSymbol) {
    ParaNode block = make_rst_para_sim(GetParam().sim, {text("term")}, {ParaNode{para::Paragraph{{text("p")}}}}, "x");
    const auto* b = block.node.get_if<para::SimBlock>();
    ASSERT_NE(b, nullptr);
    para::SimBlock want;
    want.bracket_matching = GetParam().bracket_matching;
    want.sim = GetParam().sim;
    want.set_lemma({text("term")});
    want.grammata = {ParaNode{para::Paragraph{{text("p")}}}};
    want.set_onym("x");
    EXPECT_EQ(*b, want);
}

INSTANTIATE_TEST_SUITE_P(Cases, MakeRstParaSim,
                         ::testing::Values(ParaSimCase{">", 0}, ParaSimCase{"-", 1}, ParaSimCase{"::", 1},
                                           ParaSimCase{">>", 1}, ParaSimCase{"<", 1}));

// An inline parser that keeps the text it was given, or fails on "!".
std::expected<std::vector<EndoNode>, VemraError> echo_parser(std::string_view joined) {
    if (joined.find('!') != std::string_view::npos) return std::unexpected(import_error(Importer::Org, "bad"));
    if (joined.find_first_not_of(' ') == std::string_view::npos) return std::vector<EndoNode>{};
    return std::vector<EndoNode>{text("[" + std::string(joined) + "]")};
}

struct FlushCase {
    std::vector<std::string> pending;
    std::vector<ParaNode> blocks;
    std::string error;
};

class FlushParagraph : public ::testing::TestWithParam<FlushCase> {};

TEST_P(FlushParagraph, JoinsParsesAndAppends) {
    std::vector<std::string> pending = GetParam().pending;
    std::vector<ParaNode> blocks{ParaNode{para::Paragraph{{text("before")}}}};
    auto flushed = flush_paragraph(pending, blocks, echo_parser);
    EXPECT_TRUE(pending.empty());
    std::vector<ParaNode> want{ParaNode{para::Paragraph{{text("before")}}}};
    extend_para_nodes(want, GetParam().blocks);
    EXPECT_EQ(blocks, want);
    if (GetParam().error.empty()) {
        EXPECT_TRUE(flushed.has_value());
    } else {
        ASSERT_FALSE(flushed.has_value());
        EXPECT_EQ(vemra_error_display(flushed.error()), GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlushParagraph,
    ::testing::Values(FlushCase{{}, {}, ""},
                      FlushCase{{"a", " b", "c "}, {ParaNode{para::Paragraph{{text("[a  b c ]")}}}}, ""},
                      FlushCase{{"", ""}, {}, ""},
                      FlushCase{{"a", "b!"}, {}, "missing or unreadable resource: org import: bad"}));

TEST(Builders, AppendMovesEveryNodeInOrder) {
    std::vector<EndoNode> run{text("a")};
    append_endo_nodes(run, {sim(), text("b")}).push_back(text("c"));
    EXPECT_EQ(run, (std::vector<EndoNode>{text("a"), sim(), text("b"), text("c")}));
}

}  // namespace
}  // namespace tolvo::vemra
