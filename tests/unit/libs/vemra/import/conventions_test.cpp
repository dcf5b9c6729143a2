// What every importer shares: its error form, the per-thread nesting guard,
// the delimiter test of the inline parsers and the node helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <string>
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
        ErrorCase{Importer::Osis, "x", "missing or unreadable resource: osis import: x"}));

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
    const auto* paragraph = std::get_if<para::Paragraph>(&block.node);
    ASSERT_NE(paragraph, nullptr);
    ASSERT_EQ(paragraph->content.size(), 1u);
    EXPECT_EQ(paragraph->content[0], (EndoNode{endo::SimSpan{"=", {text("Title")}, {}, "intro", 1}}));
}

TEST(Builders, AppendMovesEveryNodeInOrder) {
    std::vector<EndoNode> run{text("a")};
    append_endo_nodes(run, {sim(), text("b")}).push_back(text("c"));
    EXPECT_EQ(run, (std::vector<EndoNode>{text("a"), sim(), text("b"), text("c")}));
}

}  // namespace
}  // namespace tolvo::vemra
