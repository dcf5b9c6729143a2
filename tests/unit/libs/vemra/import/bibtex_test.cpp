// The BibTeX importer over entries written as BibTeX's own documentation
// writes them: every entry type and value form of the subset, comment
// entries, and each refusal with its message. Every document must kanonize
// under refmira.
#include <gtest/gtest.h>

#include <string>

#include "libs/vemra/import/bibtex/bibtex.h"
#include "libs/vemra/import/imported.h"

namespace tolvo::vemra {
namespace {

struct Case {
    std::string bibtex;
    std::string blocks;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.bibtex; }

class BibtexImport : public ::testing::TestWithParam<Case> {};

TEST_P(BibtexImport, GivesTheEntriesOrTheError) {
    EXPECT_EQ(test::imported(import_bibtex, GetParam().bibtex, "refmira"), GetParam().blocks);
}

constexpr const char* kArticle = R"~(@article{knuth84,
  author  = {Donald E. Knuth},
  title   = "Literate Programming",
  journal = {The Computer Journal},
  volume  = 27,
  year    = 1984,
})~";

INSTANTIATE_TEST_SUITE_P(
    Entries, BibtexImport,
    ::testing::Values(
        Case{"", ""}, Case{" \n\t\u3000", ""},
        Case{kArticle, R"~([&%article <"knuth84"> [: <"author"> P("Donald E. Knuth")] )~"
                       R"~([: <"title"> P("Literate Programming")] [: <"journal"> P("The Computer Journal")] )~"
                       R"~([: <"volume"> P("27")] [: <"year"> P("1984")]])~"},
        Case{"@BOOK{ Lamport94 , TITLE={LaTeX}, Publisher = {Addison-Wesley}}",
             R"~([&%book <"Lamport94"> [: <"title"> P("LaTeX")] [: <"publisher"> P("Addison-Wesley")]])~"},
        Case{"@InProceedings{k, booktitle={Proc.}}", R"~([&%inproceedings <"k"> [: <"booktitle"> P("Proc.")]])~"},
        Case{"@misc{k}", R"~([&%misc <"k">])~"}, Case{"@misc{a b}", R"~([&%misc <"a b">])~"},
        Case{"@misc{k, a={1} b=\"2\"\n c=3}", R"~([&%misc <"k"> [: <"a"> P("1")] [: <"b"> P("2")] [: <"c"> P("3")]])~"},
        Case{"@misc{k,,a={1},,}", R"~([&%misc <"k"> [: <"a"> P("1")]])~"},
        Case{"@misc{k, title = {A\n   {B}  \\emph{c}\n}}", R"~([&%misc <"k"> [: <"title"> P("A {B} \emph{c}")]])~"},
        Case{"@misc{k, title=\"  a {\"} b \"}", R"~([&%misc <"k"> [: <"title"> P("a {"} b")]])~"},
        Case{"@misc{k, t=\"a}b\"}", R"~([&%misc <"k"> [: <"t"> P("a}b")]])~"},
        Case{"@misc{k, year=0042}", R"~([&%misc <"k"> [: <"year"> P("0042")]])~"},
        Case{"@misc{k, note={}}", R"~([&%misc <"k"> [: <"note"> P("")]])~"},
        Case{"@misc{k, Field_2-x={v}}", R"~([&%misc <"k"> [: <"field_2-x"> P("v")]])~"},
        Case{"@misc{k}\n@misc{k}", R"~([&%misc <"k">] [&%misc <"k">])~"},
        Case{"@misc{k, a={1}, a={2}}", R"~([&%misc <"k"> [: <"a"> P("1")] [: <"a"> P("2")]])~"},
        Case{"@misc{Müller2020, title={Über\u00a0Flüsse}}", R"~([&%misc <"Müller2020"> [: <"title"> P("Über Flüsse")]])~"},
        Case{"@comment{a {b} c}@misc{k}", R"~([&%misc <"k">])~"},
        Case{"@Comment {x} @comment stray % text\n@misc{k}", R"~([&%misc <"k">])~"},
        Case{"@comment trailing words", ""},
        // A preamble is passed over, its braces and quotes hiding its end
        Case{"@PREAMBLE{\"x\"}", ""},
        Case{"@preamble{ \"\\newcommand{\\noopsort}[1]{} \" # \"}\" }\n@misc{k, a={1}}",
             R"~([&%misc <"k"> [: <"a"> P("1")]])~"},
        Case{"@preamble ( \"(x)\" {)} )@misc{k}", R"~([&%misc <"k">])~"},
        Case{"% a comment line\n@misc{k}\n  % another", R"~([&%misc <"k">])~"},
        // Text between entries is a comment, as a thesis template writes its section numbers there.
        Case{"2.14.1 顺序编码制\n@misc{a}\n\n2.14.2 著者-出版年制 (100% free) @misc{b} é",
             R"~([&%misc <"a">] [&%misc <"b">])~"},
        Case{"Notes } { \"\n", ""},
        Case{"@Legal_Case{k}@data-set:2{d}", R"~([&%legal_case <"k">] [&%data-set:2 <"d">])~"},
        Case{"@misc{k, month = jan, Month=SEP}", R"~([&%misc <"k"> [: <"month"> P("January")] [: <"month"> P("September")]])~"}));

