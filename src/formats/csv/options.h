// The two target options that concern delimited tables, "delimiter" and
// "decimal", and the failure of reading a table or one of its options.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

struct CsvOptions {
    std::optional<char> delimiter;  // absent: the format's or the "sep=" line's
    bool decimal_comma = false;
};

struct CsvError {
    enum class Kind : std::uint8_t { Reader, DelimiterMismatch, UnknownDelimiter, UnknownDecimal };
    Kind kind = Kind::Reader;
    std::string message;
};

// The value of "delimiter": "tab", "pipe", "comma", "semicolon" (exactly), or
// one ASCII character other than a line feed and '"'. The decimal setting is
// kept.
std::expected<CsvOptions, CsvError> set_csv_delimiter_option(const CsvOptions& options, std::string_view text);

// The value of "decimal", trimmed and case-folded: "point" or ".", "comma" or
// ",". The delimiter setting is kept.
std::expected<CsvOptions, CsvError> set_csv_decimal_option(const CsvOptions& options, std::string_view text);

}  // namespace tolvo
