// Which number formats show a date or a time and which a span of time, for
// both workbook readers.
#include <gtest/gtest.h>

#include "relational/xlsx/number_format.h"

namespace tolvo {
namespace {

constexpr NumberShow N = NumberShow::Number, D = NumberShow::DateTime, E = NumberShow::Elapsed;

struct FormatCase {
    const char* code;
    NumberShow show;
};

class CustomFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CustomFormats, LettersCountOutsideQuotesEscapesAndBrackets) {
    EXPECT_EQ(custom_format_show(GetParam().code), GetParam().show) << GetParam().code;
}

INSTANTIATE_TEST_SUITE_P(
    NumberFormat, CustomFormats,
    ::testing::Values(FormatCase{"yyyy-mm-dd", D}, FormatCase{"h:mm AM/PM", D}, FormatCase{"mm:ss", D},
                      FormatCase{"[h]:mm", E}, FormatCase{"[HH]:mm:ss", E}, FormatCase{"[m]:ss", E},
                      FormatCase{"[ss]", E}, FormatCase{"[Red][h]:mm", E}, FormatCase{"d \"days\" [h]", E},
                      FormatCase{"[hm]", N}, FormatCase{"[Magenta]0.00", N}, FormatCase{"[Magenta]h:mm", D},
                      FormatCase{"[Red]0.00", N}, FormatCase{"[$-409]0", N}, FormatCase{"0.00\"days\"", N},
                      FormatCase{"0\\d", N}, FormatCase{"_m0", N}, FormatCase{"0;[Red]-0;\"d\"", N},
                      FormatCase{"0;dd", N}, FormatCase{"0;[h]", N}, FormatCase{"0[h", N}, FormatCase{"General", N},
                      FormatCase{"", N}));

TEST(NumberFormat, BuiltInIdsOfDatesTimesAndTheElapsedHours) {
    const std::pair<std::uint32_t, NumberShow> cases[] = {
        {0, N},  {13, N}, {14, D}, {22, D}, {23, N}, {26, N}, {27, D}, {36, D}, {37, N}, {44, N},
        {45, D}, {46, E}, {47, D}, {48, N}, {49, N}, {50, D}, {58, D}, {59, N}, {164, N}};
    for (const auto& [id, show] : cases) EXPECT_EQ(builtin_format_show(id), show) << id;
}

}  // namespace
}  // namespace tolvo
