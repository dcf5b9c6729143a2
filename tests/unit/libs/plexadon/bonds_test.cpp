// Sentence bonds: bond files with their directives and messages, the built-in
// CLDR lists, and sentence splitting with literal and pattern bonds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "libs/plexadon/bond_file.h"

namespace tolvo::plexadon {
namespace {

namespace fs = std::filesystem;

std::expected<BondSet, ParseError> parse(std::string_view text) {
    IncludeContext context;
    return parse_bond_file(text, context);
}

BondSet parsed(std::string_view text) {
    auto set = parse(text);
    if (!set) ADD_FAILURE() << set.error().shown();
    return set ? std::move(*set) : BondSet{};
}

std::vector<std::string> sentences(const BondSet& set, std::string_view text) {
    std::vector<std::string> out;
    for (const auto& [start, s] : set.split_sentences(text)) {
        EXPECT_EQ(text.substr(start, s.size()), s);
        out.emplace_back(s);
    }
    return out;
}

using Lines = std::vector<std::string>;

struct SplitCase {
    const char* bonds;
    const char* text;
    Lines expected;
};

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, KeepsTheBondedBreaks) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(sentences(parsed(c.bonds), c.text), c.expected) << c.bonds;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Split,
    ::testing::Values(
        SplitCase{"#!cldr en", "Mr. Smith left. He came back.", {"Mr. Smith left. ", "He came back."}},
        // Literals compare byte for byte: the list holds "Mr." and "MR." only.
        SplitCase{"#!cldr en", "mr. Smith left.", {"mr. ", "Smith left."}},
        SplitCase{"#!cldr de 48.2", "Es war Dez. Dann kam er. Er ging.", {"Es war Dez. Dann kam er. ", "Er ging."}},
        // A word that merely ends in a bond does not bond.
        SplitCase{"Dr.", "ADr. Who came.", {"ADr. ", "Who came."}},
        SplitCase{"Dr.", "(Dr. Who came.", {"(Dr. Who came."}},
        // The break lies after the blank: a pattern ending at the period reaches nothing.
        SplitCase{"/Dr\\./", "Dr. Who came.", {"Dr. ", "Who came."}},
        SplitCase{"/Dr\\. /", "Dr. Who came.", {"Dr. Who came."}},
        SplitCase{"/dr\\. /i", "DR. Who came.", {"DR. Who came."}},
        // A literal keeps a "#" that has fewer than two blanks before it.
        SplitCase{"No. #x", "No. Two.", {"No. ", "Two."}},
        SplitCase{"No.  # a comment", "No. Two.", {"No. Two."}},
        SplitCase{"", "", {}},
        SplitCase{"", "no break at all", {"no break at all"}}));

TEST(Bonds, BondedOnlyAtRealBreaks) {
    const BondSet set = parsed("Mr.\n/x/\n");
    const std::string text = "Mr. \xC3\xA4x";
    EXPECT_TRUE(set.is_bonded(text, 4));
    EXPECT_FALSE(set.is_bonded(text, 0));
    EXPECT_FALSE(set.is_bonded(text, text.size()));
    EXPECT_FALSE(set.is_bonded(text, 5));  // inside ä
}

TEST(Bonds, PatternsSeeOnlyTheirWindow) {
    // The whole 200-letter run would match, but the window holds only 96 bytes on each side.
    const BondSet set = parsed("/^a{150}\\. /");
    const std::string text = std::string(150, 'a') + ". Next.";
    EXPECT_FALSE(set.is_bonded(text, 152));
    const BondSet near = parsed("/a{20}\\. /");
    EXPECT_TRUE(near.is_bonded(text, 152));
}

TEST(Bonds, PatternLinesReadAsTheFormatSays) {
    const BondSet set = parsed("/a\\/b/\n/c\\.d/ii  # twice i\n/e/ # comment\n");
    ASSERT_EQ(set.patterns().size(), 3u);
    EXPECT_EQ(set.patterns()[0].pattern, "a/b");
    EXPECT_EQ(set.patterns()[0].source, "/a/b/");
    EXPECT_EQ(set.patterns()[1].pattern, "c\\.d");
    EXPECT_TRUE(set.patterns()[1].caseless);
    EXPECT_EQ(set.patterns()[1].source, "/c\\.d/ii");
    EXPECT_TRUE(set.has_pattern_set());
    EXPECT_FALSE(parsed("x.").has_pattern_set());
}

struct ErrorCase {
    const char* text;
    std::size_t line;
    const char* message;  // the start of the message
};

class ParseErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrors, NameTheLineAndTheFault) {
    const ErrorCase& c = GetParam();
    auto set = parse(c.text);
    ASSERT_FALSE(set) << c.text;
    EXPECT_EQ(set.error().line, c.line);
    EXPECT_TRUE(set.error().message.starts_with(c.message)) << set.error().message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseErrors,
    ::testing::Values(
        ErrorCase{"a.\n\n/abc", 3, "unclosed /regex/"},
        ErrorCase{"/abc\\", 1, "unclosed /regex/"},
        ErrorCase{"/abc/g", 1, "after the /regex/ only the flag `i` or a # comment may follow, not g"},
        ErrorCase{"/a(/", 1, "bad regex: missing closing parenthesis at offset 2"},
        ErrorCase{"#!cldr", 1, "unknown directive #!cldr (have: #!cldr TAG [VERSION], #!include PATH)"},
        ErrorCase{"#!include", 1, "unknown directive #!include (have:"},
        ErrorCase{"#!load x", 1, "unknown directive #!load x (have:"},
        ErrorCase{"#!cldr en 48.2 x", 1, "#!cldr takes a language tag and an optional release: #!cldr en 48.2"},
        ErrorCase{"#!cldr EN", 1, "no CLDR list for EN (CLDR 48.2 has: de, en, es, fr, it, pt, ru)"},
        ErrorCase{"x\n#!include other.nodix", 2,
                  "#!include needs a file to resolve against; load the .nodix from a path"}));

TEST(Bonds, ParseErrorsShowTheirLine) {
    EXPECT_EQ((ParseError{3, "unclosed /regex/"}).shown(), "line 3: unclosed /regex/");
}

TEST(CldrLists, BuiltInCountsAreTheStandardsOwn) {
    const std::vector<std::pair<const char*, std::size_t>> counts = {
        {"de", 241}, {"en", 151}, {"es", 164}, {"fr", 82}, {"it", 45}, {"pt", 172}, {"ru", 18}};
    for (const auto& [tag, count] : counts) {
        auto set = cldr_bonds(tag, std::nullopt);
        ASSERT_TRUE(set) << tag << ": " << set.error();
        EXPECT_EQ(set->literals().size(), count) << tag;
        EXPECT_TRUE(set->patterns().empty());
    }
    auto en = cldr_bonds("en", "48.2");
    ASSERT_TRUE(en);
    EXPECT_NE(std::find(en->literals().begin(), en->literals().end(), "Mr."), en->literals().end());
}

// Sets an environment variable for one test, and puts it back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A fresh folder for files of one test.
class Folder {
public:
    Folder() {
        path_ = fs::temp_directory_path() / ("plexadon-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
        path_ = fs::canonical(path_);
    }
    ~Folder() { fs::remove_all(path_); }
    fs::path write(const std::string& name, const std::string& text) const {
        const fs::path p = path_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(CldrLists, OtherReleasesComeFromTheCache) {
    Folder folder;
    folder.write("plexadon/cldr/47/xx.nodix", "Abk.\n");
    folder.write("plexadon/cldr/46/bad.nodix", "/(/\n");
    ScopedEnv xdg("XDG_CACHE_HOME", folder.path().c_str());
    auto got = cldr_bonds("xx", "47");
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->literals(), std::vector<std::string>{"Abk."});

    auto missing = cldr_bonds("en", "45");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "CLDR 45 is not the release this plexadon ships (48.2) and is not in the cache (" +
                                   (folder.path() / "plexadon/cldr/45/en.nodix").string() +
                                   "); run `nodix cldr get 45`");
    auto bad = cldr_bonds("bad", "46");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with((folder.path() / "plexadon/cldr/46/bad.nodix").string() + ": line 1: bad regex: "))
        << bad.error();
}

TEST(CldrLists, TagsAndReleasesNameOnlyCacheFiles) {
    Folder folder;
    folder.write("secret.nodix", "Leak.\n");
    ScopedEnv xdg("XDG_CACHE_HOME", (folder.path() / "c").c_str());
    for (const auto& [tag, release] : std::vector<std::pair<const char*, const char*>>{
             {"../../../secret", "47"}, {"en", "../../.."}, {"e", "47"}, {"en-", "47"}, {"en", "4..7"}}) {
        auto got = cldr_bonds(tag, release);
        ASSERT_FALSE(got) << tag << " " << release;
        EXPECT_EQ(got.error(), std::string("no CLDR list for ") + tag);
    }
}

