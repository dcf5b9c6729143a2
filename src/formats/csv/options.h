// The two target options that concern a CSV table, and the failures of
// reading and building one.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

struct CsvOptions {
    std::optional<char> delimiter;  // overrides the one the file name implies
    bool decimal_comma = false;     // cells read with ',' as the decimal mark
};

struct CsvError {
    enum class Kind : std::uint8_t { Reader, DelimiterMismatch, UnknownDelimiter, UnknownDecimal };
    Kind kind = Kind::Reader;
    std::string message;

    const std::string& text() const { return message; }
};

// The value of "delimiter=": "tab", "pipe", "comma", "semicolon", or exactly
// one ASCII character other than a line feed and '"'. The decimal setting is
// kept.
std::expected<CsvOptions, CsvError> set_csv_delimiter_option(CsvOptions options, std::string_view text);

// The value of "decimal=", trimmed and lower-cased: "point" or ".", "comma"
// or ",". The delimiter is kept.
std::expected<CsvOptions, CsvError> set_csv_decimal_option(CsvOptions options, std::string_view text);

}  // namespace tolvo
