// The embedded standard library and the resolution of dialektos names
// through files, memory and the library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "libs/vemra/dialektos/library.h"
#include "libs/vemra/dialektos/resolve.h"
#include "unicode/normalize.h"

namespace tolvo::vemra::library_test {
namespace {

namespace fs = std::filesystem;

std::string outcome(const std::expected<Dialektos, VemraError>& r) {
    return r ? std::string("ok") : vemra_error_display(r.error());
}

struct Inventory {
    std::string name;
    std::size_t sims;
    std::vector<std::string> languages;
    // Every vocabulary with the number of aliases its terms hold together.
    std::map<std::string, std::size_t> aliases;
};

class Embedded : public ::testing::TestWithParam<Inventory> {};

TEST_P(Embedded, ResolvesThroughAnEmptySource) {
    const Inventory& want = GetParam();
    auto d = resolve_dialektos_in(MemorySource{}, want.name);
    ASSERT_TRUE(d) << outcome(d);
    EXPECT_EQ(d->name, want.name);
    EXPECT_EQ(d->sims.size(), want.sims);
    std::vector<std::string> languages;
    for (const auto& [language, pack] : d->glossae) languages.push_back(language);
    EXPECT_EQ(languages, want.languages);
    std::map<std::string, std::size_t> aliases;
    for (const auto& [name, vocabulary] : d->vocabularies) {
        std::map<std::string, std::string> owner;
        for (const auto& [term, names] : vocabulary) {
            aliases[name] += names.size();
            for (const std::string& alias : names) {
                auto [first, fresh] = owner.emplace(alias, term);
                EXPECT_TRUE(fresh) << name << ": `" << alias << "` names " << first->second << " and " << term;
                // Lemmas and genoses are looked up lower-cased, and documents read from disk are NFC:
                // an alias in another form, or one spelling a canonical term, could never be reached.
                EXPECT_EQ(canonical_term(vocabulary, alias), term) << name << ": " << alias;
                EXPECT_EQ(nfc_text(alias), alias) << name << ": " << alias;
            }
        }
    }
    EXPECT_EQ(aliases, want.aliases);
    for (const auto& [symbol, sim] : d->sims) {
        EXPECT_TRUE(sim.short_description && !sim.short_description->empty()) << want.name << " " << symbol;
    }
}

const std::vector<std::string> kBoth{"en", "ru"};
const std::map<std::string, std::size_t> kTei{{"blocks", 0}, {"divisions", 0}, {"fields", 0}, {"lists", 0},
                                              {"milestones", 0}, {"notes", 0}, {"phrases", 0}};
const std::map<std::string, std::size_t> kUsfm{{"books", 193}, {"chars", 0}, {"markers", 7}, {"notes", 4}};
const std::map<std::string, std::size_t> kRefmira{{"campi", 1017}, {"genera", 799}};

INSTANTIATE_TEST_SUITE_P(
    All, Embedded,
    ::testing::Values(Inventory{"ve-djot", 13, {}, {}}, Inventory{"koine", 25, {}, {}},
                      Inventory{"ve-prosa", 12, {}, {}}, Inventory{"ve-poesia", 1, {}, {}},
                      Inventory{"ve-epistole", 4, kBoth, {}}, Inventory{"ve-drama", 11, {}, {}},
                      Inventory{"ve-aphanes", 7, kBoth, {}}, Inventory{"ve-epimerismos", 7, kBoth, {}},
                      Inventory{"ve-docbook", 13, {}, {}}, Inventory{"ve-html", 23, {}, {}},
                      Inventory{"ve-markdown", 13, {}, {}}, Inventory{"ve-org", 17, {}, {}},
                      Inventory{"ve-rst", 17, {}, {}}, Inventory{"ve-tei", 28, kBoth, kTei},
                      Inventory{"ve-usfm", 14, kBoth, kUsfm}, Inventory{"solmira", 87, kBoth, {}},
                      Inventory{"refmira", 2, {}, kRefmira}, Inventory{"dexmira", 40, {}, {}}));

// The sims whose episim is the plain reversed symbol, in every dialektos.
TEST(Embedded, BracketMatchingOff) {
    std::map<std::string, std::set<std::string>> want{
        {"ve-djot", {">"}},     {"ve-docbook", {">"}}, {"ve-html", {">"}},          {"ve-markdown", {">"}},
        {"ve-org", {">"}},      {"ve-rst", {">"}},     {"ve-tei", {"<"}},           {"solmira", {"<", ">:"}},
        {"dexmira", {}},        {"koine", {}},         {"ve-usfm", {}},             {"refmira", {}}};
    for (const auto& [name, symbols] : want) {
        auto d = resolve_dialektos_in(MemorySource{}, name);
        ASSERT_TRUE(d) << name;
        std::set<std::string> off;
        for (const auto& [symbol, sim] : d->sims) {
            if (!sim.bracket_matching) off.insert(symbol);
        }
        EXPECT_EQ(off, symbols) << name;
    }
}

TEST(Embedded, TableOrderAndGlossae) {
    std::vector<std::string> names;
    for (const EmbeddedDefinition& d : embedded_definitions()) names.emplace_back(d.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ve-djot", "koine", "ve-prosa", "ve-poesia", "ve-epistole", "ve-drama",
                                               "ve-aphanes", "ve-epimerismos", "ve-docbook", "ve-html", "ve-markdown",
                                               "ve-org", "ve-rst", "ve-tei", "ve-usfm", "solmira", "refmira",
                                               "dexmira"}));
    ASSERT_EQ(embedded_glossae().size(), 6u);
    EXPECT_EQ(embedded_glossae()[1].dialektos, "ve-aphanes");
    EXPECT_EQ(embedded_glossae()[1].language, "ru");
}

