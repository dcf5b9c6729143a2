// The Org-mode importer over small texts in the forms of Org's manual:
// every construct it converts, what stays paragraph text, its errors and its
// nesting bound; each document it makes passes kanonizo under ve-org.
#include <gtest/gtest.h>

#include <string>

#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/org/blocks.h"
#include "libs/vemra/import/org/org.h"
#include "libs/vemra/import/imported.h"

namespace tolvo::vemra::org_test {
namespace {

using test::imported;

struct OrgCase {
    std::string name;
    std::string text;
    std::string want;
};

class ImportOrg : public ::testing::TestWithParam<OrgCase> {};

TEST_P(ImportOrg, Converts) {
    EXPECT_EQ(imported(import_org(GetParam().text), "ve-org"), GetParam().want);
    EXPECT_EQ(nesting_depth(), 0u);
}

std::string nested_quotes(int levels, const std::string& inside) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "#+BEGIN_QUOTE\n";
    text += inside + "\n";
    for (int i = 0; i < levels; ++i) text += "#+END_QUOTE\n";
    return text;
}

std::string quote_dump(int levels, const std::string& inside) {
    std::string out = inside;
    for (int i = 0; i < levels; ++i) out = "[> " + out + "]";
    return out;
}

constexpr const char* kNesting = "error: missing or unreadable resource: org import: nesting deeper than 64 levels";

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportOrg,
    ::testing::Values(
        OrgCase{"headlines", "* Top level\n** Second *bold*\n***** Five", R"~(P({# "Top level"}) P({## "Second " {* "bold"}}) P({##### "Five"}))~"},
        OrgCase{"not_headlines", "****** six\n*bold* word\n*", R"~(P("****** six " {* "bold"} " word *"))~"},
        OrgCase{"title_keyword", "#+TITLE: My  Doc \n#+title: Other\n#+Title: Mixed\n#+AUTHOR: me",
                R"~(P({# "My  Doc"}) P({# "Other"}))~"},
        OrgCase{"keyword_ends_paragraph", "text\n#+OPTIONS: toc:nil\nmore", R"~(P("text") P("more"))~"},
        OrgCase{"source_block", "#+begin_src Emacs-Lisp -n\n  (message \"hi\")\n\n(+ 1 2)\n#+END_SRC\nafter",
                "V%emacs-lisp(  (message \"hi\")\n\n(+ 1 2)) P(\"after\")"},
        OrgCase{"source_without_language", "#+BEGIN_SRC\nx\n  #+end_src", "V(x)"},
        OrgCase{"example_block", "#+BEGIN_EXAMPLE text\nsome *text*\n#+END_EXAMPLE", "V(some *text*)"},
        OrgCase{"empty_example", "#+BEGIN_EXAMPLE\n#+END_EXAMPLE", "V()"},
        OrgCase{"nested_quote", "#+BEGIN_QUOTE\nOuter\n#+begin_quote\nInner\n#+END_QUOTE\nafter\n#+END_QUOTE\ntail",
                R"~([> P("Outer") [> P("Inner")] P("after")] P("tail"))~"},
        OrgCase{"verse", "#+BEGIN_VERSE\n Great clouds overhead\n Tiny black birds rise and fall\n\n\n Snow covers Emacs\n#+END_VERSE",
                R"~([~~ /" Great clouds overhead" /" Tiny black birds rise and fall" ; /" Snow covers Emacs"])~"},
        OrgCase{"verse_inline", "#+BEGIN_VERSE\n/a/ [[u]]\n#+END_VERSE", R"~([~~ /{/ "a"} " " {>< "u"}])~"},
        OrgCase{"empty_verse", "#+BEGIN_VERSE\n\n#+END_VERSE", "[~~]"},
        OrgCase{"table", "| Name | Phone |\n|------+-------|\n  | Anna | 123 |  \nafter",
                R"~([~| /"| Name | Phone |" /"|------+-------|" /"| Anna | 123 |"] P("after"))~"},
        OrgCase{"table_after_paragraph", "intro\n  | a |", R"~(P("intro") [~| /"| a |"])~"},
        OrgCase{"description_items", "- Elijah Wood :: He plays Frodo\n- Sean Astin :: He plays /Sam/",
                R"~([:: <"Elijah Wood"> P("He plays Frodo")] [:: <"Sean Astin"> P("He plays " {/ "Sam"})])~"},
        OrgCase{"description_in_continuation", "- term\n  more :: desc", R"~([:: <"term more"> P("desc")])~"},
        OrgCase{"bullets_flat", "- first\n  continued\n  - nested\n- /second/\n-not an item",
                R"~([- P("first continued")] [- P("nested")] [- P({/ "second"})] P("-not an item"))~"},
        OrgCase{"item_ends_at_unindented_line", "- a\nb\n   2. c", R"~([- P("a")] P("b") [.(1) P("c")])~"},
        OrgCase{"numbered_items", "1. one\n2) two\n   still two\n3.no space\n18446744073709551616. big",
                R"~([.(1) P("one")] [.(2) P("two still two")] P("3.no space 18446744073709551616. big"))~"},
        OrgCase{"numbering_restarts_with_its_run", "3. c\n4. d\n\npara\n7) g\n9) i",
                R"~([.(1) P("c")] [.(2) P("d")] P("para") [.(1) P("g")] [.(2) P("i")])~"},
        OrgCase{"footnotes",
                "The Org homepage[fn:1] now looks a lot better.\n\n[fn:1] The link is:\n   https://orgmode.org\n[fn:a-b_c] a note\n[fn:a.b] not a note",
                R"~(P("The Org homepage" @^>1 " now looks a lot better.") [^#1 P("The link is: " {>< "https://orgmode.org"})] [^#a-b_c P("a note")] P("[fn:a.b] not a note"))~"},
        OrgCase{"footnote_reference_forms", "a[fn:x2] b[fn:] c[fn:y", R"~(P("a" @^>x2 " b[fn:] c[fn:y"))~"},
        OrgCase{"footnote_not_first_column", " [fn:1] indented", R"~(P(@^>1 " indented"))~"},
        OrgCase{"footnote_without_text", "[fn:2]", "[^#2 P()]"},
        OrgCase{"links",
                "See [[https://orgmode.org][the site]] or [[file:notes.org]]. Not [[a]b]].",
                R"~(P("See " "the site (" {>< "https://orgmode.org"} ")" " or " {>< "file:notes.org"} ". Not [[a]b]]."))~"},
        OrgCase{"link_label_kept_as_text", "[[u][*b*]] [[open", R"~(P("*b* (" {>< "u"} ")" " [[open"))~"},
        OrgCase{"image_lines", "[[file:images/org-mode-unicorn.svg]]\n  [[file:a.png]]\nText [[file:a.png]] inline\n[[file:]]",
                R"~(M(images/org-mode-unicorn.svg) M(a.png) P("Text " {>< "file:a.png"} " inline " {>< "file:"}))~"},
        OrgCase{"image_path_with_bracket", "[[file:a]b]]", R"~(P("[[file:a]b]]"))~"},
        OrgCase{"targets", "Go to <<target>> here; <<<radio>>> and <<a b>> and <<x>>> and <<>>",
                R"~(P("Go to " <<target>> " here; <<<radio>>> and <<a b>> and <<x>>> and <<>>"))~"},
        OrgCase{"emphasis_family", "a/b/c and /italic/, _under_ +strike+ =ver *b* x= ~code~",
                R"~(P("a/b/c and " {/ "italic"} ", " {_ "under"} " " {+ "strike"} " " `ver *b* x` " " `code`))~"},
        OrgCase{"emphasis_nested", "*bold /and italic/* (_u_) \"+s+\"",
                R"~(P({* "bold " {/ "and italic"}} " (" {_ "u"} ") "" {+ "s"} """))~"},
        OrgCase{"emphasis_unmatched", "*a *b *c x* y", R"~(P({* "a *b *c x"} " y"))~"},
        OrgCase{"emphasis_closer_skips_letters_and_space", "*a*b and * a* and **", R"~(P({* "a*b and * a"} " and **"))~"},
        OrgCase{"emphasis_without_closer", "*a*b x", R"~(P("*a*b x"))~"},
        // A closer stands before white space or one of -.,;:!?')}"\[ only, and links are read first.
        OrgCase{"emphasis_closer_before_allowed_characters", "/a/-\n\n/b/\\\n\n/c/[\n\n/d/>\n\n/e/)\n\n*f*x",
                R"~(P({/ "a"} "-") P({/ "b"} "\") P({/ "c"} "[") P("/d/>") P({/ "e"} ")") P("*f*x"))~"},
        OrgCase{"emphasis_around_a_link", "/See [[https://example.org/x][Discussions]]!/",
                R"~(P({/ "See " "Discussions (" {>< "https://example.org/x"} ")" "!"}))~"},
        OrgCase{"emphasis_closer_inside_a_link_is_no_closer", "/a [[https://e.org/b/-c][l]] d/",
                R"~(P({/ "a " "l (" {>< "https://e.org/b/-c"} ")" " d"}))~"},
        OrgCase{"emphasis_closers_inside_many_links", "_a [[u][b_ c]] [[v_][d_ e]] f_ [[w][g_ h]]",
                R"~(P({_ "a " "b_ c (" {>< "u"} ")" " " "d_ e (" {>< "v_"} ")" " f"} " " "g_ h (" {>< "w"} ")"))~"},
        OrgCase{"marker_in_a_malformed_link_closes", "_a [[b_ c]d]]", R"~(P({_ "a [[b"} " c]d]]"))~"},
        OrgCase{"unicode_white_space", "\u3000x\u3000*a*\u3000=b=\u2003", "P(\"x\u3000\" {* \"a\"} \"\u3000\" `b`)"},
        OrgCase{"plain_org_stays_text", "# a comment\n:PROPERTIES:\n:ID: x\n:END:\nTODO [#A] task :tag:",
                R"~(P("# a comment :PROPERTIES: :ID: x :END: TODO [#A] task :tag:"))~"},
        OrgCase{"paragraphs_and_crlf", "one\r\ntwo  \r\n\r\nthree\n* Head\nmore",
                R"~(P("one two") P("three") P({# "Head"}) P("more"))~"},
        OrgCase{"empty", "", ""}, OrgCase{"blank", "  \n\t\n", ""},
        // Other blocks: their opening and closing lines go, their lines read as text; comment and
        // export blocks hold no text of the document.
        OrgCase{"other_block_reads_as_text", "#+BEGIN_CENTER\nx /y/\n\n- z\n#+END_CENTER\nafter",
                R"~(P("x " {/ "y"}) [- P("z")] P("after"))~"},
        OrgCase{"export_block_is_passed_over", "text\n#+begin_export html\n<b>x</b>\n#+end_export\nafter",
                R"~(P("text") P("after"))~"},
        OrgCase{"comment_block_is_passed_over", "#+BEGIN_COMMENT\n* Not a heading\n#+END_COMMENT\ntext", R"~(P("text"))~"},
        OrgCase{"unterminated_comment_block", "#+BEGIN_COMMENT\nx", "error: missing or unreadable resource: org import: unterminated #+BEGIN_COMMENT"},
        OrgCase{"stray_end", "text\n#+end_src  \nmore", R"~(P("text") P("more"))~"},
        OrgCase{"unterminated", "#+begin_src python :results output\nprint(1)",
                "error: missing or unreadable resource: org import: unterminated #+BEGIN_SRC PYTHON :RESULTS OUTPUT"},
        OrgCase{"unterminated_inner_quote", "#+BEGIN_QUOTE\n#+BEGIN_QUOTE\nx\n#+END_QUOTE",
                "error: missing or unreadable resource: org import: unterminated #+BEGIN_QUOTE"},
        OrgCase{"other_block_inside_quote", "#+BEGIN_QUOTE\n#+BEGIN_FOO\nx\n#+END_FOO\n#+END_QUOTE", R"~([> P("x")])~"},
        OrgCase{"quotes_62_deep", nested_quotes(62, "word"), quote_dump(62, R"~(P("word"))~")},
        OrgCase{"quotes_63_deep", nested_quotes(63, "word"), kNesting},
        OrgCase{"quotes_64_deep", nested_quotes(64, ""), kNesting}),
    [](const auto& info) { return info.param.name; });

TEST(ImportOrg, FailsAtOnceUnderSixtyFourGuards) {
    std::vector<NestingGuard> held(64);
    EXPECT_EQ(imported(import_org("x"), "ve-org"), kNesting);
    auto inline_nodes = parse_org_inline("x");
    ASSERT_FALSE(inline_nodes);
    EXPECT_EQ("error: " + vemra_error_display(inline_nodes.error()), kNesting);
}

struct ItemTextCase {
    std::vector<std::string> lines;
    std::string text;
    std::size_t next;
};

class CollectOrgItemText : public ::testing::TestWithParam<ItemTextCase> {};

TEST_P(CollectOrgItemText, TakesIndentedLinesThatStartNoItem) {
    OrgItemText item = collect_org_item_text(GetParam().lines, 0, " first ");
    EXPECT_EQ(item.text, GetParam().text);
    EXPECT_EQ(item.next, GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CollectOrgItemText,
    ::testing::Values(ItemTextCase{{"- first"}, "first", 1},
                      ItemTextCase{{"- first", "  a ", "    b", "c"}, "first a b", 3},
                      ItemTextCase{{"- first", " a"}, "first", 1},
                      ItemTextCase{{"- first", "  ", "  a"}, "first", 1},
                      ItemTextCase{{"- first", "  - a"}, "first", 1},
                      ItemTextCase{{"- first", "  10) a"}, "first", 1},
                      ItemTextCase{{"- first", "  10)a", "\t x"}, "first 10)a", 2}));

}  // namespace
}  // namespace tolvo::vemra::org_test
