// The reStructuredText importer over small texts in the manner of the
// docutils primer: each construct of its subset, what stays text, the
// refused directives and deep nesting. Every document must kanonize under
// ve-rst.
#include <gtest/gtest.h>

#include <string>

#include "libs/vemra/import/imported.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/rst/rst.h"

namespace tolvo::vemra::rst_test {
namespace {

struct Case {
    std::string rst;
    std::string blocks;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.rst; }

class RstImport : public ::testing::TestWithParam<Case> {};

TEST_P(RstImport, GivesTheBlocksOrTheError) {
    EXPECT_EQ(test::imported(import_rst, GetParam().rst, "ve-rst"), GetParam().blocks);
    EXPECT_EQ(nesting_depth(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, RstImport,
    ::testing::Values(
        Case{"", ""}, Case{"\n   \n", ""},
        Case{"Line one\r\nline two\n\nNext", R"~(P("Line one line two") P("Next"))~"},
        // Section titles
        Case{"Title\n=====", R"~(P({# "Title"}))~"}, Case{"Title\n---", R"~(P("Title") P("---"))~"},
        Case{"A longer title\n~~~~", R"~(P({### "A longer title"}))~"},
        Case{"Tt\n---", R"~(P({## "Tt"}))~"}, Case{"T\n^^^", R"~(P({#### "T"}))~"},
        Case{"T\n\"\"\"", R"~(P({##### "T"}))~"}, Case{"T\n'''", R"~(P({###### "T"}))~"},
        Case{"Title   \n=====", R"~(P({# "Title"}))~"}, Case{"Äöü\n===", R"~(P({# "Äöü"}))~"},
        Case{"*Emph* title\n============", R"~(P({# {* "Emph"} " title"}))~"},
        Case{"Chapter\n=======\n\nText here.", R"~(P({# "Chapter"}) P("Text here."))~"},
        // An overline over the title and the same line under it
        Case{"=====\nTitle\n=====", R"~(P({# "Title"}))~"},
        Case{"-------\n Inset \n-------\n\nText", R"~(P({## "Inset"}) P("Text"))~"},
        Case{"=====\nTitle\n-----", R"~(P("=====") P({## "Title"}))~"},
        Case{" Title\n=====", R"~([> P("Title")] P("====="))~"}, Case{"T\n=-=", R"~(P("T =-="))~"},
        Case{"a\nb\nTitle\n=====", R"~(P("a b") P({# "Title"}))~"},
        // Lists
        Case{"- a\n  b\n\n- c", R"~([- P("a b")] [- P("c")])~"},
        Case{"- a\n\n  - b", R"~([- P("a") [- P("b")]])~"}, Case{"-a", R"~(P("-a"))~"},
        Case{"- a\nnext", R"~([- P("a")] P("next"))~"},
        Case{"1. a\n   b\n2. c", R"~([.(1) P("a b")] [.(2) P("c")])~"},
        Case{"1. a\n\n2. b", R"~([.(1) P("a")] [.(2) P("b")])~"}, Case{"3. x", R"~([.() P("x")])~"},
        Case{"1. a\n- b\n1. c", R"~([.(1) P("a")] [- P("b")] [.(1) P("c")])~"},
        Case{"3.x", R"~(P("3.x"))~"}, Case{"a. x", R"~(P("a. x"))~"},
        Case{"text\n2. item", R"~(P("text") [.() P("item")])~"},
        // Every bullet of the standard, and bodies at the indentation of their first line
        Case{"* a\n* b\n\n  + c\n\n• d", R"~([- P("a")] [- P("b") [- P("c")]] [- P("d")])~"},
        Case{"‣ a\n⁃ b", R"~([- P("a")] [- P("b")])~"},
        Case{"-   a\n    b\n\n    c", R"~([- P("a b") P("c")])~"},
        // Body lines are indented to the item's text: deeper, a line makes a definition
        Case{"1. a\n    b", R"~([.(1) [:: <"a"> P("b")]])~"},
        Case{"- Upload it::\n\n      twine upload dist/*\n      more\n\n- Next", R"~([- P("Upload it:") V(twine upload dist/*
more
)] [- P("Next")])~"},
        Case{"1. Run::\n\n       make\n2. b", R"~([.(1) P("Run:") V(make
)] [.(2) P("b")])~"},
        Case{"- a\n b", R"~([- P("a")] [> P("b")])~"},
        // Auto-numbered items
        Case{"#. one\n#. two", R"~([.() P("one")] [.() P("two")])~"},
        Case{"1. one\n#. two\n   more", R"~([.(1) P("one")] [.() P("two more")])~"},
        // A number after "#." items counts them: one that does not fit is left for the
        // canonical form to number
        Case{"#. a\n1. b\n2. c", R"~([.() P("a")] [.() P("b")] [.() P("c")])~"},
        Case{"#. a\n2. b", R"~([.() P("a")] [.(2) P("b")])~"},
        Case{"#.x", R"~(P("#.x"))~"},
        // Definitions and fields
        Case{"term\n   definition", R"~([:: <"term"> P("definition")])~"},
        Case{"term *x*\n   def\n\n   more", R"~([:: <"term " {* "x"}> P("def") P("more")])~"},
        Case{"a\nb\n   c", R"~(P("a") [:: <"b"> P("c")])~"},
        Case{":Author: Jane", R"~([: <"Author"> P("Jane")])~"},
        Case{":Date:   2001  \n   continued", R"~([: <"Date"> P("2001 continued")])~"},
        Case{":Two words: x", R"~(P(":Two words: x"))~"}, Case{":: x", R"~(P(":: x"))~"},
        Case{":a:b", R"~(P(":a:b"))~"},
        Case{"term\n    definition\n\n    more", R"~([:: <"term"> P("definition") P("more")])~"},
        Case{"term\n definition", R"~([:: <"term"> P("definition")])~"},
        // Literal blocks and quotations
        Case{"::\n\n   a\n   b", R"~(V(a
b
))~"},
        Case{"::", R"~(V())~"}, Case{"::\n   a\n\n\n   b", R"~(V(a


b
))~"},
        Case{"::\n\n    a\n      b\n\nafter", R"~(V(a
  b
) P("after"))~"},
        Case{"::\n\n   *not* parsed\n\n     indented", R"~(V(*not* parsed

  indented
))~"},
        Case{"Para::\n\n   code", R"~(P("Para:") V(code
))~"},
        Case{"   quoted\n   more", R"~([> P("quoted more")])~"},
        Case{"   - in a quote", R"~([> [- P("in a quote")]])~"},
        Case{"    four\n    spaces", R"~([> P("four spaces")])~"}, Case{" one", R"~([> P("one")])~"},
        // As a project's examples README writes a section: the body four spaces in
        Case{"`app`\n\n    A wiki.\n\n    Usage::\n\n        ./manage.py run\n\n    Or embed it.",
             R"~(P("app") [> P("A wiki.") P("Usage:") V(./manage.py run
) P("Or embed it.")])~"},
        // Directives
        Case{".. note::\n\n   Careful.", R"~([! P("Careful.")])~"},
        Case{".. warning::\n   Hot.\n   Very.", R"~([!! P("Hot. Very.")])~"},
        Case{".. note::", R"~([!])~"},
        Case{".. image:: pic.png ", "M(pic.png)"}, Case{".. image:: ../x.png", "M(../x.png)"},
        Case{".. [#fn] Text", R"~([^#fn P("Text")])~"}, Case{".. [#] Text", R"~([^# P("Text")])~"},
        Case{".. [#fn] first\n   second\n\nafter", R"~([^#fn P("first second")] P("after"))~"},
        Case{".. note::\n\n    Careful.\n    Very.", R"~([! P("Careful. Very.")])~"},
        // Directive names in any case
        Case{".. Note::\n\n   Careful.", R"~([! P("Careful.")])~"}, Case{".. WARNING::\n   Hot.", R"~([!! P("Hot.")])~"},
        Case{".. Image:: pic.png", "M(pic.png)"},
        // Explicit markup needs a blank line before it: under a paragraph's line it is text
        Case{"Para line\n.. not a comment\n\nNext", R"~(P("Para line .. not a comment") P("Next"))~"},
        Case{"Para line\n.. note:: x", R"~(P("Para line .. note:: x"))~"},
        // Comments hold no text: their line and the indented lines under it are passed over
        Case{".. a comment\n\nText.", R"~(P("Text."))~"}, Case{"..", ""},
        Case{"..\n   a comment\n   over lines\n\nText", R"~(P("Text"))~"},
        Case{".. comment\n   continued\n\n   still the comment\nText", R"~(P("Text"))~"},
        Case{"..\n\n   quoted", R"~([> P("quoted")])~"},
        Case{".. -*- mode: rst -*-\nTitle\n=====", R"~(P({# "Title"}))~"},
        Case{".. [a b] not a label\n.. x :: spaced\n.. ::\n.. a-::b", ""},
        Case{"- a\n\n  .. the item's comment\n\n  b", R"~([- P("a") P("b")])~"},
        // Hyperlink targets hold no text: they and their indented lines are passed over
        Case{".. _intro:\n\nText.", R"~(P("Text."))~"},
        Case{"A.\n\n.. _site: https://example.org/a\n   /b\n.. __: https://e.org\n\nB.", R"~(P("A.") P("B."))~"},
        Case{"A.\n\n__ https://e.org\n\nB.", R"~(P("A.") P("B."))~"},
        Case{".. _`two words`: https://e.org", ""},
        // Tables are outside the subset: a grid table stays the text of one paragraph
        Case{"+---+---+\n| a | b |\n+---+---+", R"~(P("+---+---+ | a | b | +---+---+"))~"}));

