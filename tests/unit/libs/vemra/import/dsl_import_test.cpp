// Whole dictionaries as case tables: byte decoding, header lines, the split
// into cards, comments, homograph numbers, references, the companion's
// abbreviations and the importer's errors.
#include "libs/vemra/import/dsl_cases.h"

#include "unicode/utf8_text.h"

namespace tolvo::vemra::test {
namespace {

// The text as UTF-16 code units, with its byte-order mark unless `mark` is false.
std::string utf16(std::string_view text, bool little_endian, bool mark = true) {
    std::string out = !mark ? "" : little_endian ? "\xFF\xFE" : "\xFE\xFF";
    auto unit = [&](std::uint32_t u) {
        const char high = static_cast<char>(u >> 8);
        const char low = static_cast<char>(u & 0xFF);
        out += little_endian ? low : high;
        out += little_endian ? high : low;
    };
    for (char32_t c : code_points(text)) {
        if (c < 0x10000) {
            unit(c);
        } else {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

class Dictionary : public ::testing::TestWithParam<DslCase> {};

TEST_P(Dictionary, ImportsTheText) { EXPECT_EQ(dsl_imported(GetParam().input), shown_as("dexmira", GetParam().expected)); }

INSTANTIATE_TEST_SUITE_P(
    Decoding, Dictionary,
    ::testing::Values(
        DslCase{utf16("cat\r\n\tкошка 😀\r\n", true), R"([! <"cat"> [:(1) P("кошка 😀")]])"},
        DslCase{utf16("cat\r\n\tкошка\r\n", false), R"([! <"cat"> [:(1) P("кошка")]])"},
        // Without a mark the NULs of the ASCII characters give the byte order.
        DslCase{utf16("#NAME \"d\"\r\n\r\ncat\r\n\tкошка\r\n", true, false),
                R"(P({= "d"}) [! <"cat"> [:(1) P("кошка")]])"},
        DslCase{utf16("кот\n\tcat\n", false, false), R"([! <"кот"> [:(1) P("cat")]])"},
        DslCase{std::string("\xFF\xFE" "c\0\0\xD8\n\0\t\0x\0y", 13), "[! <\"c\uFFFD\"> [:(1) P(\"x\")]]"},
        DslCase{"\xEF\xBB\xBF" "cat\r\tx\xFF\n", "[! <\"cat\"> [:(1) P(\"x\uFFFD\")]]"},
        DslCase{"#NAME \"d\"\n#INDEX_LANGUAGE \"Russian\"\n#SOURCE_CODE_PAGE \"Cyrillic\"\n\xEA\xEE\xF8\xEA\xE0\n\tcat \x98\n",
                "P({= \"d\"}) P({=/ \"ru\"}) [! <\"кошка\"> [:(1) P(\"cat \uFFFD\")]]"},
        DslCase{"#SOURCE_CODE_PAGE cyrillic\n\xEA\n\tx\n", R"([! <"к"> [:(1) P("x")]])"},
        DslCase{"#NAME \"d\"\n#SOURCE_CODE_PAGE \"Latin\"\n#SOURCE_CODE_PAGE \"Cyrillic\"\n\xEA\n\tx\n",
                "P({= \"d\"}) [! <\"\u00EA\"> [:(1) P(\"x\")]]"},
        DslCase{"\n\n\n\n\n\n\n\n#SOURCE_CODE_PAGE \"Cyrillic\"\n\xEA\n\tx\n", "[! <\"\u00EA\"> [:(1) P(\"x\")]]"},
        DslCase{"\x1F\x8B\x08\x00", "error: missing or unreadable resource: dsl import: a .dsl.dz needs the `bundle` feature (gzip)"}));

INSTANTIATE_TEST_SUITE_P(
    Header, Dictionary,
    ::testing::Values(
        DslCase{"#NAME \"Test Dictionary\"\n", R"(P({= "Test Dictionary"}))"},
        DslCase{"#NAME\n", R"(P({= ""}))"},
        DslCase{"#NAME \"[b]x[/b]\"\n#NAME \"second\"\n", R"(P({= "second"}))"},
        DslCase{"#name \"x\"\n", "error: missing or unreadable resource: dsl import: no cards and no #NAME header"},
        DslCase{"", "error: missing or unreadable resource: dsl import: no cards and no #NAME header"},
        DslCase{"{{x\n#NAME \"n\"\ncat\n", "error: missing or unreadable resource: dsl import: no cards and no #NAME header"},
        DslCase{"#INDEX_LANGUAGE \"English\"\n#CONTENTS_LANGUAGE \"Russian\"\n#NAME \"d\"\n",
                R"(P({= "d"}) P({=/ "en ru"}))"},
        DslCase{"#CONTENTS_LANGUAGE \"Russian\"\n\ncat\n\t[trn]кошка[/trn]\n",
                R"(P({=/ "ru"}) [! <"cat"> [:(1) P({=>%ru "кошка"})]])"},
        DslCase{"cat\n\t[trn]кошка[/trn]\n", R"([! <"cat"> [:(1) P({=>% "кошка"})]])"}));

INSTANTIATE_TEST_SUITE_P(
    Cards, Dictionary,
    ::testing::Values(
        DslCase{"cat\n\tкошка\n\ndog\n\tсобака\n", R"([! <"cat"> [:(1) P("кошка")]] [! <"dog"> [:(1) P("собака")]])"},
        DslCase{"cat\nkitty\n\tкошка\n", R"([! <"cat"> P({=~%spelling "kitty"}) [:(1) P("кошка")]])"},
        DslCase{"cat\n\tкошка\ndog\n", R"([! <"cat"> [:(1) P("кошка")]] [! <"dog">])"},
        DslCase{"\tx\n", ""},
        DslCase{"a{{comment}}b\n\tx\n", R"([! <"ab"> [:(1) P("x")]])"},
        DslCase{"a{{x\n{{y}}\n}}b\n\tz}}\n", R"([! <"ab"> [:(1) P("z}}")]])"},
        DslCase{"cat  \n  \t\n \tx  \n", R"([! <"cat">])"},
        DslCase{"cat\n#X\n\tx\n\n#NAME \"late\"\n\ty\n",
                R"([! <"cat"> P({=~%spelling "#X"}) [:(1) P("x")]] [! <"#NAME "late""> [:(1) P("y")]])"}));

INSTANTIATE_TEST_SUITE_P(
    HomographsAndReferences, Dictionary,
    ::testing::Values(
        DslCase{"bank\n\ta\n\nbank\n\tb\n\nbank\n\tc\n\nbat\n\td\n",
                R"([!(1) <"bank"> [:(1) P("a")]] [!(2) <"bank"> [:(1) P("b")]] [!(3) <"bank"> [:(1) P("c")]] [! <"bat"> [:(1) P("d")]])"},
        DslCase{"bank\n\tsee <<bat>>\n\nbat\n\tx\n", R"([! <"bank"> [:(1) P("see " @>(bat))]] [! <"bat"> [:(1) P("x")]])"},
        DslCase{"bank\n\ta\n\nbank\n\t<<bank>>\n",
                R"([!(1) <"bank"> [:(1) P("a")]] [!(2) <"bank"> [:(1) P(@>(bank-1))]])"},
        DslCase{"{to }go\n\tx\n\ngo\n\t<<go>>\n", R"([! <"to go"> P({=*%sort "go"}) [:(1) P("x")]] [! <"go"> [:(1) P(@>(go))]])"},
        DslCase{"w\n\t<<to go>> <<go>>\n\n{to }go\n\tx\n",
                R"([! <"w"> [:(1) P(@>(to-go) " " @>(to-go))]] [! <"to go"> P({=*%sort "go"}) [:(1) P("x")]])"},
        DslCase{"colour\ncolor\n\tx\n\nw\n\t<<color>>\n",
                R"([! <"colour"> P({=~%spelling "color"}) [:(1) P("x")]] [! <"w"> [:(1) P(@>(colour))]])"}));

TEST(Dictionary, AReferenceMatchesExactlyApartFromComposition) {
    const std::string shown = dsl_imported("bank\n\t<<Bank>> <<bank>>\n");
    EXPECT_EQ(shown, R"(dexmira: [! <"bank"> [:(1) P(@>(Bank) " " @>(bank))]])");
}

TEST(Dictionary, DeepTagsStillCanonicalise) {
    std::string line;
    for (int i = 0; i < 200; ++i) line += "[i]";
    const std::string shown = dsl_imported(dsl_card("w", {"1) " + line + "x", "[m1]1) a", "[m2]a) b"}));
    EXPECT_TRUE(shown.starts_with("dexmira: [! <\"w\">")) << shown;
}

class Companion : public ::testing::TestWithParam<DslCase> {};

TEST_P(Companion, ListsTheAbbreviations) {
    const std::string dictionary = "#CONTENTS_LANGUAGE \"English\"\n#INCLUDE \"abbr.dsl\"\ncat\n\t[p]n.[/p] кошка\n";
    EXPECT_EQ(dsl_imported(dictionary, GetParam().input), shown_as("dexmira", GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Companions, Companion,
    ::testing::Values(
        DslCase{"n.\nnn.\n\tnoun\n",
                R"(P({=/ "en"}) [[[ [::; [:: <"n." ", " "nn."> [; P("noun")]]]] [! <"cat"> P({=& "n."}) P("кошка")])"},
        DslCase{"#NAME \"abbr\"\nv.\n\t[trn]verb[/trn]\n\t[s]x.wav[/s]\n\t~ <<cat>>\n",
                R"(P({=/ "en"}) [[[ [::; [:: <"v."> [; P({=>%en "verb"})] [; P(@>(cat))]]]] [! <"cat"> P({=& "n."}) P("кошка")])"},
        DslCase{"\tno headword\n", R"(P({=/ "en"}) [! <"cat"> P({=& "n."}) P("кошка")])"},
        DslCase{"", R"(P({=/ "en"}) [! <"cat"> P({=& "n."}) P("кошка")])"},
        DslCase{"\x1F\x8B", "error: missing or unreadable resource: dsl import: a .dsl.dz needs the `bundle` feature (gzip)"},
        DslCase{utf16("adj.\n\tadjective\n", true),
                R"(P({=/ "en"}) [[[ [::; [:: <"adj."> [; P("adjective")]]]] [! <"cat"> P({=& "n."}) P("кошка")])"}));

struct HeaderCase {
    std::string input;
    std::string expected;
};

class Header : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(Header, NamesTheCompanion) {
    auto include = dsl_header(GetParam().input);
    EXPECT_EQ(include ? include->value_or("(none)") : "error: " + vemra_error_display(include.error()),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Header,
    ::testing::Values(
        HeaderCase{"#NAME \"d\"\n#INCLUDE \"abbr.dsl\"\n\ncat\n", "abbr.dsl"},
        HeaderCase{"#INCLUDE \"../../etc/passwd\"\n", "../../etc/passwd"},
        HeaderCase{"#INCLUDE\n", ""},
        HeaderCase{"cat\n\tx\n\n#INCLUDE \"late.dsl\"\n", "(none)"},
        HeaderCase{utf16("#INCLUDE \"u.dsl\"\n", false), "u.dsl"},
        HeaderCase{"\x1F\x8B", "error: missing or unreadable resource: dsl import: a .dsl.dz needs the `bundle` feature (gzip)"}));

}  // namespace
}  // namespace tolvo::vemra::test
