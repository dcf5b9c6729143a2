// The djot importer over small texts in the forms of djot's syntax page:
// every construct it converts, what stays text, its errors and its nesting
// bound; each document it makes passes kanonizo under ve-djot.
#include <gtest/gtest.h>

#include <string>

#include "libs/vemra/import/djot/djot.h"
#include "libs/vemra/import/imported.h"
#include "libs/vemra/import/nesting.h"

namespace tolvo::vemra {
namespace {

using test::imported;

struct DjotCase {
    std::string name;
    std::string text;
    std::string want;
};

class ImportDjot : public ::testing::TestWithParam<DjotCase> {};

TEST_P(ImportDjot, Converts) {
    EXPECT_EQ(imported(import_djot(GetParam().text), "ve-djot"), GetParam().want);
    EXPECT_EQ(nesting_depth(), 0u);
}

std::string quotes(int levels, const std::string& word) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "> ";
    return text + word;
}

std::string quote_dump(int levels, const std::string& inside) {
    std::string out = inside;
    for (int i = 0; i < levels; ++i) out = "[> " + out + "]";
    return out;
}

constexpr const char* kNesting = "error: missing or unreadable resource: djot import: nesting deeper than 64 levels";
constexpr const char* kUnterminated = "error: missing or unreadable resource: djot import: unterminated code fence";

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportDjot,
    ::testing::Values(
        DjotCase{"heading", "# Title  ", R"~(P({# "Title"}))~"},
        DjotCase{"heading_needs_space", "#Title", R"~(P("#Title"))~"},
        DjotCase{"heading_levels", "###### Six\n####### Seven\n## *Strong* _em_",
                 R"~(P({###### "Six"}) P("####### Seven") P({## {* "Strong"} " " {_ "em"}}))~"},
        DjotCase{"heading_ends_paragraph", "para\n## H\nnext", R"~(P("para") P({## "H"}) P("next"))~"},
        DjotCase{"fence", "``` python \na\n  b\n```", "V%python(a\n  b)"},
        DjotCase{"fence_longer_closer_needed", "````\n```\nx\n`````  \nafter", "V(```\nx) P(\"after\")"},
        DjotCase{"fence_empty", "text\n```\n```", "P(\"text\") V()"},
        DjotCase{"fence_unterminated", "```\nno close\n  ``", kUnterminated},
        DjotCase{"fence_indented", " ```zig\n a\n```\n", "V%zig( a)"},
        DjotCase{"fence_indented_closer", "```\nx\n   ```\nafter", "V(x) P(\"after\")"},
        DjotCase{"fence_indented_ends_paragraph", "para\n  ```\ny\n```", "P(\"para\") V(y)"},
        DjotCase{"two_backticks_are_code_spans", "``x``", "P(`` \"x\" ``)"},
        DjotCase{"quotation", "> a\n> b", R"~([> P("a b")])~"},
        DjotCase{"quotation_blocks", "> # Head\n>\n>- item\nafter",
                 R"~([> P({# "Head"}) [- P("item")]] P("after"))~"},
        DjotCase{"quotation_ends_at_other_line", "> a\n\n> b", R"~([> P("a")] [> P("b")])~"},
        DjotCase{"footnote", "[^n]: note\n  more", R"~([^#n P("note more")])~"},
        DjotCase{"footnote_paragraphs", "[^1]: first\n\n    second para\n\nafter",
                 R"~([^#1 P("first") P("second para")] P("after"))~"},
        DjotCase{"footnote_ends_at_blank", "[^1]: x\n\ny", R"~([^#1 P("x")] P("y"))~"},
        DjotCase{"footnote_label_with_space", "[^labels  may be long]: x", R"~([^#labels may be long P("x")])~"},
        DjotCase{"footnote_label_with_bracket", "[^a[b]: x", R"~(P("[^a[b]: x"))~"},
        DjotCase{"footnote_empty_label", "[^]: x", R"~(P("[^]: x"))~"},
        DjotCase{"footnote_body_error", "[^1]: x\n  ```", kUnterminated},
        DjotCase{"footnote_reference", "text[^x] and [^x  y] and [^] and [^a[b]",
                 R"~(P("text" @^>x " and " @^>x y " and [^] and [^a[b]"))~"},
        DjotCase{"bullet_item", "- *x*", R"~([- P({* "x"})])~"},
        DjotCase{"indented_bullet_is_text", "  - x", R"~(P("- x"))~"},
        DjotCase{"items_take_one_line", "-\n- a\nb\n- ", R"~(P("-") [- P("a")] P("b -"))~"},
        DjotCase{"numbered_items", "1. one\n2) two\n3.three", R"~([.(1) P("one")] [.(2) P("two")] P("3.three"))~"},
        DjotCase{"numbering_restarts_with_its_run", "3) x\n\n4) w\npara\n9. y\n10. z",
                 R"~([.(1) P("x")] [.(2) P("w")] P("para") [.(1) P("y")] [.(2) P("z")])~"},
        DjotCase{"emphasis", "_a_ and *b* and *a _b_ c*", R"~(P({_ "a"} " and " {* "b"} " and " {* "a " {_ "b"} " c"}))~"},
        DjotCase{"emphasis_after_letter", "a_b_", R"~(P("a_b_"))~"},
        DjotCase{"emphasis_space_after_opener", "_ a_", R"~(P("_ a_"))~"},
        DjotCase{"emphasis_closer_before_letter", "*a*b", R"~(P("*a*b"))~"},
        DjotCase{"link", "[djot](https://djot.net)", R"~(P("djot" " (" {>< "https://djot.net"} ")"))~"},
        DjotCase{"link_label_is_url", "[https://x.org]( https://x.org )", R"~(P({>< "https://x.org"}))~"},
        DjotCase{"link_blank_label", "[ ](u)", R"~(P({>< "u"}))~"},
        DjotCase{"link_empty_url", "[label]( )", R"~(P("label"))~"},
        DjotCase{"link_label_inline", "see [a *b*](u).", R"~(P("see " "a " {* "b"} " (" {>< "u"} ")" "."))~"},
        DjotCase{"image_stays_text", "![img](a.png)", R"~(P("![img](a.png)"))~"},
        DjotCase{"bracket_without_parens", "[no link] (x) [a](b", R"~(P("[no link] (x) [a](b"))~"},
        DjotCase{"autolinks", "<https://djot.net> <mailto:me@x.org> <a b:c> <1x:y> <x:> <x",
                 R"~(P({>< "https://djot.net"} " " {>< "mailto:me@x.org"} " <a b:c> <1x:y> <x:> <x"))~"},
        DjotCase{"escapes", "\\*not\\* a\\\\b \\x \\", R"~(P("*not* a\b \x \"))~"},
        DjotCase{"code_span", "use `a*b*` now `open", R"~(P("use " `a*b*` " now `open"))~"},
        DjotCase{"paragraphs_and_crlf", "a\r\n  b  \r\n\r\nc", R"~(P("a b") P("c"))~"},
        DjotCase{"empty", "", ""}, DjotCase{"blank", " \n\n", ""},
        DjotCase{"quotes_62_deep", quotes(62, "word"), quote_dump(62, R"~(P("word"))~")},
        DjotCase{"quotes_63_deep", quotes(63, "word"), kNesting}),
    [](const auto& info) { return info.param.name; });

TEST(ImportDjot, FailsAtOnceUnderSixtyFourGuards) {
    std::vector<NestingGuard> held(64);
    EXPECT_EQ(imported(import_djot("x"), "ve-djot"), kNesting);
    auto inline_nodes = parse_djot_inline("x");
    ASSERT_FALSE(inline_nodes);
    EXPECT_EQ("error: " + vemra_error_display(inline_nodes.error()), kNesting);
}

}  // namespace
}  // namespace tolvo::vemra
