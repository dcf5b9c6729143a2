// The Markdown importer over small texts in the manner of CommonMark's own
// examples: each construct of its subset, what stays text, and the one
// failure, deep nesting. Every document must kanonize under ve-markdown.
#include <gtest/gtest.h>

#include <string>

#include "libs/vemra/import/imported.h"
#include "libs/vemra/import/markdown/markdown.h"
#include "libs/vemra/import/nesting.h"

namespace tolvo::vemra::markdown_test {
namespace {

struct Case {
    std::string markdown;
    std::string blocks;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.markdown; }

class MarkdownImport : public ::testing::TestWithParam<Case> {};

TEST_P(MarkdownImport, GivesTheBlocks) {
    EXPECT_EQ(test::imported(import_markdown, GetParam().markdown, "ve-markdown"), GetParam().blocks);
    EXPECT_EQ(nesting_depth(), 0u);
}

std::string nested(std::string marker, int levels, std::string inner) {
    std::string out;
    for (int i = 0; i < levels; ++i) out += marker;
    return out + inner;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, MarkdownImport,
    ::testing::Values(
        Case{"", ""}, Case{"\n  \n\t\n", ""},
        Case{"Hello\r\nworld\r\n\r\nnext", R"~(P("Hello world") P("next"))~"},
        Case{"a\r\r\nb\r", "P(\"a\r b\r\")"},
        Case{"  lead stays\nsecond", R"~(P("  lead stays second"))~"},
        // Headings
        Case{"# Title", R"~(P({# "Title"}))~"},
        Case{"###### six\n####### seven", R"~(P({###### "six"}) P("####### seven"))~"},
        Case{"#Title", R"~(P("#Title"))~"}, Case{"#", R"~(P("#"))~"}, Case{"# ", "P({# })"},
        Case{"## A ##", R"~(P({## "A ##"}))~"}, Case{"#   spaced  ", R"~(P({# "spaced"}))~"},
        Case{"## *Bold* title", R"~(P({## {* "Bold"} " title"}))~"},
        Case{"para\n# Head\nafter", R"~(P("para") P({# "Head"}) P("after"))~"},
        // Fenced code
        Case{"```\ncode\n  kept\n```", R"~(V(code
  kept
))~"},
        Case{"``` abc \nx\n```", R"~(V%abc(x
))~"},
        Case{"```\n```", R"~(V(
))~"},
        Case{"````\na\n```\nb\n````\nafter", R"~(V(a
```
b
) P("after"))~"},
        Case{"```\na\n ```\nb", R"~(V(a
 ```
b
))~"},
        Case{"```\na\n```   \nb", R"~(V(a
) P("b"))~"},
        Case{"```py\n# not a heading\n\n- nor an item", R"~(V%py(# not a heading

- nor an item
))~"},
        Case{"text\n```\ncode\n```", R"~(P("text") V(code
))~"},
        // Block quotations
        Case{"> a\n> > b", R"~([> P("a") [> P("b")]])~"},
        Case{"> one\n>two\n\n> three", R"~([> P("one two")] [> P("three")])~"},
        Case{"> quoted\nlazy", R"~([> P("quoted")] P("lazy"))~"},
        Case{"> # Head\n> - item", R"~([> P({# "Head"}) [- P("item")]])~"},
        Case{"para\n> quote", R"~(P("para") [> P("quote")])~"},
        // Items
        Case{"- a\n  - b", R"~([- P("a") [- P("b")]])~"},
        Case{"- a\n- b\n- c", R"~([- P("a")] [- P("b")] [- P("c")])~"},
        Case{"- a\n  more\n\n  second\n- b", R"~([- P("a more") P("second")] [- P("b")])~"},
        Case{"- a\n\nafter", R"~([- P("a")] P("after"))~"},
        Case{"- a\nlazy", R"~([- P("a")] P("lazy"))~"},
        Case{"-  two spaces", R"~([- P(" two spaces")])~"},
        Case{"- ```\n  code\n  ```", R"~([- V(code
)])~"},
        Case{"* a", R"~([- P("a")])~"}, Case{"+ a", R"~([- P("a")])~"}, Case{"-a", R"~(P("-a"))~"},
        Case{"* * *", R"~(P("* * *"))~"}, Case{"*a", R"~(P("*a"))~"},
        Case{"* a\n  b\n\n    * c", R"~([- P("a b") P("  * c")])~"},
        Case{"    code\n\n      more\n\n\nafter", R"~(V(code

  more
) P("after"))~"},
        Case{"\tx\n  \ty", R"~(V(x
y
))~"},
        Case{"para\n    cont", R"~(P("para     cont"))~"},
        Case{"# H\n    code", R"~(P({# "H"}) V(code
))~"},
        Case{"- a\n\n      code", R"~([- P("a") V(code
)])~"},
        Case{"12. x\n   y\n    z", R"~([.() P("x y  z")])~"},
        Case{"1. a\n2. b", R"~([.(1) P("a")] [.(2) P("b")])~"},
        Case{"1. a\n\n2. b\n3. c", R"~([.(1) P("a")] [.(2) P("b")] [.(3) P("c")])~"},
        Case{"1. a\n1. b\n3. c", R"~([.(1) P("a")] [.() P("b")] [.(3) P("c")])~"},
        Case{"3. a\n4. b", R"~([.() P("a")] [.() P("b")])~"},
        Case{"1. a\n- b\n2. c", R"~([.(1) P("a")] [- P("b")] [.() P("c")])~"},
        Case{"1. a\n   1. inner\n2. b", R"~([.(1) P("a") [.(1) P("inner")]] [.(2) P("b")])~"},
        Case{"007. x", R"~([.() P("x")])~"}, Case{"001. x", R"~([.(1) P("x")])~"},
        Case{"18446744073709551615. max", R"~([.() P("max")])~"},
        Case{"18446744073709551616. x", R"~(P("18446744073709551616. x"))~"},
        Case{"1) x", R"~(P("1) x"))~"}, Case{"1.x", R"~(P("1.x"))~"},
        Case{"text\n2. item", R"~(P("text") [.() P("item")])~"},
        Case{"1. a\n  b", R"~([.(1) P("a")] P("  b"))~"},
        // Footnotes
        Case{"[^n]: note", R"~([^#n P("note")])~"},
        Case{"[^n]: note\n    more\n\n    again", R"~([^#n P("note more") P("again")])~"},
        Case{"[^]: x", R"~(P(@^> ": x"))~"}, Case{"[^n] x", R"~(P(@^>n " x"))~"},
        Case{"see[^n]", R"~(P("see" @^>n))~"},
        Case{"[^a b]: x", R"~([^#a b P("x")])~"}, Case{"[^#]: x", R"~([^## P("x")])~"},
        Case{"[^n]: x\n[^n]: y", R"~([^#n P("x")] [^#n P("y")])~"},
        Case{"para\n[^n]: x", R"~(P("para " @^>n ": x"))~"},
        // Images
        Case{"![](a.png)", "M(a.png)"}, Case{"![]()", "M()"}, Case{"![](a b.png)  ", "M(a b.png)"},
        Case{"![x](a.png)", R"~(P("![x](a.png)"))~"}, Case{" ![](a.png)", R"~(P(" ![](a.png)"))~"},
        Case{"para\n![](a.png)", R"~(P("para ![](a.png)"))~"},
        Case{"![](../../etc/passwd)", "M(../../etc/passwd)"},
        // Tables are outside the subset: their rows stay the text of one paragraph
        Case{"| a | *b* |\n|---|---|\n| 1 | 2 |", R"~(P("| a | " {* "b"} " | |---|---| | 1 | 2 |"))~"}));

