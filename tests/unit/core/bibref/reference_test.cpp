// The shared parts of the reference reader: the field list, the extractors,
// the word tests, the text normalisation and the Latin field names.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/bibref/reference.h"

namespace tolvo {
namespace {

using Opt = std::optional<std::string>;

TEST(ReferenceFields, ValuesAreCleanedAndTheFirstWins) {
  ReferenceFields fields;
  set_field(fields, "title", "  Maps, charts, plans; ");
  set_field(fields, "pages", ", ;");
  set_field(fields, "pages", " ; ");
  set_field(fields, "note", " \u00a0 ");
  set_field(fields, "year", "2019 ;");
  set_field(fields, "year", "20");
  set_field(fields, "edition", "2nd ed.;,;");
  set_field(fields, "series", "Maps , ;");
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].name, "title");
  EXPECT_EQ(fields[0].value, "Maps, charts, plans");
  EXPECT_EQ(fields[1].value, "2019");
  EXPECT_EQ(fields[2].value, "2nd ed.");
  EXPECT_EQ(fields[3].value, "Maps");
  EXPECT_EQ(lookup_pair_text(fields, "year"), std::optional<std::string_view>("2019"));
  EXPECT_EQ(lookup_pair_text(fields, "Year"), std::nullopt);
  EXPECT_EQ(lookup_pair_text(ReferenceFields{}, "year"), std::nullopt);
  auto pairs = copy_field_pairs(fields);
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"edition", "2nd ed."}));
}

struct ExtractCase {
  const char* what;
  Opt (*extract)(std::string_view);
  const char* input;
  Opt expected;
};

class Extractors : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(Extractors, Extract) { EXPECT_EQ(GetParam().extract(GetParam().input), GetParam().expected) << GetParam().what; }

INSTANTIATE_TEST_SUITE_P(
    Table, Extractors,
    ::testing::Values(
        ExtractCase{"first year", find_first_year, "1998, 2003 and 2150", "1998"},
        ExtractCase{"last year", find_last_year, "1998, 2003 and 2150", "2003"},
        ExtractCase{"five digits", find_first_year, "12019", std::nullopt},
        ExtractCase{"too early", find_first_year, "1499", std::nullopt},
        ExtractCase{"bounds", find_last_year, "1500 x 2099", "2099"},
        ExtractCase{"pages range", normalize_pages, "12-15.", "12\u201315"},
        ExtractCase{"pages dash", normalize_pages, "12\u201315", "12\u201315"},
        ExtractCase{"page count", normalize_pages, "5", "5"},
        ExtractCase{"pages word", normalize_pages, "100 p.", std::nullopt},
        ExtractCase{"roman", normalize_pages, "xii", std::nullopt},
        ExtractCase{"leading dash", normalize_pages, "-5", std::nullopt},
        ExtractCase{"doi", find_doi, "doi:10.1000/xyz123.", "10.1000/xyz123"},
        ExtractCase{"resolver", find_doi, "https://doi.example/10.1000/abc)", "10.1000/abc"},
        ExtractCase{"bare doi", find_doi, "10.1000/abc", std::nullopt},
        ExtractCase{"doi after a volume", find_doi, "Vol. 10. doi:10.1000/x", "10.1000/x"},
        ExtractCase{"no doi", find_doi, "Vol. 10. p. 10.5", std::nullopt},
        ExtractCase{"url in parentheses", find_url, "(see http://x.org/a_(b)).", "http://x.org/a_(b)"},
        ExtractCase{"url bracket", find_url, "[http://x.org/a]", "http://x.org/a"},
        ExtractCase{"earlier https", find_url, "https://a.org/x, mirror http://b.org/y", "https://a.org/x"},
        ExtractCase{"no url", find_url, "ftp://a.org", std::nullopt}));

TEST(ReferenceText, NormalisationMapsMarksDashesAndSpaces) {
  EXPECT_EQ(normalize_reference_text("\u3000 a\u00a0\t b\uff08\uff09\uff0c\uff0e\u3002\uff1a\uff1b\uff3b\u3010\uff3d\u3011 "),
            "a b(),..:;[[]]");
  EXPECT_EQ(normalize_reference_text("a\u2012b\u2014c\u2015d\u2013e"), "a\u2013b\u2013c\u2013d\u2013e");
  EXPECT_EQ(normalize_reference_text("   "), "");
}

