#include "code/model/python_literal.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool is_prefix_letter(char c) { return std::string_view("rRbBuUfF").find(c) != npos; }

int digit_in_base(char c, int base) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    return d < base ? d : -1;
}

// The value of exactly `count` hexadecimal digits at `at`.
std::optional<char32_t> hex_digits(std::string_view s, std::size_t at, std::size_t count) {
    if (at + count > s.size()) return std::nullopt;
    char32_t value = 0;
    for (std::size_t k = at; k < at + count; ++k) {
        const int d = digit_in_base(s[k], 16);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<char32_t>(d);
    }
    return value;
}

// Python's white space: Unicode White_Space and the four separators
// U+001C to U+001F.
bool is_python_space(char32_t c) { return is_white_space(c) || (c >= 0x1C && c <= 0x1F); }

// The escape whose backslash is at `at` (the content's line ends already LF):
// appends what it stands for and gives the index after it, or none when it
// stands for nothing and so stays as written.
std::optional<std::size_t> escape(std::string_view s, std::size_t at, std::u32string& out) {
    if (at + 1 >= s.size()) return std::nullopt;
    const char c = s[at + 1];
    constexpr std::string_view kSimple = "\\'\"abfnrtv";
    constexpr char32_t kValues[] = {U'\\', U'\'', U'"', 7, 8, 12, 10, 13, 9, 11};
    if (const std::size_t k = kSimple.find(c); k != npos) {
        out.push_back(kValues[k]);
        return at + 2;
    }
    if (c == '\n') return at + 2;
    if (digit_in_base(c, 8) >= 0) {
        std::size_t end = at + 1;
        char32_t value = 0;
        while (end < s.size() && end < at + 4 && digit_in_base(s[end], 8) >= 0)
            value = value * 8 + static_cast<char32_t>(digit_in_base(s[end++], 8));
        out.push_back(value);
        return end;
    }
    std::optional<char32_t> value;
    std::size_t end = at + 2;
    if (c == 'x' || c == 'u' || c == 'U') {
        const std::size_t count = c == 'x' ? 2 : c == 'u' ? 4 : 8;
        value = hex_digits(s, at + 2, count);
        end += count;
    } else if (c == 'N' && at + 2 < s.size() && s[at + 2] == '{') {
        // No character name is longer than this, so the search stays short.
        constexpr std::size_t kLongestName = 128;
        const std::size_t close = s.substr(at + 3, kLongestName).find('}');
        if (close != npos) {
            value = character_named(s.substr(at + 3, close));
            end = at + 3 + close + 1;
        }
    }
    if (!value || *value > 0x10FFFF) return std::nullopt;
    out.push_back(*value >= 0xD800 && *value <= 0xDFFF ? U'\uFFFD' : *value);
    return end;
}

}  // namespace

std::u32string python_string_value(std::string_view literal) {
    std::size_t p = 0;
    bool raw = false;
    for (; p < literal.size() && is_prefix_letter(literal[p]); ++p) raw = raw || literal[p] == 'r' || literal[p] == 'R';
    if (p < literal.size()) {
        const std::string delimiter(literal.substr(p, 3) == std::string(3, literal[p]) ? 3 : 1, literal[p]);
        literal.remove_prefix(p + delimiter.size());
        if (literal.ends_with(delimiter)) literal.remove_suffix(delimiter.size());
    } else {
        literal = {};
    }
    // Line ends of the source read as LF, as the interpreter reads them.
    std::string content;
    content.reserve(literal.size());
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] != '\r') content.push_back(literal[i]);
        else if (i + 1 >= literal.size() || literal[i + 1] != '\n') content.push_back('\n');
    }
    std::u32string out;
    for (std::size_t i = 0; i < content.size();) {
        if (content[i] == '\\' && !raw) {
            if (const std::optional<std::size_t> next = escape(content, i, out)) {
                i = *next;
                continue;
            }
        }
        if (content[i] == '\\') {
            // Kept as written; a raw string's backslash also keeps the next character.
            out.push_back(U'\\');
            ++i;
            if (i < content.size()) out.push_back(next_code_point(content, i));
            continue;
        }
        out.push_back(next_code_point(content, i));
    }
    return out;
}

std::string clean_python_doc(std::u32string_view doc) {
    std::vector<std::u32string> lines(1);
    std::size_t column = 0;
    for (const char32_t c : doc) {
        if (c == U'\t') {
            const std::size_t n = 8 - column % 8;
            lines.back().append(n, U' ');
            column += n;
        } else if (c == U'\n') {
            lines.emplace_back();
            column = 0;
        } else {
            lines.back().push_back(c);
            column = c == U'\r' ? 0 : column + 1;
        }
    }
    const auto indent = [](const std::u32string& line) {
        return static_cast<std::size_t>(std::find_if_not(line.begin(), line.end(), is_python_space) - line.begin());
    };
    std::size_t margin = npos;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (const std::size_t k = indent(lines[i]); k < lines[i].size()) margin = std::min(margin, k);
    lines[0].erase(0, indent(lines[0]));
    if (margin != npos)
        for (std::size_t i = 1; i < lines.size(); ++i) lines[i].erase(0, std::min(margin, lines[i].size()));
    std::size_t first = 0;
    std::size_t last = lines.size();
    while (last > first && lines[last - 1].empty()) --last;
    while (first < last && lines[first].empty()) ++first;
    std::string out;
    for (std::size_t i = first; i < last; ++i) {
        if (i > first) out.push_back('\n');
        for (const char32_t c : lines[i]) append_utf8(out, c);
    }
    return out;
}

}  // namespace tolvo
