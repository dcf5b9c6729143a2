// Which number formats show a date or a time, for both workbook readers.
#include <gtest/gtest.h>

#include "relational/xlsx/number_format.h"

namespace tolvo {
namespace {

struct FormatCase {
    const char* code;
    bool date;
};

class CustomFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CustomFormats, DateLettersCountOutsideQuotesEscapesAndBrackets) {
    EXPECT_EQ(custom_date_format(GetParam().code), GetParam().date) << GetParam().code;
}

INSTANTIATE_TEST_SUITE_P(NumberFormat, CustomFormats,
                         ::testing::Values(FormatCase{"yyyy-mm-dd", true}, FormatCase{"h:mm AM/PM", true},
                                           FormatCase{"[h]:mm", true}, FormatCase{"[Red]0.00", false},
                                           FormatCase{"[$-409]0", false}, FormatCase{"0.00\"days\"", false},
                                           FormatCase{"0\\d", false}, FormatCase{"_m0", false},
                                           FormatCase{"0;[Red]-0;\"d\"", false}, FormatCase{"0;dd", false},
                                           FormatCase{"General", false}, FormatCase{"", false}));

TEST(NumberFormat, BuiltInDateIdsAreTheDateAndTimeRanges) {
    const std::pair<std::uint32_t, bool> cases[] = {{0, false},  {13, false}, {14, true},  {22, true},  {23, false},
                                                    {26, false}, {27, true},  {36, true},  {37, false}, {44, false},
                                                    {45, true},  {47, true},  {48, false}, {49, false}, {50, true},
                                                    {58, true},  {59, false}, {164, false}};
    for (const auto& [id, date] : cases) EXPECT_EQ(builtin_date_format(id), date) << id;
}

}  // namespace
}  // namespace tolvo