INSTANTIATE_TEST_SUITE_P(
    Inline, MarkdownImport,
    ::testing::Values(
        Case{"*a*", R"~(P({* "a"}))~"}, Case{"**a**", R"~(P({** "a"}))~"},
        Case{"***a***", R"~(P({* {** "a"}}))~"}, Case{"**a*", R"~(P("*" {* "a"}))~"},
        Case{"x * a*", R"~(P("x * a*"))~"}, Case{"a * b", R"~(P("a * b"))~"}, Case{"*a *", R"~(P("*a *"))~"},
        Case{"***a**", R"~(P({** "*a"}))~"},
        Case{"x *a **b** c* y", R"~(P("x " {* "a " {** "b"} " c"} " y"))~"},
        Case{"*a* and *b*", R"~(P({* "a"} " and " {* "b"}))~"},
        Case{"*[x](u)*", R"~(P({* "x" " (" {>< "u"} ")"}))~"},
        Case{"2*3*4", R"~(P("2" {* "3"} "4"))~"},
        Case{"****", R"~(P({** }))~"},
        Case{"_a_ ~b~ <b>x</b>", R"~(P("_a_ ~b~ <b>x</b>"))~"},
        // Links
        Case{"[x](u)", R"~(P("x" " (" {>< "u"} ")"))~"}, Case{"[](u)", R"~(P({>< "u"}))~"},
        Case{"[u](u)", R"~(P({>< "u"}))~"}, Case{"[  ](u)", R"~(P({>< "u"}))~"},
        Case{"[x]( u )", R"~(P("x" " (" {>< "u"} ")"))~"}, Case{"[x]()", R"~(P("x"))~"},
        Case{"[*x*]()", R"~(P({* "x"}))~"}, Case{"[x]", R"~(P("[x]"))~"}, Case{"[x] (u)", R"~(P("[x] (u)"))~"},
        Case{"[x](u", R"~(P("[x](u"))~"},
        Case{"see [the *docs*](https://e.org/a) now",
             R"~(P("see " "the " {* "docs"} " (" {>< "https://e.org/a"} ")" " now"))~"},
        Case{"![alt](pic.png) inline", R"~(P("![alt](pic.png) inline"))~"},
        Case{"[![badge](img.svg)](https://e.org/p)", R"~(P("![badge](img.svg)" " (" {>< "https://e.org/p"} ")"))~"},
        Case{"[a [b] c](u)", R"~(P("a [b] c" " (" {>< "u"} ")"))~"},
        Case{"[a [b](u)", R"~(P("[a " "b" " (" {>< "u"} ")"))~"},
        Case{R"~([a \] b](u))~", R"~(P("a ] b" " (" {>< "u"} ")"))~"},
        // Autolinks
        Case{"<x:y>", R"~(P({>< "x:y"}))~"}, Case{"<https://e.org/?q=1>", R"~(P({>< "https://e.org/?q=1"}))~"},
        Case{"<b>", R"~(P("<b>"))~"}, Case{"<1x:y>", R"~(P("<1x:y>"))~"}, Case{"<x:>", R"~(P("<x:>"))~"},
        Case{"<a b:c>", R"~(P("<a b:c>"))~"}, Case{"<a<b:c>", R"~(P("<a" {>< "b:c"}))~"},
        Case{"<mailto:a@b.c", R"~(P("<mailto:a@b.c"))~"},
        // Code spans
        Case{"``a``", R"~(P(`` "a" ``))~"}, Case{"`a*b*`", R"~(P(`a*b*`))~"}, Case{"`open", R"~(P("`open"))~"},
        Case{"use `x` here", R"~(P("use " `x` " here"))~"},
        // Escapes
        Case{R"~(\*not\*)~", R"~(P("*not*"))~"}, Case{R"~(a\b\\)~", R"~(P("a\b\"))~"},
        Case{R"~(\[x](u))~", R"~(P("[x](u)"))~"}, Case{R"~(\`x`)~", R"~(P("`x`"))~"},
        Case{"\\", R"~(P("\"))~"},
        // Callouts
        Case{"a[^1] b[^]", R"~(P("a" @^>1 " b" @^>))~"}, Case{"[^open", R"~(P("[^open"))~"},
        Case{"Ünï *cödé*", R"~(P("Ünï " {* "cödé"}))~"}, Case{"*\u00a0a*", "P(\"*\u00a0a*\")"}));

TEST(MarkdownImport, SixtyThreeQuoteLevelsImportAndSixtyFourFail) {
    std::string deep = test::imported(import_markdown, nested(">", 63, "x"), "ve-markdown");
    EXPECT_EQ(deep, nested("[> ", 63, R"~(P("x"))~") + std::string(63, ']'));
    EXPECT_EQ(test::imported(import_markdown, nested(">", 64, "x"), "ve-markdown"),
              "error: markdown import: nesting deeper than 64 levels");
    EXPECT_EQ(nesting_depth(), 0u);
}

// Inline spans take no level of the importer's guard, so they import under the deepest
// quotes; the kanonizer counts them with the quotes and refuses a document nested deeper
// than 64 levels with its own error.
TEST(MarkdownImport, SpansUnderTheDeepestQuotesImportAndKanonizingCountsThem) {
    const std::string spans = R"~(P({** "a " {* "b"} " c"}))~";
    EXPECT_EQ(test::imported(import_markdown, nested(">", 62, "**a *b* c**"), "ve-markdown"),
              nested("[> ", 62, spans) + std::string(62, ']'));
    auto deep = import_markdown(nested(">", 63, "**a *b* c**"));
    ASSERT_TRUE(deep);
    EXPECT_EQ(test::dump(deep->blocks), nested("[> ", 63, spans) + std::string(63, ']'));
    auto dialektos = resolve_dialektos_in(MemorySource{}, "ve-markdown");
    ASSERT_TRUE(dialektos);
    auto kanonized = kanonize_document(*deep, *dialektos, "/nonexistent/vemra-import-test");
    ASSERT_FALSE(kanonized);
    EXPECT_EQ(vemra_error_display(kanonized.error()), "nesting deeper than 64 levels");
    EXPECT_EQ(nesting_depth(), 0u);
}

TEST(MarkdownImport, DeepItemsAndFootnotesFailAsQuotesDo) {
    std::string items;
    for (int level = 0; level < 70; ++level) items += std::string(2 * level, ' ') + "- x\n";
    EXPECT_EQ(test::imported(import_markdown, items, "ve-markdown"),
              "error: markdown import: nesting deeper than 64 levels");
    std::string notes;
    for (int level = 0; level < 70; ++level) notes += "[^n]: ";
    EXPECT_EQ(test::imported(import_markdown, notes + "x", "ve-markdown"),
              "error: markdown import: nesting deeper than 64 levels");
    EXPECT_EQ(test::imported(import_markdown, nested("- ", 63, "x"), "ve-markdown"),
              nested("[- ", 63, R"~(P("x"))~") + std::string(63, ']'));
}

TEST(MarkdownImport, ErrorIsOfKindSyntax) {
    auto result = import_markdown(nested("> ", 80, "x"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind.code, VemraErrorCode::Syntax);
}

}  // namespace
}  // namespace tolvo::vemra::markdown_test
