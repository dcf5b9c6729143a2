// Every translation is the writer's text of the tree the translator built,
// and that text reads back as the same tree: over the translators' fuzz
// corpus and every source of the translation case tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/syntax/parse/parser.h"
#include "core/syntax/unparse.h"
#include "formats/json/reply.h"
#include "translate/translate.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;

const fs::path kRepo = fs::path(TOLVO_FIXTURES).parent_path().parent_path();

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Source {
    std::string lang;
    std::string text;
    std::string from;
};

// Each "source" member anywhere in a case table.
void collect_sources(const json::JsonValue& value, const std::string& lang, const std::string& from,
                     std::vector<Source>& out) {
    for (const json::JsonValue& item : value.items) collect_sources(item, lang, from, out);
    for (const auto& [name, member] : value.members) {
        if (name == "source" && member.kind == json::JsonValue::Kind::String)
            out.push_back({lang, member.text, from});
        else
            collect_sources(member, lang, from, out);
    }
}

std::vector<Source> all_sources() {
    std::vector<Source> out;
    static constexpr std::string_view languages[] = {"jq", "xpath", "sql"};
    // The fuzz target picks the language by the first byte, as here.
    for (const auto& entry : fs::directory_iterator(kRepo / "fuzz" / "corpus" / "translate")) {
        const std::string data = file_text(entry.path());
        if (data.empty()) continue;
        out.push_back({std::string(languages[static_cast<unsigned char>(data[0]) % 3]), data.substr(1),
                       entry.path().filename().string()});
    }
    for (const auto& entry : fs::directory_iterator(kRepo / "tests" / "cases")) {
        const std::string name = entry.path().filename().string();
        for (std::string_view lang : languages) {
            if (!name.starts_with("translate_" + std::string(lang))) continue;
            // XPath's NaN answers are no JSON numbers; the sources are all this reads.
            std::string text = file_text(entry.path());
            for (std::size_t at = text.find("[NaN]"); at != std::string::npos; at = text.find("[NaN]", at))
                text.replace(at, 5, "[0]");
            auto table = json::read_reply(text);
            EXPECT_TRUE(table.has_value()) << name;
            if (table) collect_sources(*table, std::string(lang), name, out);
        }
    }
    return out;
}

TEST(Translations, AreTheWritersTextOfATreeThatReadsBackAsItself) {
    const std::vector<Source> sources = all_sources();
    ASSERT_GT(sources.size(), 100u);
    for (const Source& source : sources) {
        auto translated = translate_query(source.text, source.lang);
        if (!translated) continue;  // refused: nothing was written
        auto tree = parse_query_text(translated->text);
        ASSERT_TRUE(tree.has_value()) << source.from << ": " << source.text << " -> " << translated->text;
        const std::string written = unparse_query(*tree);
        EXPECT_EQ(written, translated->text) << source.from << ": " << source.text;
        // Each translator hands on the tree it built, which the text reads back as.
        ASSERT_TRUE(translated->tree) << source.from << ": " << source.text;
        EXPECT_TRUE(*tree == *translated->tree) << source.from << ": " << source.text << " -> " << written
                                                << " was written from " << unparse_query(*translated->tree);
        auto again = parse_query_text(written);
        ASSERT_TRUE(again.has_value()) << source.from << ": " << source.text << " -> " << written;
        EXPECT_TRUE(*again == *tree) << source.from << ": " << source.text << " -> " << written
                                     << " reads as " << unparse_query(*again);
    }
}

// A grouping parenthesis around a negation, written by the writer, keeps
// its "(" apart from the "(!" that would read as the node-id anchor.
class GroupedNegation : public ::testing::TestWithParam<const char*> {};

TEST_P(GroupedNegation, ReadsBackAsTheSameTree) {
    auto tree = parse_query_text(GetParam());
    ASSERT_TRUE(tree.has_value()) << GetParam() << ": " << tree.error().display();
    const std::string written = unparse_query(*tree);
    EXPECT_EQ(written.find("((!"), std::string::npos) << written;
    auto again = parse_query_text(written);
    ASSERT_TRUE(again.has_value()) << GetParam() << " written as " << written << ": " << again.error().display();
    EXPECT_TRUE(*again == *tree) << GetParam() << " written as " << written;
}

INSTANTIATE_TEST_SUITE_P(Cases, GroupedNegation,
                         ::testing::Values("/a[( (!::x))]", "/a[( (!::x) || ::y) && ::z]",
                                           "/a[( (!::x) ? 1 : 2) = 1]", "/a[( (!::x) ?? 1) = 1]",
                                           "/a[( (!::x) | upper) = 1]", "/a[::x = 1..( (!::y))]",
                                           "/a[!( (!::x))]", "/a[( ((::x)))]",
                                           // A pattern after the value match's scope leaves the scope a path.
                                           "/a | (::k=>(/b/*::id)[::x == (/^y/)] | %(c = ::x))"));

}  // namespace
}  // namespace tolvo
