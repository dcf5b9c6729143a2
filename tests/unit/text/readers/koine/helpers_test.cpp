// The shared helpers of the conversion: plain texts, collapsed text, the
// two text tests, dictionary field labels, bibliography entries and the
// metadata scan.
#include <gtest/gtest.h>

#include "text/readers/koine/driver.h"
#include "text/readers/koine/nodes.h"

namespace tolvo::test {
namespace {

TEST(PlainText, OfInlineNodes) {
    EXPECT_EQ(endo_plain_text({anchor("a"), milestone("p", "1")}), "");
    EXPECT_EQ(endo_plain_text({span("x", {text("a"), inline_verbatim("b"), group({text("c")})}), mono("cite", "k"),
                               EndoNode{endo::Axioma{"ax", {text("d")}}}, deixis("footnote", "n")}),
              "abckd");
}

TEST(PlainText, OfBlocks) {
    EXPECT_EQ(para_plain_text(sim_block("s", {}, {paragraph("x"), paragraph("y")})), "x\ny");
    EXPECT_EQ(para_plain_text(sim_block("s", {text("L")}, {paragraph("")}, {text("H")})), "L\nH");
    EXPECT_EQ(para_plain_text(stichoi(std::nullopt, {{line("a"), line("b")}, {line("c"), line("d")}})), "a\nb\n\nc\nd");
    EXPECT_EQ(para_plain_text(verbatim_block(" raw \n")), " raw \n");
    EXPECT_EQ(para_plain_text(ParaNode{para::Enmedia{"x.png"}}), "");
}

struct CollapseCase {
    std::string buffer;
    std::string text;
    std::string expected;
};

class Collapse : public ::testing::TestWithParam<CollapseCase> {};

TEST_P(Collapse, AppendsOneBlankPerRun) {
    std::string buffer = GetParam().buffer;
    push_collapsed_text(buffer, GetParam().text);
    EXPECT_EQ(buffer, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Koine, Collapse,
                         ::testing::Values(CollapseCase{"", "  a \t b  ", "a b "}, CollapseCase{"x ", " y", "x y"},
                                           CollapseCase{"x", "\u3000\u00A0y", "x y"},
                                           CollapseCase{"",
                                                        "a\x01"
                                                        "b",
                                                        "a\x01"
                                                        "b"},
                                           CollapseCase{"", "   ", ""}));

TEST(TextTests, RuleLinesAndSigils) {
    for (std::string_view rule : {"---", "- - -", " -- ", "\u2003-\u2003"}) EXPECT_TRUE(is_rule_line(rule)) << rule;
    for (std::string_view other : {"   ", "", "-a-", "|---|", "-+-"}) EXPECT_FALSE(is_rule_line(other)) << other;
    for (std::string_view sigil : {"!=", "!/", "!%", "!&", "!>", "!-"}) EXPECT_TRUE(is_editorial_sigil(sigil));
    for (std::string_view other : {"!!", "!=x", "!", "!.", "?="}) EXPECT_FALSE(is_editorial_sigil(other));
}

TEST(DictionaryFields, LabelsAndAttributes) {
    const std::optional<DictionaryField> usage = dictionary_field_label("usage-label");
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->label, "label");
    EXPECT_EQ(usage->attribute, "kind");
    const std::optional<DictionaryField> grammar = dictionary_field_label("grammar-label");
    ASSERT_TRUE(grammar);
    EXPECT_EQ(grammar->attribute, std::nullopt);
    EXPECT_FALSE(dictionary_field_label("Variant"));
}

TEST(SimNames, CanonicalOrAsWritten) {
    const Dialektos d = test_dialektos();
    EXPECT_EQ(sim_canonical_name(d.sims, "/"), "emphasis");
    EXPECT_EQ(sim_canonical_name(d.sims, "emphasis"), "emphasis");
    EXPECT_EQ(sim_canonical_name(d.sims, "//"), "//");
}

std::map<std::string, Vocabulary> refmira_tables() {
    return {{"genera", {{"book", {"Book", "buch"}}}}, {"campi", {{"author", {"auctor", "buch"}}}}};
}

TEST(BibEntries, KeyGenusAndFields) {
    const ParaNode entry = sim_block("e", {text(" doe99 ")},
                                     {sim_block("f", {text("auctor")}, {paragraph("Doe,"), paragraph("J.")}),
                                      paragraph("skipped"), sim_block("f", {text("pages")}, {})},
                                     {}, {"Book", "ignored"});
    const std::optional<DraftBlock> draft = bib_entry_draft(entry, refmira_tables());
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft_line(*draft), "bib  doe99  'book' {author=Doe, J.,pages=}");
    EXPECT_EQ(std::get<draft::Bib>(*draft).text, "");
    EXPECT_EQ(draft_line(*bib_entry_draft(sim_block("e", {text("k")}, {}, {}, {"novel"}), {})), "bib k 'novel' {}");
    // Aliases match as written: no case folding.
    EXPECT_EQ(draft_line(*bib_entry_draft(sim_block("e", {text("k")}, {}, {}, {"BUCH"}), refmira_tables())),
              "bib k 'BUCH' {}");
    EXPECT_EQ(draft_line(*bib_entry_draft(sim_block("e", {text("k")}, {}), {})), "bib k - {}");
    EXPECT_FALSE(bib_entry_draft(sim_block("e", {text(" \t")}, {}), refmira_tables()));
    EXPECT_FALSE(bib_entry_draft(paragraph("k"), refmira_tables()));
}

TEST(RefmiraNames, GeneraWinOverCampi) {
    const std::unordered_map<std::string, std::string> map = refmira_name_map(refmira_tables());
    EXPECT_EQ(map,
              (std::unordered_map<std::string, std::string>{{"Book", "book"}, {"buch", "book"}, {"auctor", "author"}}));
    EXPECT_TRUE(refmira_name_map({}).empty());
}

struct MetaCase {
    std::string name;
    std::vector<ParaNode> blocks;
    std::vector<std::string> expected;  // "key=v1|v2" entries, then title, author, description
};

std::vector<std::string> meta_lines(const DocumentMeta& meta) {
    std::vector<std::string> out;
    for (const auto& [key, values] : meta.entries) {
        std::string line = key + "=";
        for (std::size_t i = 0; i < values.size(); ++i) line += (i ? "|" : "") + values[i];
        out.push_back(line);
    }
    out.push_back("title " + opt_text(meta.title));
    out.push_back("author " + opt_text(meta.author));
    out.push_back("description " + opt_text(meta.description));
    return out;
}

class MetaScan : public ::testing::TestWithParam<MetaCase> {};

TEST_P(MetaScan, ReadsTheHead) {
    EXPECT_EQ(meta_lines(koine_document_meta(GetParam().blocks, test_dialektos().sims)), GetParam().expected);
}

ParaNode meta(std::string sim, std::string value) {
    return paragraph({span(std::move(sim), {text(std::move(value))})});
}

INSTANTIATE_TEST_SUITE_P(
    Koine, MetaScan,
    ::testing::Values(
        MetaCase{"two titles",
                 {meta("title", " First  one "), meta("title", "Second"), meta("author", "Me")},
                 {"title=First one|Second", "author=Me", "title 'First one'", "author 'Me'", "description -"}},
        MetaCase{"languages split at commas and blanks",
                 {meta("languages", "grc, la  en"), meta("languages", ",,")},
                 {"languages=grc|la|en", "title -", "author -", "description -"}},
        MetaCase{"an empty title still sets the field",
                 {meta("title", "  "), meta("title", "Later")},
                 {"title=Later", "title ''", "author -", "description -"}},
        MetaCase{"a title beside other nodes is no metadata",
                 {paragraph({span("title", {text("T")}), text(" ")}), meta("other", "x")},
                 {"title -", "author -", "description -"}},
        MetaCase{"an abstract block and paragraph",
                 {sim_block("abstract", {}, {paragraph("One"), paragraph(" two ")}), meta("abstract", "Short")},
                 {"description=One two|Short", "title -", "author -", "description 'One two'"}},
        MetaCase{"a blank abstract block leaves the field for a later one",
                 {sim_block("abstract", {}, {paragraph(" ")}), meta("abstract", "Later")},
                 {"description=Later", "title -", "author -", "description 'Later'"}},
        MetaCase{"the first section ends the scan",
                 {sim_block("#", {text("S")}, {}), meta("title", "T")},
                 {"title -", "author -", "description -"}},
        MetaCase{"verse ends the scan, other blocks do not",
                 {verbatim_block("x"), meta("author", "A"), stichoi(std::nullopt, {{line("l")}}), meta("title", "T")},
                 {"author=A", "title -", "author 'A'", "description -"}}),
    [](const auto& info) { return case_name(info.param.name); });

}  // namespace
}  // namespace tolvo::test