TEST(Embedded, Shapes) {
    MemorySource none;
    auto solmira = resolve_dialektos_in(none, "solmira");
    ASSERT_TRUE(solmira) << outcome(solmira);
    EXPECT_EQ(solmira->glossae.at("ru").at("-/"), "дата-написания");
    EXPECT_EQ(solmira->glossae.at("en").at("!/"), "part-of-speech");
    EXPECT_EQ(solmira->glossae.at("en").size(), 18u);
    EXPECT_EQ(find_sim_by_name(*solmira, "место").sim->symbol, "?.");
    EXPECT_EQ(solmira->imports.size(), 7u);

    auto md = resolve_dialektos_in(none, "ve-markdown");
    ASSERT_TRUE(md);
    EXPECT_EQ(md->sims.at("*").name, "emphasis");
    EXPECT_EQ(md->sims.at("**").name, "strong");
    EXPECT_FALSE(md->sims.contains("_") || md->sims.contains("!") || md->sims.contains("/"));
    EXPECT_EQ(md->sims.at(">").bracket_matching, 0);

    auto dex = resolve_dialektos_in(none, "dexmira");
    ASSERT_TRUE(dex);
    ParaShape entry = std::get<ParaShape>(dex->sims.at("!").form.form);
    EXPECT_EQ(entry.autonym, 1);
    EXPECT_EQ(entry.taxis, SlotRule::Optional);
    EXPECT_EQ(entry.lemma, SlotRule::Required);

    auto usfm = resolve_dialektos_in(none, "ve-usfm");
    ASSERT_TRUE(usfm);
    EXPECT_EQ(usfm->sims.at("#").lemma_vocabulary, "books");
    EXPECT_EQ(usfm->sims.at("_").genos_vocabulary, "markers");
    EXPECT_EQ(usfm->sims.at(",").genos_vocabulary, "chars");
    EXPECT_EQ(usfm->sims.at("^").genos_vocabulary, "notes");
    EXPECT_EQ(usfm->vocabularies.at("books").size(), 87u);
    const Vocabulary& books = usfm->vocabularies.at("books");
    std::size_t book_aliases = 0;
    for (const auto& [code, aliases] : books) book_aliases += aliases.size();
    EXPECT_EQ(book_aliases, 193u);
    EXPECT_TRUE(books.at("job").empty());
    EXPECT_EQ(books.at("1sa"), (std::set<std::string>{"1-samuel", "first-samuel", "1sam"}));
    EXPECT_EQ(books.at("exo"), (std::set<std::string>{"exodus", "exod"}));
    EXPECT_EQ(canonical_term(books, "Psalter"), "psa");
    EXPECT_EQ(usfm->vocabularies.at("notes").at("x"), (std::set<std::string>{"crossreference", "cross-reference"}));
    EXPECT_EQ(canonical_term(usfm->vocabularies.at("markers"), "li"), "li1");
    EXPECT_EQ(usfm->glossae.at("en").at("?:"), "person");

    auto tei = resolve_dialektos_in(none, "ve-tei");
    ASSERT_TRUE(tei);
    EXPECT_EQ(tei->vocabularies.at("phrases").size(), 34u);
    EXPECT_EQ(tei->vocabularies.at("divisions").size(), 20u);
    EXPECT_EQ(tei->sims.at("=").lemma_vocabulary, "fields");

    auto ref = resolve_dialektos_in(none, "refmira");
    ASSERT_TRUE(ref);
    const Vocabulary& genera = ref->vocabularies.at("genera");
    const Vocabulary& campi = ref->vocabularies.at("campi");
    EXPECT_EQ(genera.size(), 44u);
    EXPECT_EQ(campi.size(), 77u);
    EXPECT_TRUE(genera.at("xdata").empty());
    for (const auto& [term, aliases] : genera) {
        if (term != "xdata") {
            EXPECT_FALSE(aliases.empty()) << term;
        }
    }
    for (auto [text, term] : std::vector<std::pair<std::string, std::string>>{
             {"Article", "commentarius"}, {"artikel", "commentarius"}, {"СТАТЬЯ", "commentarius"}, {"book", "liber"},
             {"Buch", "liber"}, {"phdthesis", "dissertatio"}, {"mastersthesis", "dissertatio"}}) {
        EXPECT_EQ(canonical_term(genera, text), term) << text;
    }
    for (auto [text, term] : std::vector<std::pair<std::string, std::string>>{
             {"author", "auctor"}, {"Autor", "auctor"}, {"year", "annus"}, {"booktitle", "titulus-libri"}}) {
        EXPECT_EQ(canonical_term(campi, text), term) << text;
    }
}

