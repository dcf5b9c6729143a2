#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/readers/pdf/cmap/cmap.h"

namespace tolvo::pdftext {
namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

struct Mapping {
    std::string code;
    std::string text;
};

struct CMapCase {
    const char* what;
    std::string cmap;
    std::vector<Mapping> expected;  // every entry the table must hold, and no other
    std::size_t width;
};

class CMapCases : public testing::TestWithParam<CMapCase> {};

TEST_P(CMapCases, ReadsTheTable) {
    const CMapCase& c = GetParam();
    const CMapTable table = parse_to_unicode_cmap(c.cmap);
    EXPECT_EQ(table.width, c.width);
    EXPECT_EQ(table.codes.size(), c.expected.size());
    for (const Mapping& m : c.expected) {
        const auto found = table.codes.find(m.code);
        ASSERT_NE(found, table.codes.end()) << "code of " << m.text;
        EXPECT_EQ(found->second, m.text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ToUnicode, CMapCases,
    testing::Values(
        CMapCase{"a two-byte range", "beginbfrange\n<0000> <0002> <0041>\nendbfrange",
                 {{bytes({0, 0}), "A"}, {bytes({0, 1}), "B"}, {bytes({0, 2}), "C"}}, 2},
        CMapCase{"a four-byte destination steps its last byte",
                 "beginbfrange\n<10> <12> <D835DC00>\nendbfrange",
                 {{"\x10", "\xF0\x9D\x90\x80"}, {"\x11", "\xF0\x9D\x90\x81"}, {"\x12", "\xF0\x9D\x90\x82"}}, 1},
        CMapCase{"the last byte wraps without a carry", "beginbfrange\n<01> <02> <00410FFF>\nendbfrange",
                 {{"\x01", "A\xE0\xBF\xBF"}, {"\x02", "A\xE0\xBC\x80"}}, 1},
        CMapCase{"an array range gives each code its own text, as far as the array goes",
                 "beginbfrange\n<00> <03> [<0041> <00660069> <0042>]\n<10> <11> [<0043> <0044> <0045>]\nendbfrange",
                 {{std::string(1, '\0'), "A"}, {"\x01", "fi"}, {"\x02", "B"}, {"\x10", "C"}, {"\x11", "D"}}, 1},
        CMapCase{"three-byte, uneven and reversed bounds add nothing",
                 "beginbfrange\n<000000> <000001> <0041>\n<00> <0001> <0041>\n<05> <03> <0041>\nendbfrange", {}, 1},
        CMapCase{"later mappings replace earlier ones, in the order written",
                 "beginbfrange\n<20> <20> <0061>\nendbfrange\nbeginbfchar\n<20> <0062>\r\n<20> <0063>\nendbfchar",
                 {{" ", "c"}}, 1},
        CMapCase{"mappings need not stand one to a line",
                 "2 beginbfchar <01> <0041> <02>\n<0042> endbfchar 1 beginbfrange <03> <04> <0043> endbfrange",
                 {{"\x01", "A"}, {"\x02", "B"}, {"\x03", "C"}, {"\x04", "D"}}, 1},
        CMapCase{"a bare carriage return parts tokens", "beginbfchar\r<01> <0041>\r<02> <0042>\rendbfchar",
                 {{"\x01", "A"}, {"\x02", "B"}}, 1},
        CMapCase{"hex strings skip white space and pad an odd digit; a bad character spoils the pair",
                 "beginbfchar\n<4 1> <00 41>\n<5> <0042>\n<+F> <0043>\n<07> <zz41>\nendbfchar",
                 {{"A", "A"}, {"P", "B"}}, 1},
        CMapCase{"comments, strings and names around the sections are skipped",
                 "%beginbfchar <09> <0041>\n/CMapName /X-beginbfchar def (endbfchar <0A> <0042> beginbfchar)\n"
                 "beginbfchar <0B> <0043> endbfchar",
                 {{"\x0B", "C"}}, 1},
        CMapCase{"an unpaired surrogate and an odd byte", "beginbfchar\n<01> <D80000>\n<02> <DC000041>\nendbfchar",
                 {{"\x01", "\xEF\xBF\xBD"}, {"\x02", "\xEF\xBF\xBD" "A"}}, 1},
        CMapCase{"no end marker keeps the section", "beginbfchar\n<0001> <0041>", {{bytes({0, 1}), "A"}}, 2}));

TEST(CMapLimit, ATableStopsTakingCodesAtItsCap) {
    std::string cmap = "beginbfrange\n";
    for (int k = 0; k < 10000; ++k) cmap += "<0000> <FFFF> <0041>\n";
    cmap += "endbfrange\nbeginbfrange\n<00> <00> <0042>\nendbfrange";
    const CMapTable table = parse_to_unicode_cmap(cmap);
    EXPECT_EQ(table.codes.size(), kCMapEntryLimit);
    // A later line adds nothing, even a code of another width.
    EXPECT_FALSE(table.codes.contains(std::string(1, '\0')));
    // 0x0041 + 0xFFFF wraps to 0x0040.
    EXPECT_EQ(table.codes.at(bytes({0xFF, 0xFF})), "@");
}

}  // namespace
}  // namespace tolvo::pdftext
