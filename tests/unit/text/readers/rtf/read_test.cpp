// RTF documents through rtf_to_drafts, shown one draft a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/encoding/encoding.h"
#include "text/readers/rtf/rtf.h"

namespace tolvo {
namespace {

std::string joined(const std::vector<std::string>& parts, char at) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(1, at) : "") + parts[i];
    return out;
}

struct Kind {
    std::string operator()(const container::Blockquote&) { return "blockquote"; }
    std::string operator()(const container::UnorderedList&) { return "ul"; }
    std::string operator()(const container::OrderedList& o) { return "ol " + std::to_string(o.start); }
    std::string operator()(const container::Item&) { return "item"; }
    std::string operator()(const container::Note& n) {
        return "note " + n.id + " " + std::to_string(n.note_kind) + (n.margin ? " margin" : "");
    }
    std::string operator()(const auto&) { return "other"; }
};

struct Show {
    std::string operator()(const draft::Heading& d) { return "h " + std::to_string(d.level) + " " + d.text; }
    std::string operator()(const draft::Paragraph& d) { return "p " + d.text; }
    std::string operator()(const draft::Text& d) { return "text " + d.text; }
    std::string operator()(const draft::Close&) { return "close"; }
    std::string operator()(const draft::Anchor& d) { return "anchor " + d.id; }
    std::string operator()(const draft::Id& d) { return "id " + d.id; }
    std::string operator()(const draft::IndexMark& d) { return "index " + d.text; }
    std::string operator()(const draft::Span& d) {
        return "span " + std::to_string(d.start) + " " + std::to_string(d.end) + " " + d.name;
    }
    std::string operator()(const draft::Callout& d) {
        return "callout " + std::to_string(d.note_kind) + " " + d.id + (d.at ? " " + std::to_string(*d.at) : "");
    }
    std::string operator()(const draft::Ref& d) {
        return "ref " + std::to_string(d.internal) + " " + d.target + (d.text ? " " + *d.text : "");
    }
    std::string operator()(const draft::Open& d) {
        return "open " + std::visit(Kind{}, d.container);
    }
    std::string operator()(const draft::Table& d) {
        std::vector<std::string> rows;
        for (const auto& row : d.rows) {
            std::vector<std::string> cells;
            for (const DraftCell& c : row) {
                std::string cell = c.text;
                for (const draft::Table& inner : c.tables) cell += "[" + (*this)(inner) + "]";
                cells.push_back(std::move(cell));
            }
            rows.push_back(joined(cells, ','));
        }
        return "table" + (d.header ? " head=" + joined(*d.header, ',') : "") + " rows=" + joined(rows, ';');
    }
    std::string operator()(const auto&) { return "unexpected draft"; }
};

std::string shown(const DraftBlock& block) {
    return std::visit(Show{}, block);
}

std::string drafts_of(std::string_view bytes) {
    std::optional<RtfDrafts> drafts = rtf_to_drafts(bytes);
    if (!drafts) return "no header";
    std::vector<std::string> lines;
    for (const DraftBlock& d : drafts->blocks) lines.push_back(shown(d));
    return joined(lines, '\n');
}