// A fresh folder under the system's temporary directory, removed at the end.
class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vemra-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void write(const std::string& name, const std::string& text, const fs::path& in = {}) {
        std::ofstream(in.empty() ? dir_ / name : in / name, std::ios::binary) << text;
    }
    std::string base() const { return dir_.string(); }
    fs::path dir_;
};

const std::string kLocalKoine = "@@@!vemra\n@=== local\n@~ grammata ~@\n===@\n";

TEST_F(Folder, LocalFilesWinLektosFirst) {
    auto embedded = resolve_dialektos(base(), "koine");
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->sims.size(), 25u);
    write("koine.dia", kLocalKoine);
    auto dia = resolve_dialektos(base(), "koine");
    ASSERT_TRUE(dia) << outcome(dia);
    EXPECT_EQ(dia->sims.size(), 1u);
    write("koine.lektos", "@@@!vemra\n@=== l\n@~ grammata ~@\n===@\n@=== m\n@= grammata =@\n===@\n");
    auto lektos = resolve_dialektos(base(), "koine");
    ASSERT_TRUE(lektos);
    EXPECT_EQ(lektos->sims.size(), 2u);
}

TEST_F(Folder, ErrorsAreLocatedInTheirFile) {
    write("x.dia", "@@@!vemra\nbad\n");
    EXPECT_EQ(outcome(resolve_dialektos(base(), "x")), "x.dia:2:1: invalid dialektos definition: unexpected line: `bad`");
    write("y.dia", "@@@!vemra\n@@::x\n");
    EXPECT_EQ(outcome(resolve_dialektos(base(), "y")), "y.dia:2:1: invalid dialektos definition: unexpected line: `bad`");
    write("z.dia", "\xEF\xBB\xBF@@@!vemra\n");
    EXPECT_EQ(outcome(resolve_dialektos(base(), "z")), "z.dia:1:1: missing dialektos declaration on the first content line");
    write("w.dia", "@@@!vemra\n@@/ caf\xE9\n");
    EXPECT_EQ(outcome(resolve_dialektos(base(), "w")), "input is not valid UTF-8");
    EXPECT_EQ(outcome(resolve_dialektos(base(), "nowhere")), "cannot resolve dialektos `nowhere`: no local .lektos/.dia file");
}

TEST_F(Folder, CyclesThroughFiles) {
    write("a.dia", "@@@!vemra\n@@::b\n");
    write("b.dia", "@@@!vemra\n@@::a\n");
    EXPECT_EQ(outcome(resolve_dialektos(base(), "a")),
              "a.dia:2:1: transclusion cycle through dialektos inheritance cycle through `a`");
}

TEST_F(Folder, UnreadableEntryIsAMissingResource) {
    fs::create_directories(dir_ / "koine.dia");  // a folder, not a regular file: passed over
    EXPECT_TRUE(resolve_dialektos(base(), "koine"));
    fs::remove(dir_ / "koine.dia");
    write("koine.dia", kLocalKoine);
    fs::permissions(dir_ / "koine.dia", fs::perms::none);
    if (::geteuid() != 0) {
        auto r = resolve_dialektos(base(), "koine");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind.code, VemraErrorCode::MissingResource);
        EXPECT_TRUE(std::get<std::string>(r.error().kind.payload).starts_with((dir_ / "koine.dia").string() + ": "));
    }
}