TEST(ReferenceWords, DigitTests) {
  EXPECT_FALSE(has_non_digit("2001"));
  EXPECT_TRUE(has_non_digit("2001a"));
  EXPECT_FALSE(has_non_digit(""));
  EXPECT_FALSE(has_non_digit_or_space("12 345 678"));
  EXPECT_TRUE(has_non_digit_or_space("12 3a"));
}

TEST(ReferenceWords, Initials) {
  EXPECT_TRUE(looks_like_initial("A."));
  EXPECT_TRUE(looks_like_initial("Дж."));
  EXPECT_TRUE(looks_like_initial("J.-P."));
  EXPECT_TRUE(looks_like_initial("A.B."));
  EXPECT_FALSE(looks_like_initial("Ivn."));
  EXPECT_FALSE(looks_like_initial("a."));
  EXPECT_FALSE(looks_like_initial("A"));
  EXPECT_FALSE(looks_like_initial("A1."));
  EXPECT_TRUE(looks_like_bare_initial("A."));
  EXPECT_TRUE(looks_like_bare_initial("A.."));
  EXPECT_TRUE(looks_like_bare_initial("Дж."));
  EXPECT_FALSE(looks_like_bare_initial("A.B."));
  EXPECT_FALSE(looks_like_bare_initial("."));
  EXPECT_FALSE(looks_like_bare_initial("и."));
  EXPECT_FALSE(looks_like_bare_initial("Ивн."));
}

TEST(ReferenceWords, YearSegment) {
  EXPECT_EQ(find_year_segment({"Title", "(ed.)", "J. 3 (1999) x", "J. 4 (2001)"}), std::optional<std::size_t>(3));
  EXPECT_EQ(find_year_segment({"a", "b"}), std::nullopt);
}

TEST(ReferenceFront, UnknownStandardsAndLabels) {
  ReferenceResult unknown = parse_reference("GOST", "Иванов И. И. Название. М. : Наука, 2010.");
  ASSERT_TRUE(std::holds_alternative<std::string>(unknown));
  EXPECT_EQ(std::get<std::string>(unknown),
            "bibref: unknown standard \"GOST\" \u2014 this build reads gost, gb7714, cmos, ams");
  auto label_of = [](std::string_view standard, std::string_view text) -> Opt {
    auto parsed = std::get<std::optional<ParsedReference>>(parse_reference(standard, text));
    if (!parsed) return "(none)";
    return parsed->label;
  };
  EXPECT_EQ(label_of("ams", "1) A. Author, Title, Press, 2001."), "1");
  EXPECT_EQ(label_of("ams", "[123] A. Author, Title, Press, 2001."), "123");
  EXPECT_EQ(label_of("ams", "1234) A. Author, Title, Press, 2001."), "(none)");
  EXPECT_EQ(label_of("gb7714", "3.14 张三. 论文[J]. 学报, 2019."), std::nullopt);
  auto year_first = std::get<std::optional<ParsedReference>>(
      parse_reference("gb7714", "1999. 张三. 论文[J]. 学报, 2019."));
  ASSERT_TRUE(year_first);
  EXPECT_EQ(year_first->label, std::nullopt);
  EXPECT_EQ(lookup_pair_text(year_first->fields, "author"), std::optional<std::string_view>("1999"));
  EXPECT_FALSE(std::get<std::optional<ParsedReference>>(parse_reference("gost", "[1] ab.")));
}

TEST(ReferenceNames, LatinAliases) {
  EXPECT_EQ(latin_field_name("booktitle"), "titulus-libri");
  EXPECT_EQ(latin_field_name("publisher"), "officina");
  EXPECT_EQ(latin_field_name("unknown"), "nota");
  auto map = latin_to_english_fields();
  EXPECT_EQ(map.size(), 19u);
  EXPECT_EQ(map.at("nota"), "note");
  EXPECT_EQ(map.at("locus"), "address");
}

}  // namespace
}  // namespace tolvo
