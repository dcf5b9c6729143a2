#include <gtest/gtest.h>

#include "formats/csv/options.h"

namespace tolvo {
namespace {

TEST(CsvDelimiterOption, WordsAndCharacters) {
    const std::pair<std::string, char> accepted[] = {
        {"tab", '\t'}, {"pipe", '|'}, {"comma", ','}, {"semicolon", ';'}, {";", ';'}, {"=", '='}, {" ", ' '}};
    for (const auto& [text, delimiter] : accepted) {
        const auto options = set_csv_delimiter_option(CsvOptions{std::nullopt, true}, text);
        ASSERT_TRUE(options) << text;
        EXPECT_EQ(options->delimiter, delimiter);
        EXPECT_TRUE(options->decimal_comma) << "the decimal setting is kept";
    }
    for (std::string text : {"", "Tab", "\n", "\"", ";;", "\xC3\xA9"}) {
        const auto refused = set_csv_delimiter_option(CsvOptions{}, text);
        ASSERT_FALSE(refused) << text;
        EXPECT_EQ(refused.error().kind, CsvError::Kind::UnknownDelimiter);
    }
    EXPECT_EQ(set_csv_delimiter_option(CsvOptions{}, "\n").error().text(),
              "unknown delimiter \"\\n\" (a character, or comma, semicolon, tab, pipe)");
}

TEST(CsvDecimalOption, TrimmedAndCaseFolded) {
    for (std::string text : {"comma", ",", " Comma ", "COMMA"}) {
        const auto options = set_csv_decimal_option(CsvOptions{'|', false}, text);
        ASSERT_TRUE(options) << text;
        EXPECT_TRUE(options->decimal_comma);
        EXPECT_EQ(options->delimiter, '|') << "the delimiter is kept";
    }
    EXPECT_FALSE(set_csv_decimal_option(CsvOptions{std::nullopt, true}, "point")->decimal_comma);
    EXPECT_FALSE(set_csv_decimal_option(CsvOptions{std::nullopt, true}, ".")->decimal_comma);
    const auto refused = set_csv_decimal_option(CsvOptions{}, " dot ");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, CsvError::Kind::UnknownDecimal);
    EXPECT_EQ(refused.error().text(), "unknown decimal convention \" dot \" (point or comma)");
}

}  // namespace
}  // namespace tolvo
