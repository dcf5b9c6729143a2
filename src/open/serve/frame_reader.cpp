#include "open/serve/frame_reader.h"

#include <array>

#include "core/encoding/encoding.h"
#include "libs/lusp/text.h"

namespace tolvo {

namespace {

using lusp::LexError;
using lusp::LexErrorAt;

constexpr std::array<std::string_view, 9> kStreamWords{"lusp", "wusp", "musp", "husp", "gusp",
                                                       "pusp", "busp", "zdusp", "hqusp"};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view skip_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    return text;
}

std::string_view strip_blanks_right(std::string_view text) {
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

bool is_version_token(std::string_view token) {
    if (token.empty()) return false;
    for (char c : token)
        if ((c < '0' || c > '9') && c != '.') return false;
    return true;
}

// The header line: ".!" and a word of the lusp family, then an optional
// version token, which must say version 1.
std::expected<void, LexError> check_header(std::string_view line) {
    line = skip_blanks(line);
    if (!line.starts_with(".!")) return std::unexpected(LexError::FormatKind);
    line.remove_prefix(2);
    const std::size_t end = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, end);
    bool known = false;
    for (std::string_view w : kStreamWords) known = known || w == word;
    if (!known) return std::unexpected(LexError::FormatKind);
    const std::string_view rest = end == std::string_view::npos ? std::string_view() : skip_blanks(line.substr(end));
    const std::string_view token = rest.substr(0, rest.find_first_of(" \t"));
    if (token.empty()) return {};
    if (!is_version_token(token)) return std::unexpected(LexError::InvalidVersion);
    if (!lusp::is_version_one(token)) return std::unexpected(LexError::UnsupportedVersion);
    return {};
}

// The first "=" that stands outside double quotes.
std::size_t operator_at(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        else if (line[i] == '=' && !quoted) return i;
    }
    return std::string_view::npos;
}

}  // namespace

std::expected<std::vector<FrameDataLine>, LexErrorAt> read_frame_lines(std::string_view text) {
    std::vector<FrameDataLine> lines;
    if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(LexErrorAt{LexError::Bom, 1});
    std::size_t number = 0;
    bool header_seen = false;
    while (!text.empty()) {
        ++number;
        const std::size_t feed = text.find('\n');
        if (feed == std::string_view::npos) {
            if (!is_utf8(text)) return std::unexpected(LexErrorAt{LexError::InvalidUtf8, number});
            return std::unexpected(LexErrorAt{LexError::MissingFinalEol, number});
        }
        std::string_view line = text.substr(0, feed);
        text.remove_prefix(feed + 1);
        if (!is_utf8(line)) return std::unexpected(LexErrorAt{LexError::InvalidUtf8, number});
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.find('\0') != std::string_view::npos || line.find('\r') != std::string_view::npos)
            return std::unexpected(LexErrorAt{LexError::InvalidCharacter, number});
        if (!header_seen) {
            // A "#!" line may stand before the header.
            if (number == 1 && line.starts_with("#!")) continue;
            if (std::expected<void, LexError> header = check_header(line); !header)
                return std::unexpected(LexErrorAt{header.error(), number});
            header_seen = true;
            continue;
        }
        const std::string_view body = skip_blanks(line);
        if (body.empty() || body.starts_with('#') || body.starts_with('.')) continue;
        const std::size_t eq = operator_at(body);
        if (eq == std::string_view::npos) return std::unexpected(LexErrorAt{LexError::MissingOperator, number});
        const std::string_view left = strip_blanks_right(body.substr(0, eq));
        if (left.empty()) return std::unexpected(LexErrorAt{LexError::EmptyKey, number});
        if (!lusp::check_content_key(left)) return std::unexpected(LexErrorAt{LexError::InvalidKey, number});
        lines.push_back(FrameDataLine{left, body.substr(eq + 1)});
    }
    if (!header_seen) return std::unexpected(LexErrorAt{LexError::FormatKind, number == 0 ? 1 : number});
    return lines;
}

std::string lex_error_debug(const LexErrorAt& at) {
    static constexpr std::array<std::string_view, 12> kNames{
        "Bom",           "InvalidUtf8", "InvalidCharacter", "MissingFinalEol", "InvalidVersion",   "UnsupportedVersion",
        "FormatKind",    "EmptyKey",    "MissingOperator",  "InvalidKey",      "InvalidDirective", "InvalidConstraint"};
    const auto index = static_cast<std::size_t>(at.error);
    const std::string_view name = index < kNames.size() ? kNames[index] : "InvalidKey";
    return "LexErrorAt { error: " + std::string(name) + ", line: " + std::to_string(at.line) + " }";
}

}  // namespace tolvo