struct Case {
    const char* name;
    std::string rtf;
    const char* drafts;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RtfDraftsTest : public testing::TestWithParam<Case> {};

TEST_P(RtfDraftsTest, Reads) {
    EXPECT_EQ(drafts_of(GetParam().rtf), GetParam().drafts) << GetParam().rtf;
}

const std::string kLists =
    "{\\listtable{\\list{\\listlevel\\levelnfc23}{\\listlevel\\levelnfc0}\\listid7}"
    "{\\list{\\listlevel\\levelnfcn23}\\listid8}}"
    "{\\listoverridetable{\\listoverride\\listid7\\ls1}{\\listoverride\\listid8\\ls2}}";
const std::string kStyles =
    "{\\stylesheet{\\s1\\outlinelevel0 heading 1;;}{\\s30\\sbasedon0 Quote;}{\\s31 quote;}"
    "{\\s4\\sbasedon5 four;}{\\s5\\sbasedon4 five;}{\\s6\\sbasedon1 child;}{\\*\\cs9\\i Emph;}}";

// The document a case names, with its tables before the body.
std::string doc(const std::string& body, const std::string& tables = "") { return "{\\rtf1\\ansi" + tables + " " + body + "}"; }

INSTANTIATE_TEST_SUITE_P(Documents, RtfDraftsTest, testing::Values(
    Case{"par_and_end", doc("Hello\\par World"), "p Hello\np World"},
    Case{"page_joins", doc("A\\page B\\par"), "p AB"},
    Case{"tab_and_line", doc("a\\tab b\\line c\\par"), "p a b c"},
    Case{"starred_unknown_group", doc("x{\\*\\foo hidden}y\\par"), "p xy"},
    Case{"plain_unknown_group", doc("x{\\foo shown}y\\par"), "p xshowny"},
    Case{"uc1", doc("\\uc1 \\u8212?\\par"), "p \xE2\x80\x94"},
    Case{"uc0", doc("\\uc0 \\u8212?\\par"), "p \xE2\x80\x94?"},
    Case{"uc_counts_bytes", doc("\\uc2 \\u8212\\'e9\\'e9z\\par"), "p \xE2\x80\x94z"},
    Case{"negative_u", doc("\\u-4064?\\par"), "p \xEF\x80\xA0"},
    Case{"surrogate_pair", doc("\\u55357?\\u56832?\\par"), "p \xF0\x9F\x98\x80"},
    Case{"lone_surrogates", doc("a\\u55357?b\\u56832?c\\par"), "p abc"},
    Case{"huge_uc", doc("\\uc2147483647 \\u65?bc\\par"), "p A"},
    Case{"bold_span", doc("{\\b bold} text\\par"), "p bold text\nspan 0 4 emphasis"},
    Case{"bold_whole_paragraph", doc("{\\b all bold}\\par"), "p all bold"},
    Case{"bold_runs_merge", doc("{\\b one} {\\b two} three\\par"), "p one two three\nspan 0 7 emphasis"},
    Case{"character_style", doc("{\\cs9 em} x\\par", kStyles), "p em x\nspan 0 2 emphasis"},
    Case{"code_font", doc("{\\f2 mono} {\\f3 sans} {\\f4 fix}\\par",
                          "{\\fonttbl{\\f2\\fmodern\\fcharset0 Mono;}{\\f3\\fswiss\\fprq2 Sans;}{\\f4\\fnil\\fprq1 Fixed;}}"),
         "p mono sans fix\nspan 0 4 code\nspan 10 13 code"},
    Case{"b0_one_blank", doc("\\b0 bold\\par"), "p bold"},
    Case{"b0_two_blanks", doc("x\\b0  bold\\par"), "p x bold"},
    Case{"parameter_fails", doc("{\\b- x} {\\b99999999999 y} {\\b0 z} {\\fs-w}\\par"),
         "p x y z w\nspan 0 3 emphasis"},
    Case{"escapes", doc("\\'e9\\'zz\\'+F.\\par"), "p \xC3\xA9\x0F."},
    Case{"cut_escape", "{\\rtf1 x\\'", "p x"},
    Case{"raw_utf8_in_1252", doc("\xC3\xA9\\par"), "p \xC3\x83\xC2\xA9"},
    Case{"bom_run", doc("\\'ef\\'bb\\'bf\\'c3\\'a9\\par"), "p \xC3\xA9"},
    Case{"raw_cp1251", "{\\rtf1\\ansi\\ansicpg1251 \xCF\xF0\xE8\\par}", "p \xD0\x9F\xD1\x80\xD0\xB8"},
    Case{"symbols", doc("a\\~b\\_c\\{\\}\\\\\\-d\\par"), "p a b-c{}\\d"},
    Case{"outline_heading", doc("\\pard\\outlinelevel1 Title\\par"), "h 2 Title"},
    Case{"outline_level9", doc("\\pard\\outlinelevel9 Title\\par"), "p Title"},
    Case{"style_heading_resets_at_pard", doc("\\pard\\s1 A\\par\\pard B\\par", kStyles), "h 1 A\np B"},
    // paragraph properties outlive the paragraph end; only "\pard" resets them
    Case{"style_heading_inherited", doc("\\pard\\s1 A\\par B\\par", kStyles), "h 1 A\nh 1 B"},
    Case{"outline_level_inherited", doc("\\pard\\outlinelevel1 A\\par B\\par\\pard C\\par"), "h 2 A\nh 2 B\np C"},
    Case{"list_inherited", doc("\\pard\\ls1 one\\par two\\par\\pard three\\par", kLists),
         "open ul\nopen item\ntext one\nclose\nopen item\ntext two\nclose\nclose\np three"},
    Case{"list_level_inherited", doc("\\pard\\ls1\\ilvl1 a\\par b\\par\\ls1\\ilvl0 c\\par", kLists),
         "open ol 1\nopen ol 1\nopen item\ntext a\nclose\nopen item\ntext b\nclose\nclose\nopen item\ntext c\nclose\nclose"},
    Case{"cocoa_list", doc("\\pard\\tx220\\li720\\fi-720\\ls1\\ilvl0 {\\listtext \\'95 }one\\\n{\\listtext \\'95 }two\\\n"
                           "\\pard plain\\\n", kLists),
         "open ul\nopen item\ntext one\nclose\nopen item\ntext two\nclose\nclose\np plain"},
    Case{"old_style_numbering_inherited", doc("{\\pn\\pnlvlblt}a\\par b\\par\\pard c\\par"),
         "open ul\nopen item\ntext a\nclose\nopen item\ntext b\nclose\nclose\np c"},
    Case{"based_on_heading", doc("\\s6 A\\par", kStyles), "h 1 A"},
    Case{"based_on_loop", doc("\\s5 A\\par", kStyles), "p A"},
    Case{"quote_styles", doc("\\s30 q1\\par\\s30 q2\\par\\s31 not\\par", kStyles),
         "open blockquote\ntext q1\ntext q2\nclose\np not"},
    Case{"nested_lists", doc("\\pard\\ls1\\ilvl1 item\\par\\pard\\ls2 next\\par", kLists),
         "open ol 1\nopen ol 1\nopen item\ntext item\nclose\nclose\nclose\nopen ol 1\nopen item\ntext next\nclose\nclose"},
    Case{"list_items_share_list", doc("\\ls1\\ilvl1 a\\par\\ls1\\ilvl1 b\\par\\pard\\ls1 c\\par", kLists),
         "open ol 1\nopen ol 1\nopen item\ntext a\nclose\nopen item\ntext b\nclose\nclose\nopen item\ntext c\nclose\nclose"},
    Case{"unknown_override_unordered", doc("\\ls5 a\\par", kLists), "open ul\nopen item\ntext a\nclose\nclose"},
    Case{"old_style_numbering", doc("{\\pn\\pnlvlblt}a\\par{\\pn\\pnlvlbody}b\\par"),
         "open ul\nopen item\ntext a\nclose\nopen item\ntext b\nclose\nclose"},
    Case{"hyperlink", doc("{\\field{\\*\\fldinst HYPERLINK \"notes.html\"}{\\fldrslt link}}\\par"),
         "p link\nref 0 notes.html link"},
    Case{"local_hyperlink", doc("{\\field{\\*\\fldinst HYPERLINK \\\\l \"intro\"}{\\fldrslt see}}\\par"),
         "p see\nref 1 intro see"},
    Case{"word_style_hyperlink",
         doc("go {\\field{\\*\\fldinst{\\rtlch\\fcs1 \\af0 HYPERLINK \"http://x.org/\"}}{\\fldrslt{\\cs9 here}}}\\par"),
         "p go here\nref 0 http://x.org/ here"},
    Case{"other_field", doc("{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}\\par"), "p 3"},
    Case{"unclosed_field", "{\\rtf1 a{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt b", "p ab"},
    Case{"footnote", doc("Text{\\footnote Note text.} more\\par"),
         "p Text more\ncallout 0 n1 4\nopen note n1 0\np Note text.\nclose"},
    Case{"endnote", doc("A{\\footnote\\ftnalt End.}\\par B{\\footnote Foot.}\\par"),
         "p A\ncallout 1 n1 1\np B\ncallout 0 n2 1\nopen note n1 1\np End.\nclose\nopen note n2 0\np Foot.\nclose"},
    Case{"note_paragraphs", doc("A{\\footnote One\\par {\\b Two}}\\par"),
         "p A\ncallout 0 n1 1\nopen note n1 0\np One\np Two\nclose"},
    Case{"lost_open_note", "{\\rtf1 A{\\footnote lost", "p A"},
    Case{"table", doc("\\pard\\intbl A\\cell B\\cell\\row\\pard Text\\par"), "table rows=A,B\np Text"},
    Case{"table_header", doc("\\trowd\\trhdr\\pard\\intbl H1\\cell H2\\cell\\row\\trowd\\pard\\intbl a\\cell b\\cell\\row\\pard x\\par"),
         "table head=H1,H2 rows=a,b\np x"},
    Case{"cell_paragraphs", doc("\\intbl one\\par\\intbl two\\cell\\row"), "table rows=one two"},
    Case{"cell_paragraphs_inherit_intbl", doc("\\pard\\intbl one\\par two\\par three\\cell four\\cell\\row\\pard x\\par"),
         "table rows=one two three,four\np x"},
    // Word writes a row's cells first and its definition after them, just before "\row"
    Case{"word_cells_before_row",
         doc("\\trowd\\cellx1000\\cellx2000\\pard\\intbl {A\\cell}{B\\cell}\\pard\\intbl {\\trowd\\trgaph108\\cellx1000\\cellx2000\\row}"
             "\\pard\\intbl {C\\cell}{D\\cell}\\pard\\intbl {\\trowd\\cellx1000\\cellx2000\\row}\\pard after\\par"),
         "table rows=A,B;C,D\np after"},
    Case{"word_header_after_cells",
         doc("\\trowd\\trhdr\\cellx1\\pard\\intbl H1\\cell H2\\cell\\pard\\intbl {\\trowd\\trhdr\\cellx1\\row}"
             "\\trowd\\cellx1\\pard\\intbl a\\cell b\\cell\\pard\\intbl {\\trowd\\cellx1\\row}\\pard x\\par"),
         "table head=H1,H2 rows=a,b\np x"},
    Case{"unfinished_row_kept", doc("\\pard\\intbl A\\cell B\\cell\\pard x\\par"), "table rows=A,B\np x"},
    Case{"unfinished_row_at_end", doc("\\pard\\intbl A\\cell tail"), "table rows=A,tail"},
    Case{"nested_table_in_its_cell",
         doc("\\pard\\intbl\\itap2 X\\nestcell Y\\nestcell{\\*\\nesttableprops\\trowd\\cellx1\\nestrow}{\\nonesttables\\par}"
             "\\pard\\intbl\\itap1 Z\\cell\\row"),
         "table rows=Z[table rows=X,Y]"},
    Case{"nested_table_keeps_a_header_row_a_row",
         doc("\\trowd\\trhdr\\pard\\intbl\\itap2 X\\nestcell{\\*\\nesttableprops\\nestrow}"
             "\\pard\\intbl H\\cell\\row\\trowd\\pard\\intbl b\\cell\\row"),
         "table rows=H[table rows=X];b"},
    Case{"nested_two_deep",
         doc("\\pard\\intbl\\itap3 a\\nestcell{\\*\\nesttableprops\\nestrow}"
             "\\pard\\intbl\\itap2 b\\nestcell{\\*\\nesttableprops\\nestrow}"
             "\\pard\\intbl c\\cell\\row\\pard d\\par"),
         "table rows=c[table rows=b[table rows=a]]\np d"},
    Case{"nested_table_ends_with_the_document",
         doc("\\pard\\intbl\\itap2 X\\nestcell{\\*\\nesttableprops\\nestrow}"),
         "table rows=[table rows=X]"},
    Case{"index_entry", doc("word{\\xe {entry}} rest\\par"), "p word rest\nindex entry"},
    Case{"bookmark_first", doc("{\\*\\bkmkstart top}Intro\\par"), "p Intro\nid top"},
    Case{"bookmark_after_text", doc("Intro {\\*\\bkmkstart mid}{\\*\\bkmkend mid}more\\par"), "p Intro more\nanchor mid"},
    Case{"skipped_destinations", doc("{\\colortbl;\\red0;}{\\header H}{\\*\\generator G;}{\\pict 0a0b}body\\par"), "p body"},
    Case{"deleted_text", doc("keep {\\deleted gone}\\par"), "p keep"},
    Case{"plain_ends_bold", doc("{\\b a \\plain b} c\\par"), "p a b c\nspan 0 2 emphasis"},
    Case{"bin_payload", doc("a{\\*\\foo\\bin4 }}{x}b\\par"), "p ab"},
    Case{"bin_past_end", "{\\rtf1 a\\bin2147483647 }}}", "p a"},
    Case{"after_final_brace", "{\\rtf1 a}trailing\\par", "p a"},
    Case{"after_final_brace_bytes", "{\\rtf1 a\\par}}'>\xff\\'e9", "p a"},
    Case{"no_header", " {\\rtf1 a}", "no header"},
    Case{"short_input", "{\\rt", "no header"}
), [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

struct PageCase {
    const char* head;
    std::optional<std::string> label;
};

class RtfCodePageTest : public testing::TestWithParam<PageCase> {};

TEST_P(RtfCodePageTest, Sniffs) {
    EXPECT_EQ(sniff_rtf_codepage(GetParam().head), GetParam().label) << GetParam().head;
}

INSTANTIATE_TEST_SUITE_P(Headers, RtfCodePageTest, testing::Values(
    PageCase{"{\\rtf1\\ansi\\ansicpg1251\\deff0", "windows-1251"},
    PageCase{"{\\rtf1\\ansi\\ansicpg \\deff0", "windows-1252"},
    PageCase{"{\\rtf1\\ansi\\ansicpg99999999999", "windows-1252"},
    PageCase{"{\\rtf1\\ansicpg866", "windows-1252"},
    PageCase{"{\\rtf1\\ansicpg1201", "utf-16"},
    PageCase{"{\\rtf1\\ansicpg28603", "iso-8859-13"},
    PageCase{"{\\rtf1\\ansicpg28602", std::nullopt},
    PageCase{"{\\rtf1\\ansicpg932", "shift_jis"},
    PageCase{"{\\rtf1\\ansicpg65001", "utf-8"},
    PageCase{"{\\rtf1\\mac", "macintosh"},
    PageCase{"{\\rtf1\\pca", "windows-1252"},
    PageCase{"{\\rtf1 plain", std::nullopt}
));

TEST(RtfCodePage, OnlyTheFirst512BytesCount) {
    const std::string late = "{\\rtf1" + std::string(510, ' ') + "\\ansicpg1251";
    EXPECT_EQ(sniff_rtf_codepage(late), std::nullopt);
    EXPECT_EQ(sniff_rtf_codepage(late.substr(0, 6) + "\\ansicpg1251" + late.substr(6)), "windows-1251");
}

TEST(RtfEncoding, DocumentCodePagesDecodeByteRuns) {
    // 0xE9 reads by the declared page; an unknown page falls back to windows-1252.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\\ansicpg866", "p \xC3\xA9"},
        {"\\ansicpg28602", "p \xC3\xA9"},
        {"\\mac", "p \xC3\x88"},
        {"\\ansicpg1251", "p \xD0\xB9"},
        {"\\ansicpg1201", "p \xEF\xBF\xBD"},
    };
    for (const auto& [page, expected] : cases)
        EXPECT_EQ(drafts_of("{\\rtf1" + page + " \\'e9\\par}"), expected) << page;
    EXPECT_EQ(drafts_of("{\\rtf1\\ansicpg1201 \\'41\\'00\\'e9\\'00\\par}"), "p A\xC3\xA9");
}

TEST(RtfInfo, FillsTheDocumentMetadata) {
    const std::string rtf =
        "{\\rtf1\\ansi{\\info{\\title  My   Report }{\\author Ann}{\\subject Sub}{\\doccomm About}"
        "{\\keywords alpha; beta, Alpha}{\\*\\company ACME}{\\creatim\\yr2024\\mo3\\dy5\\hr9\\min7}"
        "{\\revtim\\mo3}}{\\info{\\title Caf\\'e9 \\u8364?}} body\\par}";
    const std::optional<RtfDrafts> drafts = rtf_to_drafts(rtf);
    ASSERT_TRUE(drafts);
    const DocumentMeta& meta = drafts->meta;
    EXPECT_EQ(meta.title, "Caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(meta.author, "Ann");
    EXPECT_EQ(meta.category, "Sub");
    EXPECT_EQ(meta.description, "About");
    EXPECT_EQ(meta.keywords, (std::vector<std::string>{"alpha", "beta"}));
    using Entries = std::vector<std::pair<std::string, std::vector<std::string>>>;
    EXPECT_EQ(meta.entries, (Entries{{"title", {"My Report", "Caf\xC3\xA9 \xE2\x82\xAC"}},
                                     {"author", {"Ann"}},
                                     {"subject", {"Sub"}},
                                     {"description", {"About"}},
                                     {"keywords", {"alpha; beta, Alpha"}},
                                     {"created", {"2024-03-05T09:07:00"}}}));
}

TEST(RtfInfo, SurrogatePairsJoinInPlainText) {
    const std::optional<RtfDrafts> drafts = rtf_to_drafts("{\\rtf1{\\info{\\title a\\u55357?\\u56832?b\\u55357?c}}}");
    ASSERT_TRUE(drafts);
    EXPECT_EQ(drafts->meta.title, "a\xF0\x9F\x98\x80" "bc");
}

TEST(RtfRead, MissingHeaderIsTheOnlyFailure) {
    const auto model = read_rtf_text("plain text");
    ASSERT_FALSE(model);
    EXPECT_EQ(model.error().display(), "not an RTF document (no `{\\rtf` header)");
    EXPECT_TRUE(read_rtf_text("{\\rtf"));
}

}  // namespace
}  // namespace tolvo
