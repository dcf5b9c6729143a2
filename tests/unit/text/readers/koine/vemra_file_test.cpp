// Vemra documents read from files end to end: loading, the dialektos beside
// the file, canonicalising, metadata and the built model; and where an
// imported document may find its dialektos.
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

#include "text/readers/koine/driver.h"
#include "text/readers/koine/files.h"
#include "text/readers/koine/koine.h"
#include "text/readers/koine/scratch.h"

namespace tolvo::test::vemra_file_test {
namespace {

const ScratchDir scratch;

std::string kind_name(TextBlockKind kind) {
    static constexpr std::string_view kNames[] = {
        "root",     "section", "character", "place",    "paragraph", "blockquote", "ul",       "ol",
        "ui",       "oi",      "verbatim",  "footnote", "endnote",   "aside",      "index",    "ref",
        "cit",      "bib",     "anchor",    "verse",    "strophe",   "stichos",    "sentence", "dialogue-line",
        "dialogue", "span",    "milestone", "entry",    "sense"};
    return std::string(kNames[static_cast<std::size_t>(kind)]);
}

// "kind own-text" for every block below the root, indented by depth, a
// titled block's title in angle brackets.
std::vector<std::string> block_lines(const TextModel& model) {
    std::vector<std::string> out;
    for (BlockIndex b = 1; b < model.blocks.size(); ++b) {
        std::size_t depth = 0;
        for (BlockIndex p = model.block(b).parent; p != 0 && p != kNoBlock; p = model.block(p).parent) ++depth;
        const TextBlock& block = model.block(b);
        const bool titled = block.extra && block.extra->has_rare() && block.extra->rare().title;
        out.push_back(std::string(depth * 2, ' ') + kind_name(block.kind) + " " +
                      (titled ? "<" + *block.extra->rare().title + "> " : "") + std::string(model.own_text(b)));
    }
    return out;
}

std::string failure(const KoineResult& result) { return result ? "no failure" : result.error().message(); }

std::string unresolvable(const std::string& name) {
    return vemra::vemra_error_display(
        vemra::vemra_error(vemra::VemraErrorKind::text(vemra::VemraErrorCode::UnresolvableDialektos, name)));
}

TEST(VemraFile, MetadataAndBlocks) {
    const std::string path = scratch.write("book.vmd",
                                           "@@@!koine\n"
                                           "@= My  Title =@\n"
                                           "\n"
                                           "@=: Ann :=@\n"
                                           "\n"
                                           "@# Intro\n"
                                           "Some @/fine/@ text.\n"
                                           "#@\n");
    KoineResult model = koine_from_vemra_file(path);
    ASSERT_TRUE(model) << failure(model);
    EXPECT_EQ(model->meta.title, "My Title");
    EXPECT_EQ(model->meta.author, "Ann");
    EXPECT_EQ(block_lines(*model), (std::vector<std::string>{"paragraph My Title", "paragraph Ann", "section <Intro> ",
                                                             "  paragraph Some fine text."}));
    EXPECT_EQ(model->cite_scheme, std::nullopt);
}

TEST(VemraFile, LiteraryReadingKeepsSpans) {
    const std::string path = scratch.write("lit.vmd", "@@@!koine\nSome @/fine/@ text.\n");
    KoineResult model = lit_from_vemra_file(path, std::nullopt);
    ASSERT_TRUE(model) << failure(model);
    EXPECT_EQ(block_lines(*model), (std::vector<std::string>{"paragraph Some fine text.", "  span fine"}));
}

TEST(VemraFile, DictionaryDocumentsHaveEntries) {
    const std::string path = scratch.write("dict.vmd",
                                           "@@@!dexmira\n"
                                           "@! word\n"
                                           "meaning\n"
                                           "!@\n");
    KoineResult model = koine_from_vemra_file(path);
    ASSERT_TRUE(model) << failure(model);
    ASSERT_GE(model->blocks.size(), 2u);
    EXPECT_EQ(model->block(1).kind, TextBlockKind::Entry);
}

TEST(VemraFile, DialektosBesideTheFile) {
    scratch.write("notes/mine.dia", "@@@!vemra\n@=== remark\n@~ grammata ~@\n===@\n");
    const std::string path = scratch.write("notes/a.vmd", "@@@!mine\nA @~quiet~@ word.\n");
    KoineResult model = koine_from_vemra_file(path);
    ASSERT_TRUE(model) << failure(model);
    EXPECT_EQ(block_lines(*model), (std::vector<std::string>{"paragraph A quiet word."}));
    // The same document elsewhere cannot find the definition.
    const std::string stray = scratch.write("other/a.vmd", "@@@!mine\nA word.\n");
    EXPECT_FALSE(koine_from_vemra_file(stray));
}

TEST(VemraFile, Failures) {
    const std::string definition = scratch.write("def.vmd", "@@@!vemra\n@=== remark\n@~ grammata ~@\n===@\n");
    EXPECT_EQ(failure(koine_from_vemra_file(definition)), "input is an vemra dialektos definition, not a document");
    const KoineResult missing = koine_from_vemra_file(scratch.path("absent.vmd"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(std::holds_alternative<vemra::VemraError>(missing.error().value));
    EXPECT_NE(missing.error().message().find("absent.vmd"), std::string::npos) << missing.error().message();
    const std::string unknown = scratch.write("unknown.vmd", "@@@!no-such-dialektos\ntext\n");
    EXPECT_EQ(failure(koine_from_vemra_file(unknown)), unresolvable("no-such-dialektos"));
}

TEST(VemraFile, ALiteraryReadingRecordsItsScheme) {
    const std::string path = scratch.write("scheme.vmd", "@@@!koine\ntext\n");
    KoineResult model = lit_from_vemra_file(path, "kjv");
    ASSERT_TRUE(model) << model.error().message();
    EXPECT_EQ(model->cite_scheme, "kjv");
    EXPECT_EQ(lit_from_vemra_file(path, std::nullopt)->cite_scheme, std::nullopt);
}

TEST(ImportedDocument, DialektosNeverFromTheWorkingDirectory) {
    scratch.write("cwd/planted.dia", "@@@!vemra\n@=== remark\n@~ grammata ~@\n===@\n");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path("cwd"));
    const KoineResult planted = koine_from_document(vemra::VemraDocument{"planted", {}, std::nullopt}, false);
    const KoineResult climbing = koine_from_document(vemra::VemraDocument{"../cwd/planted", {}, std::nullopt}, false);
    const KoineResult embedded = koine_from_document(vemra::VemraDocument{"koine", {}, std::nullopt}, false);
    std::filesystem::current_path(before);
    EXPECT_EQ(failure(planted), unresolvable("planted"));
    EXPECT_FALSE(climbing);
    EXPECT_TRUE(embedded) << failure(embedded);
}

TEST(ImportedDocument, BibliographyEntriesGetRefmirasVocabulary) {
    vemra::para::SimBlock entry;
    entry.sim = "entry";
    entry.set_lemma({vemra::EndoNode{vemra::endo::Text{"doe99"}}});
    entry.set_genoses({"book"});
    vemra::VemraDocument document{
        "koine", {vemra::ParaNode{vemra::para::Englossis{"refmira", {vemra::ParaNode{entry}}, {}, {}}}}, std::nullopt};
    const KoineResult model = koine_from_document(std::move(document), false);
    ASSERT_TRUE(model) << failure(model);
    EXPECT_EQ(model->bib_aliases.at("buch"), "liber");
}

TEST(KoineFiles, ParentFolder) {
    EXPECT_EQ(koine_parent_dir("notes/a.vmd"), "notes");
    EXPECT_EQ(koine_parent_dir("a.vmd"), ".");
    EXPECT_EQ(koine_parent_dir("/a.vmd"), "/");
}

}  // namespace

// Each importer's document reaches the text model through its entry.
struct ImportedCase {
    std::string name;
    std::function<KoineResult()> read;
    std::vector<std::string> lines;
};

class Imported : public ::testing::TestWithParam<ImportedCase> {};

TEST_P(Imported, ReachesTheTextModel) {
    KoineResult model = GetParam().read();
    ASSERT_TRUE(model) << model.error().message();
    EXPECT_EQ(block_lines(*model), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Imported,
    ::testing::Values(
        ImportedCase{"markdown", [] { return koine_from_markdown("# Title\n\nSome *fine* text.\n\n- one\n- two\n"); }, {"section <Title> ", "  paragraph Some fine text.", "  ul ", "    ui ", "      paragraph one", "    ui ", "      paragraph two"}},
        ImportedCase{"org", [] { return koine_from_org("* Head\nA line.\n"); }, {"section <Head> ", "  paragraph A line."}},
        ImportedCase{"djot", [] { return koine_from_djot("# Head\n\nPara _em_.\n"); }, {"section <Head> ", "  paragraph Para em."}},
        ImportedCase{"rst", [] { return koine_from_rst("Title\n=====\n\nPara text.\n"); }, {"section <Title> ", "  paragraph Para text."}},
        ImportedCase{"bibtex", [] { return koine_from_bibtex("@book{k, author = {Ann}, title = {T}}"); }, {"bib "}},
        ImportedCase{"tei",
                     [] {
                         return import_koine_format("<TEI xmlns=\"http://www.tei-c.org/ns/1.0\"><text><body><div>"
                                                    "<head>H</head><p>Para.</p></div></body></text></TEI>",
                                                    "tei");
                     },
                     {"section <H> ", "  paragraph Para."}}),
    [](const auto& info) { return info.param.name; });

}  // namespace tolvo::test::vemra_file_test