INSTANTIATE_TEST_SUITE_P(
    Refusals, BibtexImport,
    ::testing::Values(
        Case{"@comment{ {unbalanced }", "error: missing or unreadable resource: bibtex import: unterminated @comment"},
        Case{"@string{jan = {January}}", "error: missing or unreadable resource: bibtex import: @string is not supported"},
        Case{"@preamble{\"x\"", "error: missing or unreadable resource: bibtex import: unterminated @preamble"},
        Case{"@preamble \"x\"", "error: missing or unreadable resource: bibtex import: expected `{` after @preamble"},
        Case{"@{k}", "error: missing or unreadable resource: bibtex import: entry without a type"},
        Case{"@ misc{k}", "error: missing or unreadable resource: bibtex import: entry without a type"},
        Case{"@misc(k, a={1})", "error: missing or unreadable resource: bibtex import: expected `{` after @misc"},
        Case{"@Misc", "error: missing or unreadable resource: bibtex import: expected `{` after @misc"},
        Case{"@misc.2{k}", "error: missing or unreadable resource: bibtex import: expected `{` after @misc"},
        Case{"@misc{ , a={1}}", "error: missing or unreadable resource: bibtex import: @misc entry without a citation key"},
        Case{"@misc{}", "error: missing or unreadable resource: bibtex import: @misc entry without a citation key"},
        Case{"@misc{ k , =1}", "error: missing or unreadable resource: bibtex import: malformed field in @misc{k}"},
        Case{"@misc{k, a={1} # {2}}", "error: missing or unreadable resource: bibtex import: malformed field in @misc{k}"},
        Case{"@misc{k, Title {x}}", "error: missing or unreadable resource: bibtex import: field `title` without `=`"},
        Case{"@misc{k, title", "error: missing or unreadable resource: bibtex import: field `title` without `=`"},
        Case{"@misc{k, month = janv}",
             "error: missing or unreadable resource: bibtex import: unsupported value form for `month` "
             "(macros/concatenation are out of subset)"},
        Case{"@misc{k, a=",
             "error: missing or unreadable resource: bibtex import: unsupported value form for `a` "
             "(macros/concatenation are out of subset)"},
        Case{"@misc{k, a=\"x}", "error: missing or unreadable resource: bibtex import: unterminated quoted value of `a`"},
        Case{"@misc{k, a=\"", "error: missing or unreadable resource: bibtex import: unterminated quoted value of `a`"},
        Case{"@misc{k, a={x", "error: missing or unreadable resource: bibtex import: unterminated braced value of `a`"},
        Case{"@misc{k, a={x}", "error: missing or unreadable resource: bibtex import: unterminated @misc{k}"},
        Case{"@misc{ k ,a=12", "error: missing or unreadable resource: bibtex import: unterminated @misc{k}"},
        Case{"@misc{k", "error: missing or unreadable resource: bibtex import: unterminated @misc{k}"},
        Case{"@misc{k,", "error: missing or unreadable resource: bibtex import: unterminated @misc{k}"}));

TEST(BibtexImport, FailuresAreOfKindMissingResource) {
    auto result = import_bibtex("@misc{k, a=b}");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind.code, VemraErrorCode::MissingResource);
}

struct CollapseCase {
    std::u32string chars;
    std::string collapsed;
};

class TrimCollapse : public ::testing::TestWithParam<CollapseCase> {};

TEST_P(TrimCollapse, TrimsAndJoinsWithOneSpace) {
    EXPECT_EQ(trim_collapse_white_space(GetParam().chars), GetParam().collapsed);
}

INSTANTIATE_TEST_SUITE_P(Texts, TrimCollapse,
                         ::testing::Values(CollapseCase{U"", ""}, CollapseCase{U" \t\n ", ""},
                                           CollapseCase{U"  a \n\t b  ", "a b"},
                                           CollapseCase{U"\u2003{\\x}\u3000y\u0085", "{\\x} y"},
                                           CollapseCase{U"a\u200bb", "a\u200bb"}));

}  // namespace
}  // namespace tolvo::vemra
