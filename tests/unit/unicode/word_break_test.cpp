// Word boundaries by the default rules, checked against the conformance file of
// the Unicode version ICU's properties follow, and on the cases prose meets.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "unicode/utf8_text.h"
#include "unicode/word_break.h"

namespace tolvo {
namespace {

constexpr const char* kConformanceFile = "/usr/share/unicode/auxiliary/WordBreakTest.txt";

TEST(WordBreak, FollowsTheConformanceFile) {
    std::ifstream in(kConformanceFile);
    ASSERT_TRUE(in) << kConformanceFile << " is missing: install unicode-data";
    std::string line;
    std::size_t cases = 0;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::size_t hash = line.find('#');
        const std::string body = line.substr(0, hash);
        if (body.find_first_not_of(" \t") == std::string::npos) continue;
        std::istringstream words(body);
        std::string word;
        std::string text;
        std::vector<std::size_t> expected;
        while (words >> word) {
            if (word == "\xC3\xB7") {  // ÷
                expected.push_back(text.size());
            } else if (word != "\xC3\x97") {  // ×
                append_utf8(text, static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
            }
        }
        EXPECT_EQ(word_boundaries(text), expected) << "line " << number << ": " << line.substr(hash);
        ++cases;
    }
    EXPECT_GT(cases, 1000u);
}

struct SegmentCase {
    const char* text;
    std::vector<std::string> segments;
};

class WordSegments : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(WordSegments, SplitAsTheRulesSay) {
    const SegmentCase& c = GetParam();
    const std::vector<std::size_t> b = word_boundaries(c.text);
    std::vector<std::string> got;
    const std::string text = c.text;
    for (std::size_t i = 1; i < b.size(); ++i) got.push_back(text.substr(b[i - 1], b[i] - b[i - 1]));
    EXPECT_EQ(got, c.segments);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WordSegments,
    ::testing::Values(
        SegmentCase{"3.14 42nd", {"3.14", " ", "42nd"}},
        SegmentCase{"Dann 3,5 Tage", {"Dann", " ", "3,5", " ", "Tage"}},
        SegmentCase{"don't stop.", {"don't", " ", "stop", "."}},
        SegmentCase{"a\xE2\x80\x94" "b", {"a", "\xE2\x80\x94", "b"}},
        // No dictionary: Thai and Han split into characters, as the default rules do.
        SegmentCase{"\xE0\xB8\xA0\xE0\xB8\xB2", {"\xE0\xB8\xA0", "\xE0\xB8\xB2"}},
        SegmentCase{"\xE4\xB8\xAD\xE6\x96\x87", {"\xE4\xB8\xAD", "\xE6\x96\x87"}},
        SegmentCase{"a  \r\nb", {"a", "  ", "\r\n", "b"}},
        SegmentCase{"", {}}));

TEST(WordBreak, WalksInStepsUpToTheEnd) {
    WordBreakWalk walk("ab cd");
    EXPECT_EQ(walk.next(), 2u);
    EXPECT_EQ(walk.next(), 3u);
    EXPECT_EQ(walk.next(), 5u);
    EXPECT_EQ(walk.next(), WordBreakWalk::npos);
    EXPECT_EQ(walk.next(), WordBreakWalk::npos);
    // Ill-formed bytes are characters of their own and never stop the walk.
    EXPECT_EQ(word_boundaries("a\xFF" "b"), (std::vector<std::size_t>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace tolvo
