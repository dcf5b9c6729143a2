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
        CMapCase{"array ranges, three-byte and uneven bounds add nothing",
                 "beginbfrange\n<00> <01> [<0041> <0042>]\n<000000> <000001> <0041>\n<00> <0001> <0041>\n"
                 "<05> <03> <0041>\nendbfrange",
                 {}, 1},
        CMapCase{"bfchar replaces, then bfrange replaces",
                 "beginbfrange\n<20> <20> <0061>\nendbfrange\nbeginbfchar\n<20> <0062>\r\n<20> <0063>\nendbfchar",
                 {{" ", "a"}}, 1},
        CMapCase{"bfchar lines need exactly two groups", "beginbfchar\n<01> <0041> <02> <0042>\n<03>\n<04> <00>\nendbfchar",
                 {{"\x04", ""}}, 1},
        CMapCase{"a bare carriage return does not end a line",
                 "beginbfchar\r<01> <0041>\r<02> <0042>\rendbfchar", {}, 1},
        CMapCase{"a plus sign reads as a sign, a bad pair is dropped", "beginbfchar\n<+F> <zz0041>\nendbfchar",
                 {{"\x0F", "A"}}, 1},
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