INSTANTIATE_TEST_SUITE_P(
    Refusals, RstImport,
    ::testing::Values(
        Case{".. note:: Careful.", "error: rst import: unsupported directive `.. note:: Careful.`"},
        Case{".. image::", "error: rst import: unsupported directive `.. image::`"},
        Case{".. code-block:: python", "error: rst import: unsupported directive `.. code-block:: python`"},
        Case{".. py:function:: f()", "error: rst import: unsupported directive `.. py:function:: f()`"},
        Case{".. module:: flask", "error: rst import: unsupported directive `.. module:: flask`"},
        Case{".. [1] Numbered.", "error: rst import: unsupported directive `.. [1] Numbered.`"},
        Case{".. [CIT2002] Cited.", "error: rst import: unsupported directive `.. [CIT2002] Cited.`"},
        Case{".. |name| image:: x.png", "error: rst import: unsupported directive `.. |name| image:: x.png`"},
        Case{".. _target without a colon", "error: rst import: unsupported directive `.. _target without a colon`"},
        Case{"- a\n\n  .. code:: py", "error: rst import: unsupported directive `.. code:: py`"},
        Case{".. [#fn]", "error: rst import: malformed footnote `.. [#fn]`"},
        Case{".. [#fn]Text", "error: rst import: malformed footnote `.. [#fn]Text`"}));

