#include "core/syntax/literals.h"

#include "core/syntax/lexer.h"
#include "core/text/utf8.h"

namespace tolvo::lex {
namespace {

bool literals_at(Chars chars, std::size_t i, char32_t c) { return i < chars.size() && chars[i] == c; }

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

const char* kUnterminatedQuoted = "unterminated quoted name (\"…)";

// Collects a hole's text from `i` up to the `close` bracket literals_at depth zero.
// Braces or parentheses inside a single-quoted run do not count.
std::optional<std::size_t> collect_hole(Chars chars, std::size_t i, char32_t open, char32_t close,
                                        std::vector<char32_t>& text) {
    std::size_t depth = 0;
    while (i < chars.size()) {
        char32_t c = chars[i];
        if (c == U'\'') {
            text.push_back(c);
            ++i;
            while (i < chars.size() && chars[i] != U'\'') text.push_back(chars[i++]);
            if (i >= chars.size()) return std::nullopt;
            text.push_back(chars[i++]);
            continue;
        }
        if (c == open) {
            ++depth;
        } else if (c == close) {
            if (depth == 0) return i + 1;
            --depth;
        }
        text.push_back(c);
        ++i;
    }
    return std::nullopt;
}

// Skips whitespace, reads a run of ASCII digits as an unsigned 64-bit count,
// skips whitespace again. No digits or an overflow give no count.
std::optional<std::uint64_t> read_quantifier_number(Chars chars, std::size_t& i) {
    while (i < chars.size() && is_query_space(chars[i])) ++i;
    std::optional<std::uint64_t> value;
    bool overflow = false;
    bool any = false;
    std::uint64_t v = 0;
    while (i < chars.size() && is_ascii_digit(chars[i])) {
        any = true;
        std::uint64_t d = chars[i] - U'0';
        if (v > (UINT64_MAX - d) / 10) overflow = true;
        else v = v * 10 + d;
        ++i;
    }
    while (i < chars.size() && is_query_space(chars[i])) ++i;
    if (any && !overflow) value = v;
    return value;
}

}  // namespace

std::string encode_utf8(Chars chars) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars) append_utf8(out, c);
    return out;
}

