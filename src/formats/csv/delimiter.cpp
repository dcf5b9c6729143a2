#include "formats/csv/delimiter.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "core/syntax/token.h"
#include "core/text/white_space.h"

namespace tolvo {

namespace {

struct DelimiterCandidate {
    char delimiter;
    std::string_view option;
};

constexpr std::array<DelimiterCandidate, 4> kCandidates{{{',', "comma"}, {';', "semicolon"}, {'\t', "tab"}, {'|', "pipe"}}};

// The delimiter of a "sep=X" first line and the length of that line with its
// line end, when the text has one.
std::optional<std::pair<char, std::size_t>> sep_line(std::string_view text) {
    if (text.size() < 5 || !text.starts_with("sep=")) return std::nullopt;
    const char c = text[4];
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\n') return std::nullopt;
    const std::string_view rest = text.substr(5);
    if (rest.starts_with('\n')) return std::pair{c, std::size_t{6}};
    if (rest.starts_with("\r\n")) return std::pair{c, std::size_t{7}};
    return std::nullopt;
}

bool has_byte(std::string_view text, char c) { return std::memchr(text.data(), c, text.size()) != nullptr; }

// Every line (split at LF) that is not blank holds the byte; stops at the
// first line that lacks it.
bool on_every_line(std::string_view text, char c) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const void* nl = std::memchr(text.data() + pos, '\n', text.size() - pos);
        const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
        const std::string_view line = text.substr(pos, end - pos);
        if (!has_byte(line, c) && !trim_white_space(line).empty()) return false;
        pos = end + 1;
    }
    return true;
}

std::string_view header_line(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

}  // namespace

std::expected<CsvLayout, CsvError> choose_csv_delimiter(std::string_view text, char format_delimiter,
                                                        const CsvOptions& options) {
    CsvLayout layout{text, format_delimiter};
    if (auto sep = sep_line(text)) {
        layout.delimiter = sep->first;
        layout.text = text.substr(sep->second);
    }
    if (options.delimiter) layout.delimiter = *options.delimiter;
    const std::string_view header = header_line(layout.text);
    if (has_byte(header, layout.delimiter)) return layout;
    for (const DelimiterCandidate& c : kCandidates) {
        if (c.delimiter == layout.delimiter || !has_byte(header, c.delimiter)) continue;
        if (!on_every_line(layout.text, c.delimiter)) continue;
        return std::unexpected(CsvError{CsvError::Kind::DelimiterMismatch,
                                        "the header has no " + debug_quote_char(static_cast<unsigned char>(layout.delimiter)) +
                                            " but " + debug_quote_char(static_cast<unsigned char>(c.delimiter)) +
                                            " throughout; say the delimiter with ?delimiter=" + std::string(c.option)});
    }
    return layout;
}

}  // namespace tolvo
