#include "formats/csv/options.h"

#include <array>
#include <utility>

#include "core/text/ascii_case.h"
#include "core/syntax/token.h"
#include "core/text/white_space.h"

namespace tolvo {

std::expected<CsvOptions, CsvError> set_csv_delimiter_option(CsvOptions options, std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, char>, 4> kWords{
        {{"tab", '\t'}, {"pipe", '|'}, {"comma", ','}, {"semicolon", ';'}}};
    for (const auto& [word, delimiter] : kWords) {
        if (text == word) {
            options.delimiter = delimiter;
            return options;
        }
    }
    const bool one_ascii = text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80;
    if (!one_ascii || text[0] == '\n' || text[0] == '"') {
        return std::unexpected(CsvError{CsvError::Kind::UnknownDelimiter,
                                        "unknown delimiter " + debug_quote_text(text) +
                                            " (a character, or comma, semicolon, tab, pipe)"});
    }
    options.delimiter = text[0];
    return options;
}

std::expected<CsvOptions, CsvError> set_csv_decimal_option(CsvOptions options, std::string_view text) {
    const std::string word = ascii_lower(trim_white_space(text));
    if (word == "point" || word == ".") {
        options.decimal_comma = false;
        return options;
    }
    if (word == "comma" || word == ",") {
        options.decimal_comma = true;
        return options;
    }
    return std::unexpected(CsvError{CsvError::Kind::UnknownDecimal,
                                    "unknown decimal convention " + debug_quote_text(text) + " (point or comma)"});
}

}  // namespace tolvo