INSTANTIATE_TEST_SUITE_P(
    Inline, RstImport,
    ::testing::Values(
        Case{"see [#fn]_", R"~(P("see " @^>fn))~"}, Case{"[#]_ x", R"~(P(@^> " x"))~"},
        Case{"[#fn", R"~(P("[#fn"))~"},
        Case{"a\\*", R"~(P("a*"))~"}, Case{"a\\b", R"~(P("a\b"))~"},
        Case{"**bold** and *it*", R"~(P({** "bold"} " and " {* "it"}))~"},
        Case{"x * a*", R"~(P("x * a*"))~"}, Case{"*a *", R"~(P("*a *"))~"},
        Case{"***x***", R"~(P({** "*x"} "*"))~"}, Case{"*a **b** c*", R"~(P({* "a " {** "b"} " c"}))~"},
        Case{"``x*y``", R"~(P(`x*y`))~"}, Case{"````", R"~(P(``))~"}, Case{"``open", R"~(P("``open"))~"},
        Case{"`Guide <guide.html>`_", R"~(P("Guide" " (" {>< "guide.html"} ")"))~"},
        Case{"`<guide.html>`_", R"~(P({>< "guide.html"}))~"},
        Case{"`g <g>`__ then", R"~(P({>< "g"} " then"))~"},
        Case{"`*Read* the <https://e.org/a>`_", R"~(P({* "Read"} " the" " (" {>< "https://e.org/a"} ")"))~"},
        Case{"`Guide<guide.html>`_", R"~(P("`Guide<guide.html>`_"))~"},
        Case{"`Guide <a b>`_", R"~(P("`Guide <a b>`_"))~"},
        Case{"`x <u_>`_", R"~(P("`x <u_>`_"))~"}, Case{"`x <>`_", R"~(P("`x <>`_"))~"},
        // Interpreted text of the default role (a title): its text
        Case{"`x`", R"~(P("x"))~"}, Case{"`a` `b <u>`_", R"~(P("a" " " "b" " (" {>< "u"} ")"))~"},
        Case{"`x`:title: y", R"~(P("x" " y"))~"}, Case{"a`b`", R"~(P("a`b`"))~"}, Case{"` x`", R"~(P("` x`"))~"},
        // Named and anonymous references lead to the document's targets
        Case{"See `Text`_.\n\n.. _text: https://e.org", R"~(P("See " "Text" " (" {>< "https://e.org"} ")" "."))~"},
        Case{"`Two  Words`_\n\n.. _`two words`: https://e.org/\n   more",
             R"~(P("Two  Words" " (" {>< "https://e.org/more"} ")"))~"},
        Case{"`a`__ and `b`__\n\n__ https://a.org\n\n.. __: https://b.org",
             R"~(P("a" " (" {>< "https://a.org"} ")" " and " "b" " (" {>< "https://b.org"} ")"))~"},
        Case{"`x`_ `y`_\n\n.. _x: y_\n.. _y: https://y.org",
             R"~(P("x" " (" {>< "https://y.org"} ")" " " "y" " (" {>< "https://y.org"} ")"))~"},
        Case{"`none`_ and `intro`_ `x`__\n\n.. _intro:", R"~(P("`none`_" " and " "intro" " " "`x`__"))~"},
        Case{"`https://e.org`_\n\n.. _https://e.org: https://e.org", R"~(P({>< "https://e.org"}))~"},
        // Standalone URIs, without the sentence's punctuation after them
        Case{"see https://e.org/a?q=1#f.", R"~(P("see " {>< "https://e.org/a?q=1#f"} "."))~"},
        Case{"(http://e.org/), ftp://e.org/x and mailto:a@e.org",
             R"~(P("(" {>< "http://e.org/"} "), " {>< "ftp://e.org/x"} " and " {>< "mailto:a@e.org"}))~"},
        Case{"<https://e.org>", R"~(P("<" {>< "https://e.org"} ">"))~"},
        Case{"xhttp://e.org https:// x", R"~(P("xhttp://e.org https:// x"))~"}));

std::string indented(int levels, std::string inner) {
    std::string out;
    for (int i = 0; i < levels; ++i) out += "   ";
    return out + inner;
}

// Quotations nest by blank lines and deeper indentation: a line indented by
// 3 × n spaces is one quotation, whatever n.
std::string staircase(int levels) {
    std::string out;
    for (int i = 1; i <= levels; ++i) out += indented(i, "x\n\n");
    return out;
}

TEST(RstImport, SixtyThreeQuoteLevelsImportAndSixtyFourFail) {
    std::string expected = R"~([> P("x")])~";
    for (int i = 1; i < 63; ++i) expected = R"~([> P("x") )~" + expected + "]";
    EXPECT_EQ(test::imported(import_rst, staircase(63), "ve-rst"), expected);
    EXPECT_EQ(test::imported(import_rst, indented(64, "x"), "ve-rst"), R"~([> P("x")])~");
    EXPECT_EQ(test::imported(import_rst, staircase(64), "ve-rst"), "error: rst import: nesting deeper than 64 levels");
    std::string notes;
    for (int i = 0; i < 70; ++i) notes += indented(i, ".. note::\n");
    EXPECT_EQ(test::imported(import_rst, notes + indented(70, "x"), "ve-rst"),
              "error: rst import: nesting deeper than 64 levels");
    EXPECT_EQ(nesting_depth(), 0u);
}

TEST(RstImport, ErrorsAreOfKindSyntax) {
    for (const std::string& text : std::vector<std::string>{".. x::", ".. [#]", staircase(70)}) {
        auto result = import_rst(text);
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error().kind.code, VemraErrorCode::Syntax) << text;
    }
}

}  // namespace
}  // namespace tolvo::vemra::rst_test