TEST(CldrLists, CacheDirectoryFollowsTheEnvironment) {
    {
        ScopedEnv xdg("XDG_CACHE_HOME", "/x/cache");
        EXPECT_EQ(bond_cache_dir(), fs::path("/x/cache/plexadon/cldr"));
    }
    {
        ScopedEnv xdg("XDG_CACHE_HOME", "");
        EXPECT_EQ(bond_cache_dir(), fs::path("plexadon/cldr"));
    }
    {
        ScopedEnv xdg("XDG_CACHE_HOME", nullptr);
        ScopedEnv home("HOME", "/home/u");
        EXPECT_EQ(bond_cache_dir(), fs::path("/home/u/.cache/plexadon/cldr"));
    }
    {
        ScopedEnv xdg("XDG_CACHE_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(bond_cache_dir(), std::nullopt);
        auto got = parse("x\n\n#!cldr en 47");
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().shown(), "line 3: no cache directory (set HOME or XDG_CACHE_HOME)");
    }
}

TEST(BondFiles, IncludesMergeAndNest) {
    Folder folder;
    folder.write("sub/inner.nodix", "Abk.\nMr.\n/z\\. /\n");
    const fs::path outer = folder.write("outer.nodix", "Mr.\n#!include sub/inner.nodix\n/z\\. /\n");
    auto set = load_bond_file(outer.string());
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(set->literals(), (std::vector<std::string>{"Mr.", "Abk."}));
    // A line of the file itself adds without looking for duplicates.
    ASSERT_EQ(set->patterns().size(), 2u);

    folder.write("sub/broken.nodix", "ok.\n/(/\n");
    const fs::path wraps = folder.write("wraps.nodix", "x.\n#!include sub/broken.nodix\n");
    auto failed = load_bond_file(wraps.string());
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("line 2: #!include sub/broken.nodix: line 2: bad regex: ")) << failed.error();
}

TEST(BondFiles, CyclesAreRefused) {
    Folder folder;
    const fs::path self = folder.write("self.nodix", "#!include self.nodix\n");
    auto got = load_bond_file(self.string());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "line 1: #!include self.nodix: include cycle through " + self.string());

    const fs::path a = folder.write("a.nodix", "x.\n#!include b.nodix\n");
    const fs::path b = folder.write("b.nodix", "#!include a.nodix\n");
    auto pair = load_bond_file(a.string());
    ASSERT_FALSE(pair);
    EXPECT_EQ(pair.error(), "line 2: #!include b.nodix: line 1: #!include a.nodix: include cycle through " + a.string());
}

TEST(BondFiles, IncludesStayInTheFolderOfTheBondFile) {
    Folder folder;
    folder.write("outside.nodix", "Secret.\n");
    const fs::path inner = folder.write("inner/main.nodix", "#!include ../outside.nodix\n");
    auto up = load_bond_file(inner.string());
    ASSERT_FALSE(up);
    EXPECT_EQ(up.error(), "line 1: #!include ../outside.nodix: outside the folder of the bond file");
    const fs::path absolute =
        folder.write("inner/abs.nodix", "#!include " + (folder.path() / "outside.nodix").string() + "\n");
    auto abs = load_bond_file(absolute.string());
    ASSERT_FALSE(abs);
    EXPECT_TRUE(abs.error().ends_with(": outside the folder of the bond file")) << abs.error();
    // Going up and back down inside the folder is fine.
    folder.write("inner/sub/ok.nodix", "Ok.\n");
    const fs::path round = folder.write("inner/round.nodix", "#!include sub/../sub/ok.nodix\n");
    EXPECT_TRUE(load_bond_file(round.string()));
}

TEST(BondFiles, ReadFailuresSayWhy) {
    Folder folder;
    auto missing = load_bond_file((folder.path() / "gone.nodix").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    const fs::path latin = folder.write("latin.nodix", "Stra\xDF" "e.\n");
    auto bad = load_bond_file(latin.string());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "stream did not contain valid UTF-8");
    const fs::path inc = folder.write("inc.nodix", "#!include nothere.nodix\n");
    auto inner = load_bond_file(inc.string());
    ASSERT_FALSE(inner);
    EXPECT_EQ(inner.error(), "line 1: #!include nothere.nodix: No such file or directory (os error 2)");
}

TEST(BondSets, MergeAddsWhatIsNew) {
    BondSet a = parsed("Mr.\n/x/\n");
    const BondSet b = parsed("Dr.\nMr.\n/x/\n/y\\. /i\n");
    a.merge(b);
    EXPECT_EQ(a.literals(), (std::vector<std::string>{"Mr.", "Dr."}));
    ASSERT_EQ(a.patterns().size(), 2u);
    EXPECT_EQ(a.patterns()[1].source, "/y\\. /i");
    EXPECT_TRUE(a.is_bonded("Y. Z", 3));
}

}  // namespace
}  // namespace tolvo::plexadon
