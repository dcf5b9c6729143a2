#include "translate/translation.h"

#include "core/syntax/token.h"
#include "core/syntax/unparse.h"
#include "core/text/char_class.h"
#include "core/value/text.h"

#include <charconv>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tolvo {

TranslateError TranslateError::syntax(std::string message, std::optional<std::size_t> offset) {
    return {Kind::Syntax, std::move(message), offset};
}

TranslateError TranslateError::unsupported(std::string message, std::optional<std::size_t> offset) {
    return {Kind::Unsupported, std::move(message), offset};
}

TranslateError TranslateError::missing(std::string message) { return {Kind::Missing, std::move(message), std::nullopt}; }

std::string TranslateError::display(std::string_view lang) const {
    if (kind == Kind::Missing) return message;
    std::string out = kind == Kind::Unsupported ? "unsupported " + std::string(lang) + " construct"
                                                : std::string(lang) + " syntax error";
    if (offset) out += " at offset " + std::to_string(*offset);
    return out + ": " + message;
}

void Translation::add_note(std::string_view note) {
    if (notes.empty() || notes.back() != note) notes.emplace_back(note);
}

std::u32string source_chars(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int64_t>(utf8.size());
    int64_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        if (s[i] < 0x80) {
            c = s[i++];
        } else {
            int32_t at = 0;
            const int32_t window = static_cast<int32_t>(std::min<int64_t>(length - i, 4));
            U8_NEXT(s + i, at, window, c);
            i += at;
            if (c < 0) c = 0xFFFD;
        }
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    uint8_t buf[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, static_cast<UChar32>(c));
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

bool is_translate_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool is_translate_alphabetic(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)); }

bool is_translate_identifier_char(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    return is_unicode_alphanumeric(static_cast<std::int32_t>(c));
}

std::string grouped(std::string_view inner) { return wrap_parens(inner); }

std::string literal_text(std::string_view text) { return quote_string(text); }

Translated<std::string> step_name(std::string_view name) {
    const std::u32string chars = source_chars(name);
    bool bare = !chars.empty() && chars.front() != U'.' && name != "and" && name != "or" && name != "not";
    for (char32_t c : chars) {
        if (!bare) break;
        bare = c == U'+' || c == U'-' || c == U'.' || is_translate_identifier_char(c);
    }
    if (bare) return std::string(name);
    if (name.find('\'') != std::string_view::npos)
        return std::unexpected(TranslateError::unsupported(
            "the identifier " + debug_quote_text(name) + " (a quote inside a quoted identifier)"));
    return "'" + std::string(name) + "'";
}

std::string escape_regex_text(std::string_view text) {
    static constexpr std::string_view special = "\\.+*?()|[]{}^$/";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (special.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

Translated<long long> checked_add(long long a, long long b, std::string_view what) {
    long long sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return std::unexpected(TranslateError::unsupported(std::string(what) + " " + std::to_string(a) +
                                                           " (out of range)"));
    return sum;
}

std::string written_number(double value) {
    // Written in full, a double has at most 309 digits before the point and 1074 after it.
    char buffer[1100];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr);
}

}  // namespace tolvo
