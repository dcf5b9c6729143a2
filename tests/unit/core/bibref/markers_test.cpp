// In-text citation markers and the author-year match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bibref/markers.h"

namespace tolvo {
namespace {

std::vector<std::string> keys(std::string_view text) {
  std::vector<std::string> out;
  for (const CitationMarker& m : find_citation_markers(text))
    out.push_back(m.key.value_or("-") + "@" + std::to_string(m.start) + ":" + std::to_string(m.end) + "/" +
                  m.locator.value_or(""));
  return out;
}

TEST(CitationMarkers, Numeric) {
  EXPECT_EQ(keys("see [3]."), (std::vector<std::string>{"3@4:7/"}));
  EXPECT_EQ(keys("[1, 4\u20136]"),
            (std::vector<std::string>{"1@0:10/", "4@0:10/", "5@0:10/", "6@0:10/"}));
  EXPECT_EQ(keys("[2-60]"), std::vector<std::string>{});
  EXPECT_EQ(keys("[1, p. 5]"), (std::vector<std::string>{"1@0:9/p. 5"}));
  EXPECT_EQ(keys("[see 1]"), std::vector<std::string>{});
  EXPECT_EQ(keys("[1; 99999999999-99999999999]"), (std::vector<std::string>{"1@0:28/99999999999-99999999999"}));
  EXPECT_EQ(keys("[ [2]"), (std::vector<std::string>{}));
  EXPECT_EQ(keys("x [ y [2]"), (std::vector<std::string>{}));
}

struct YearCase {
  const char* text;
  const char* author;  // "" for no marker
  const char* year;
  const char* locator;
};

class AuthorYear : public ::testing::TestWithParam<YearCase> {};

TEST_P(AuthorYear, Read) {
  const YearCase& c = GetParam();
  std::vector<CitationMarker> found = find_citation_markers(c.text);
  if (std::string(c.author).empty()) {
    EXPECT_TRUE(found.empty()) << c.text;
    return;
  }
  ASSERT_EQ(found.size(), 1u) << c.text;
  EXPECT_EQ(found[0].author.value_or(""), c.author);
  EXPECT_EQ(found[0].year, c.year);
  EXPECT_EQ(found[0].locator.value_or(""), c.locator);
  EXPECT_FALSE(found[0].key);
}

INSTANTIATE_TEST_SUITE_P(Table, AuthorYear,
                         ::testing::Values(YearCase{"(Author 2019)", "Author", "2019", ""},
                                           YearCase{"(Author, 2019: 45)", "Author", "2019", "45"},
                                           YearCase{"(Author, 2019, p. 7)", "Author", "2019", "p. 7"},
                                           YearCase{"(1999)", "", "", ""},
                                           YearCase{"(Author 12345)", "", "", ""},
                                           YearCase{"(see 2nd ed. 2001)", "", "", ""},
                                           YearCase{"(a (b) 2019)", "", "", ""},
                                           YearCase{"(Author 2019; Other 2020)", "Author", "2019", ""},
                                           YearCase{"(Петров, 2001)", "Петров", "2001", ""}));

TEST(CitationMarkers, SpansAreBytes) {
  std::vector<CitationMarker> found = find_citation_markers("Ж (Author 2019)");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].start, 3u);
  EXPECT_EQ(found[0].end, 16u);
}

TEST(CitationMatch, FirstWordPrefixAndYear) {
  std::vector<CitationEntry> entries = {{"a", std::string("张三, 李四"), std::nullopt},
                                        {"b", std::string("张三, 李四"), std::string("2019")},
                                        {"c", std::string("Author, Anne"), std::string("2019")}};
  EXPECT_EQ(match_citation("张三等", "2019", entries), std::optional<std::string>("b"));
  EXPECT_EQ(match_citation("Author et al.", "2019", entries), std::optional<std::string>("c"));
  EXPECT_EQ(match_citation("AUTHOR", "2019", entries), std::optional<std::string>("c"));
  EXPECT_EQ(match_citation("Author", "2020", entries), std::nullopt);
  EXPECT_EQ(match_citation("张三", "", entries), std::nullopt);
}

}  // namespace
}  // namespace tolvo