TEST_F(Folder, GlossaFiles) {
    write("koine.de.glossa", "@@@!vemra-glossa\n@=koine=>de\n@/ betonung\n");
    write("koine..glossa", "garbage");
    write("koine.a.b.glossa", "garbage");
    write("koinex.fr.glossa", "garbage");
    auto d = resolve_dialektos(base(), "koine");
    ASSERT_TRUE(d) << outcome(d);
    ASSERT_EQ(d->glossae.size(), 1u);
    EXPECT_EQ(d->glossae.at("de").at("/"), "betonung");
    EXPECT_EQ(find_sim_by_name(*d, "betonung").sim->symbol, "/");
    // A local pack replaces the embedded pack of its language.
    write("ve-aphanes.en.glossa", "@@@!vemra-glossa\n@=ve-aphanes=>en\n@?: human\n");
    auto aphanes = resolve_dialektos(base(), "ve-aphanes");
    ASSERT_TRUE(aphanes);
    EXPECT_EQ(aphanes->glossae.at("en").size(), 1u);
    EXPECT_EQ(aphanes->glossae.at("ru").size(), 7u);
    write("koine.fr.glossa", "@@@!vemra-glossa\n@=koine=>de\n");
    EXPECT_EQ(outcome(resolve_dialektos(base(), "koine")),
              "invalid dialektos definition: glossa: pair `@=koine=>de` does not match `koine.fr`");
}

TEST_F(Folder, DefinitionFilesAreNormalisedToNfc) {
    // "é" written as e and a combining acute: the vocabulary holds the composed form.
    write("n.dia", "@@@!vemra\n@==% v\ncaf\x65\xCC\x81:\n%==@\n");
    auto d = resolve_dialektos(base(), "n");
    ASSERT_TRUE(d) << outcome(d);
    EXPECT_TRUE(d->vocabularies.at("v").contains("caf\xC3\xA9"));
}

TEST_F(Folder, NamesThatAreNoDialektosNamesReadNoFile) {
    // A definition beside the base folder, reachable by a relative name.
    fs::path outside = dir_ / "outside";
    fs::create_directories(outside / "inner");
    write("secret.dia", "@@@!vemra\nsecret line\n", outside);
    std::string inner = (outside / "inner").string();
    for (const std::string& name : std::vector<std::string>{"../secret", (outside / "secret").string(), "inner/../../secret"}) {
        EXPECT_EQ(outcome(resolve_dialektos(inner, name)),
                  "cannot resolve dialektos `" + name + "`: no local .lektos/.dia file");
    }
    write("child.dia", "@@@!vemra\n@@::../secret\n", outside / "inner");
    EXPECT_EQ(outcome(resolve_dialektos(inner, "child")),
              "child.dia:2:1: cannot resolve dialektos `../secret`: no local .lektos/.dia file");
}

TEST_F(Folder, DefinitionTextsResolveParentsBesideTheirFile) {
    std::string self = (dir_ / "ve-prosa.dia").string();
    EXPECT_EQ(outcome(parse_vemra_definition_text("@@@!vemra\n@@::ve-prosa\n", self)),
              self + ":2:1: transclusion cycle through dialektos inheritance cycle through `ve-prosa`");
    write("koine.dia", kLocalKoine);
    auto local = parse_vemra_definition_text("\xEF\xBB\xBF#!x\n@@@!vemra\n@@::koine\n", (dir_ / "mine.dia").string());
    ASSERT_TRUE(local) << outcome(local);
    EXPECT_EQ(local->name, "mine");
    EXPECT_EQ(local->sims.size(), 1u);
    auto memory = parse_vemra_definition_text("@@@!vemra\n@@::koine\n", "<memory>.vmd");
    ASSERT_TRUE(memory) << outcome(memory);
    EXPECT_EQ(memory->name, "<memory>");
    EXPECT_EQ(memory->sims.size(), 25u);  // no koine file in the working folder: the embedded one
}

TEST(Memory, ImportersResolveUsfmThroughAnEmptySource) {
    auto d = resolve_dialektos_in(MemorySource{}, "ve-usfm");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->imports.at(0).dialektos, "ve-aphanes");
    EXPECT_EQ(d->glossae.at("ru").at("?-"), "дата");
    MemorySource local{{{"ve-usfm.dia", "@@@!vemra\n"}}};
    EXPECT_TRUE(resolve_dialektos_in(local, "ve-usfm")->sims.empty());
    EXPECT_EQ(local.list_names(), (std::vector<std::string>{"ve-usfm.dia"}));
}

TEST(DefinitionText, TellsDefinitionsFromDocuments) {
    EXPECT_TRUE(is_definition_text("@@@!vemra\n"));
    EXPECT_TRUE(is_definition_text("#!x\n@@@!vemra@1\n"));
    EXPECT_TRUE(is_definition_text("\\\\\\!vemra"));
    EXPECT_FALSE(is_definition_text("@@@!koine\n"));
    EXPECT_FALSE(is_definition_text("@@@!@vemra\n"));
    EXPECT_FALSE(is_definition_text("@@@!vemra-glossa\n"));
    EXPECT_FALSE(is_definition_text("#!x\n"));
    EXPECT_FALSE(is_definition_text(""));
}

}  // namespace
}  // namespace tolvo::vemra::library_test
