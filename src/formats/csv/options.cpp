#include "formats/csv/options.h"

#include <array>
#include <utility>

#include "core/text/ascii_case.h"
#include "core/token.h"
#include "time/white_space.h"

namespace tolvo {

namespace {

constexpr std::array<std::pair<std::string_view, char>, 4> kDelimiterWords{{
    {"tab", '\t'},
    {"pipe", '|'},
    {"comma", ','},
    {"semicolon", ';'},
}};

}  // namespace

std::expected<CsvOptions, CsvError> set_csv_delimiter_option(const CsvOptions& options, std::string_view text) {
    CsvOptions out = options;
    for (const auto& [word, delimiter] : kDelimiterWords) {
        if (text != word) continue;
        out.delimiter = delimiter;
        return out;
    }
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80 && text[0] != '\n' && text[0] != '"') {
        out.delimiter = text[0];
        return out;
    }
    return std::unexpected(CsvError{CsvError::Kind::UnknownDelimiter,
                                    "unknown delimiter " + debug_quote_text(text) +
                                        " (a character, or comma, semicolon, tab, pipe)"});
}

std::expected<CsvOptions, CsvError> set_csv_decimal_option(const CsvOptions& options, std::string_view text) {
    const std::string word = ascii_lower(trim_white_space(text));
    CsvOptions out = options;
    if (word == "point" || word == ".") {
        out.decimal_comma = false;
        return out;
    }
    if (word == "comma" || word == ",") {
        out.decimal_comma = true;
        return out;
    }
    return std::unexpected(CsvError{CsvError::Kind::UnknownDecimal,
                                    "unknown decimal convention " + debug_quote_text(text) + " (point or comma)"});
}

}  // namespace tolvo
