// The inline markup of dictionary card lines as case tables: tags and their
// repair, escapes, the headword sign, references, margins and media, and
// the headword forms and language codes built on them.
#include <gtest/gtest.h>

#include "libs/vemra/doc_builders.h"
#include "libs/vemra/import/dsl/markup.h"

namespace tolvo::vemra::test {
namespace {

using dsl::DslContext;
using dsl::DslRefs;

struct LineCase {
    std::string line;
    std::string nodes;
    std::string media = "";
    int margin = 0;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.line; }

class Line : public ::testing::TestWithParam<LineCase> {};

TEST_P(Line, ParsesTheMarkup) {
    const DslRefs refs{{"cat", "cat-1"}, {"\u00E9t\u00E9", "summer"}};
    const auto parsed = dsl::parse_dsl_inline(DslContext{"cat", "en", refs}, GetParam().line);
    EXPECT_EQ(dump(parsed.nodes), GetParam().nodes);
    std::string media;
    for (const std::string& file : parsed.media) media += (media.empty() ? "" : ",") + file;
    EXPECT_EQ(media, GetParam().media);
    EXPECT_EQ(parsed.margin, GetParam().margin);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, Line,
    ::testing::Values(
        LineCase{"[b]bold [i]both[/b] plain", R"({* "bold " {/ "both"}} " plain")"},
        LineCase{"[i]x", R"({/ "x"})"},
        LineCase{"x[/i]", R"("x")"},
        LineCase{"[b]a[/ b ]c", R"({* "a"} "c")"},
        LineCase{"a[/]b", R"("a" "b")"},
        LineCase{"a [b", R"("a [b")"},
        LineCase{"[c red]red[/c]", R"("red")"},
        LineCase{"[p]n[/p] [t]x[/t] [ex]e[/ex] [url]http://x[/url]",
                 R"({[ "n"} " " {=% "x"} " " {~ "e"} " " {>< "http://x"})"},
        LineCase{"[trn]dog[/trn]", R"({=>%en "dog"})"},
        LineCase{"[lang name=English]x[/lang]", R"({=>%en "x"})"},
        LineCase{"[lang name=\"English\"]x[/lang]", R"({=>%en "x"})"},
        LineCase{"[lang id=1033]x[/lang]", R"({=>%1033 "x"})"},
        LineCase{"[lang]x[/lang]", R"("x")"},
        LineCase{"[lang name=]x[/lang]", R"("x")"},
        LineCase{"[']a[/']", "\"a\u0301\""},
        LineCase{"[*]more[/*]", R"({~%secondary "more"})"},
        LineCase{"", ""}));

INSTANTIATE_TEST_SUITE_P(
    EscapesAndHeadword, Line,
    ::testing::Values(LineCase{"a\\[b\\]", R"("a[b]")"}, LineCase{"a\\", R"("a\")"},
                      LineCase{"\\~ and \\<<", R"("~ and <<")"}, LineCase{"~s and ~", R"("cats and cat")"},
                      LineCase{"  x  ", R"("x")"}));

INSTANTIATE_TEST_SUITE_P(
    References, Line,
    ::testing::Values(LineCase{"see <<cat>>", R"("see " @>(cat-1))"},
                      LineCase{"<<  cat >>", R"(@>(cat-1))"},
                      LineCase{"<<Cat>>", R"(@>(Cat))"},
                      LineCase{"<<hot [b]dog[/b]>>", R"(@>(hot-dog))"},
                      LineCase{"<<cat", R"(@>(cat-1))"},
                      LineCase{"<<a<<b>>c>>", R"(@>(a) "c>>")"},
                      LineCase{"<<e\u0301te\u0301>>", R"(@>(summer))"},
                      LineCase{"<<...>>", R"(@>())"},
                      LineCase{"[ref]cat[/ref]", R"(@>(cat-1))"},
                      LineCase{"a < b", R"("a < b")"}));

INSTANTIATE_TEST_SUITE_P(
    MarginsAndMedia, Line,
    ::testing::Values(LineCase{"[m1]1) dog", R"("1) dog")", "", 1},
                      LineCase{"[m1]a[m2]b", R"("ab")", "", 2},
                      LineCase{"[m12]x", R"("x")", "", 0},
                      LineCase{"[m1]x[/m]", R"("x")", "", 1},
                      LineCase{"[s]dog.wav[/s]", "", "dog.wav"},
                      LineCase{"[s]a.wav[/s] x [s]b.jpg", R"("x")", "a.wav,b.jpg"},
                      LineCase{"[s][/s]", ""}));

TEST(Line, DeepTagsStopNestingButKeepTheirText) {
    const DslRefs refs;
    std::string line;
    for (int i = 0; i < 5000; ++i) line += "[b]";
    line += "x";
    const auto parsed = dsl::parse_dsl_inline(DslContext{"", "", refs}, line);
    int depth = 0;
    const std::vector<EndoNode>* run = &parsed.nodes;
    while (run->size() == 1 && run->front().node.holds_alternative<endo::SimSpan>()) {
        run = &run->front().node.get<endo::SimSpan>().grammata;
        ++depth;
    }
    EXPECT_EQ(depth, 32);
    EXPECT_EQ(dump(*run), R"("x")");
}

struct FormsCase {
    std::string line;
    std::string shown;
    std::string key;
};

class HeadwordForms : public ::testing::TestWithParam<FormsCase> {};

TEST_P(HeadwordForms, SplitsTheUnsortedParts) {
    auto [shown, key] = dsl::dsl_headword_forms(GetParam().line);
    EXPECT_EQ(shown, GetParam().shown);
    EXPECT_EQ(key, GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(Lines, HeadwordForms,
                         ::testing::Values(FormsCase{"{to }go{ (somewhere)}", "to go (somewhere)", "go"},
                                           FormsCase{"[b]cat[/b]  ", "cat", "cat"},
                                           FormsCase{"  a \t b ", "a b", "a b"},
                                           FormsCase{"{a{b}c}d", "abcd", "cd"},
                                           FormsCase{"~x", "x", "x"},
                                           FormsCase{"{x}", "x", ""}));

struct CodeCase {
    std::string name;
    std::string code;
};

class LanguageCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(LanguageCode, MapsTheName) { EXPECT_EQ(dsl::dsl_language_code(GetParam().name), GetParam().code); }

INSTANTIATE_TEST_SUITE_P(Names, LanguageCode,
                         ::testing::Values(CodeCase{"English", "en"}, CodeCase{" \"Russian\" ", "ru"},
                                           CodeCase{"Ancient Greek", "grc"}, CodeCase{"GreekAncient", "grc"},
                                           CodeCase{"Old Norse", "old-norse"}, CodeCase{"\"\"", ""},
                                           CodeCase{"Tatar", "tt"}, CodeCase{"Ελληνικά", "Ελληνικά"}));

}  // namespace
}  // namespace tolvo::vemra::test