std::vector<char32_t> decode_utf8(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        std::size_t len = (b0 >= 0xC2 && b0 <= 0xDF) ? 2
                          : (b0 >= 0xE0 && b0 <= 0xEF) ? 3
                          : (b0 >= 0xF0 && b0 <= 0xF4) ? 4
                                                        : 0;
        char32_t c = len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        bool ok = len != 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (b & 0x3F);
        }
        if (ok && ((len == 3 && c < 0x800) || (len == 4 && c < 0x10000) || c > 0x10FFFF ||
                   (c >= 0xD800 && c <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += len;
    }
    return out;
}

std::expected<Quoted, TolvoError> read_quoted(Chars chars, std::size_t start,
                                              std::optional<char32_t> close) {
    Quoted result;
    std::vector<char32_t> pending;
    auto flush = [&] {
        if (!pending.empty()) {
            result.parts.push_back(InterpPart::make_text(encode_utf8(pending)));
            pending.clear();
        }
    };
    std::size_t i = start;
    while (true) {
        if (i >= chars.size()) {
            if (!close) {
                flush();
                result.next = i;
                return result;
            }
            return std::unexpected(lex_error(kUnterminatedQuoted));
        }
        char32_t c = chars[i];
        if (close && c == *close) {
            flush();
            result.next = i + 1;
            return result;
        }
        if (c == U'$' && literals_at(chars, i + 1, U'{')) {
            flush();
            std::vector<char32_t> hole;
            auto end = collect_hole(chars, i + 2, U'{', U'}', hole);
            if (!end) return std::unexpected(lex_error("unterminated interpolation '${…' (missing '}')"));
            bool blank = true;
            for (char32_t h : hole) blank = blank && is_query_space(h);
            if (blank) return std::unexpected(lex_error("empty interpolation '${}'"));
            result.parts.push_back(InterpPart::make_hole(encode_utf8(hole)));
            i = *end;
            continue;
        }
        if (c == U'(' && literals_at(chars, i + 1, U',')) {
            flush();
            std::vector<char32_t> hole;
            auto end = collect_hole(chars, i + 2, U'(', U')', hole);
            if (!end) return std::unexpected(lex_error("unterminated interpolation '(,…' (missing ')')"));
            result.parts.push_back(InterpPart::make_hole(encode_utf8(hole)));
            i = *end;
            continue;
        }
        if (c == U'\\' && i + 1 < chars.size()) {
            char32_t n = chars[i + 1];
            if (n == U'"' || n == U'$' || n == U'(' || n == U'\\' || n == U'`') {
                pending.push_back(n);
                i += 2;
                continue;
            }
        }
        pending.push_back(c);
        ++i;
    }
}

std::expected<ShellBody, TolvoError> read_shell_literal(Chars chars, std::size_t start) {
    ShellBody result;
    std::size_t depth = 0;
    std::size_t i = start;
    while (i < chars.size()) {
        char32_t c = chars[i];
        if (c == U'"' || c == U'\'') {
            // A quoted run is copied up to and including its closing quote.
            result.body.push_back(c);
            ++i;
            while (i < chars.size() && chars[i] != c) result.body.push_back(chars[i++]);
            if (i >= chars.size()) break;
            result.body.push_back(chars[i++]);
            continue;
        }
        if (c == U'(') {
            ++depth;
        } else if (c == U')') {
            if (depth == 0) {
                result.next = i + 1;
                return result;
            }
            --depth;
        } else if (c == U'\\' && literals_at(chars, i + 1, U')')) {
            result.body.push_back(U')');
            i += 2;
            continue;
        }
        result.body.push_back(c);
        ++i;
    }
    return std::unexpected(lex_error("unterminated shell literal '(;…)': no balancing ')'"));
}

std::optional<RegexLiteral> read_regex_literal(Chars chars, std::size_t start, bool allow_mods,
                                               std::vector<std::uint8_t>* known_failures) {
    std::vector<char32_t> pattern;
    std::vector<std::size_t> passed;
    auto no_literal = [&]() -> std::optional<RegexLiteral> {
        if (known_failures) {
            for (std::size_t k : passed) (*known_failures)[k] = 1;
        }
        return std::nullopt;
    };
    std::size_t i = start;
    while (i < chars.size()) {
        // From here on the scan depends on the position alone.
        if (known_failures) {
            if ((*known_failures)[i]) return no_literal();
            passed.push_back(i);
        }
        char32_t c = chars[i];
        if (c == U'\n') return no_literal();
        if (c == U'\\') {
            if (i + 1 >= chars.size()) return no_literal();
            if (chars[i + 1] == U'/') {
                pattern.push_back(U'/');
            } else {
                pattern.push_back(c);
                pattern.push_back(chars[i + 1]);
            }
            i += 2;
            continue;
        }
        if (c == U'/') {
            std::size_t j = i + 1;
            if (allow_mods) {
                while (j < chars.size() &&
                       (chars[j] == U'i' || chars[j] == U'm' || chars[j] == U's' || chars[j] == U'x'))
                    ++j;
            }
            if (literals_at(chars, j, U')')) {
                RegexLiteral lit;
                if (j > i + 1) {
                    lit.pattern = "(?" + encode_utf8(chars.subspan(i + 1, j - i - 1)) + ")";
                }
                lit.pattern += encode_utf8(pattern);
                lit.next = j + 1;
                return lit;
            }
            pattern.push_back(c);
            ++i;
            continue;
        }
        pattern.push_back(c);
        ++i;
    }
    return no_literal();
}

std::expected<std::size_t, TolvoError> read_substitution(Chars chars, std::size_t start,
                                                         std::vector<Token>& out) {
    std::vector<std::vector<char32_t>> parts(1);
    std::size_t i = start;
    while (i < chars.size()) {
        char32_t c = chars[i];
        if (c == U'\\' && literals_at(chars, i + 1, U'/')) {
            parts.back().push_back(U'/');
            i += 2;
            continue;
        }
        if (c == U'/') {
            if (parts.size() == 2) {
                std::size_t j = i + 1;
                while (j < chars.size() && ((chars[j] >= U'a' && chars[j] <= U'z') ||
                                            (chars[j] >= U'A' && chars[j] <= U'Z')))
                    ++j;
                out.push_back(Token::subst(encode_utf8(parts[0]), encode_utf8(parts[1]),
                                           encode_utf8(chars.subspan(i + 1, j - i - 1))));
                return j;
            }
            parts.emplace_back();
            ++i;
            continue;
        }
        parts.back().push_back(c);
        ++i;
    }
    return std::unexpected(lex_error("unterminated substitution 's/pat/repl/'"));
}

std::expected<Quantifier, TolvoError> read_quantifier(Chars chars, std::size_t start,
                                                      char32_t closer) {
    auto malformed = [&] {
        return std::unexpected(lex_error(
            closer == U'}' ? "malformed quantifier '{…}': write {n}, {m;n}, or {m;}"
                           : "malformed quantifier '(+…)': write (+m;n), or (+m;) for an open end"));
    };
    std::size_t i = start;
    auto first = read_quantifier_number(chars, i);
    if (!first) return malformed();
    if (literals_at(chars, i, closer)) return Quantifier{*first, *first, i + 1};
    if (literals_at(chars, i, U','))
        return std::unexpected(
            lex_error("the comma is retired in a quantifier: write {m;n} (rounded (+m;n))"));
    if (literals_at(chars, i, U';')) {
        ++i;
        auto second = read_quantifier_number(chars, i);
        if (literals_at(chars, i, closer)) return Quantifier{*first, second, i + 1};
    }
    return malformed();
}

namespace {

// A character that no trait filter holds; '-' only after whitespace, '|'
// only outside "||".
bool breaks_trait(Chars chars, std::size_t i) {
    switch (chars[i]) {
        case U'"': case U'#': case U'$': case U'%': case U'\'': case U'*': case U'+':
        case U',': case U'/': case U';': case U'<': case U'=': case U'>': case U'?':
        case U'@': case U'[': case U']': case U'^': case U'{': case U'}': case U'~':
            return true;
        case U'-':
            return i > 0 && is_query_space(chars[i - 1]);
        case U'|':
            return !(i > 0 && chars[i - 1] == U'|') && !(i + 1 < chars.size() && chars[i + 1] == U'|');
        default:
            return false;
    }
}

constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);

}  // namespace

TraitLookahead::TraitLookahead(Chars chars)
    : chars_(chars), match_(chars.size(), kNoMatch), bad_before_(chars.size() + 1, 0) {
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == U'(') {
            open.push_back(i);
        } else if (chars[i] == U')' && !open.empty()) {
            match_[open.back()] = i;
            open.pop_back();
        }
        bad_before_[i + 1] = bad_before_[i] + (breaks_trait(chars, i) ? 1 : 0);
    }
}

bool TraitLookahead::looks_like_trait(std::size_t start) const {
    if (start >= chars_.size() || chars_[start] == U')') return true;
    // The '(' of "(:" stands two characters before the start; the ':' and
    // the ')' around the text are no '|' and no whitespace, so the counts
    // over the whole query hold for the text between them.
    std::size_t end = match_[start - 2];
    if (end == kNoMatch) return true;
    return bad_before_[end] == bad_before_[start];
}

}  // namespace tolvo::lex
