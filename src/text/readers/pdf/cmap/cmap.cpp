#include "text/readers/pdf/cmap/cmap.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "unicode/utf8_text.h"

namespace tolvo::pdftext {

namespace {

std::optional<int> hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

bool white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }
bool delimiter(char c) { return white(c) || std::string_view("()<>[]{}/%").find(c) != std::string_view::npos; }

// The tokens that matter to the mapping sections: hexadecimal strings,
// array brackets and operator words; every other token is Other.
struct Token {
    enum class Kind { Hex, Open, Close, Word, Other, End };
    Kind kind = Kind::End;
    std::string bytes;  // Hex: the bytes; Word: the word
};

class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}

    Token next() {
        skip_space();
        if (at_ >= text_.size()) return {};
        const char c = text_[at_];
        if (c == '[' || c == ']') {
            ++at_;
            return {c == '[' ? Token::Kind::Open : Token::Kind::Close, {}};
        }
        if (c == '<') return at_ + 1 < text_.size() && text_[at_ + 1] == '<' ? skip(2) : hex();
        if (c == '>') return skip(at_ + 1 < text_.size() && text_[at_ + 1] == '>' ? 2 : 1);
        if (c == '(') return literal();
        if (c == '/' || c == '{' || c == '}' || c == ')') {
            ++at_;
            if (c == '/') word();
            return {Token::Kind::Other, {}};
        }
        return {Token::Kind::Word, std::string(word())};
    }

private:
    void skip_space() {
        while (at_ < text_.size()) {
            if (white(text_[at_])) {
                ++at_;
            } else if (text_[at_] == '%') {
                while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
            } else {
                break;
            }
        }
    }

    Token skip(std::size_t count) {
        at_ += count;
        return {Token::Kind::Other, {}};
    }

    std::string_view word() {
        const std::size_t start = at_;
        while (at_ < text_.size() && !delimiter(text_[at_])) ++at_;
        if (at_ == start) ++at_;  // a lone delimiter of no use here
        return text_.substr(start, at_ - start);
    }

    // White space inside is ignored and an odd last digit is followed by 0;
    // any other character spoils the string.
    Token hex() {
        ++at_;
        Token token{Token::Kind::Hex, {}};
        int high = -1;
        for (; at_ < text_.size() && text_[at_] != '>'; ++at_) {
            if (white(text_[at_])) continue;
            const std::optional<int> digit = hex_digit(text_[at_]);
            if (!digit) {
                token.kind = Token::Kind::Other;
            } else if (high < 0) {
                high = *digit;
            } else {
                token.bytes.push_back(static_cast<char>(high * 16 + *digit));
                high = -1;
            }
        }
        if (at_ < text_.size()) ++at_;
        if (high >= 0) token.bytes.push_back(static_cast<char>(high * 16));
        return token;
    }

    Token literal() {
        int depth = 0;
        for (; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (c == '\\') {
                ++at_;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                ++at_;
                break;
            }
        }
        return {Token::Kind::Other, {}};
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

std::uint32_t big_endian(const std::string& bytes) {
    std::uint32_t value = 0;
    for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

// A full table takes no new codes; known ones are still replaced.
void put(CMapTable& table, std::string code, std::string text) {
    auto found = table.codes.find(code);
    if (found != table.codes.end()) {
        found->second = std::move(text);
    } else if (table.codes.size() < kCMapEntryLimit) {
        table.codes.emplace(std::move(code), std::move(text));
    }
}

std::string range_code(std::uint32_t code, std::size_t width) {
    std::string key;
    if (width == 2) key.push_back(static_cast<char>(code >> 8));
    key.push_back(static_cast<char>(code & 0xFF));
    return key;
}

// The destination of the k-th code of a range that starts at `dst`.
std::string stepped(const std::string& dst, std::uint32_t k) {
    std::string value;
    if (dst.size() < 3) {
        const std::uint32_t unit = (big_endian(dst) + k) & 0xFFFF;
        value.push_back(static_cast<char>(unit >> 8));
        value.push_back(static_cast<char>(unit & 0xFF));
    } else {
        value = dst;
        value.back() = static_cast<char>((static_cast<unsigned char>(value.back()) + k) & 0xFF);
    }
    return value;
}

// One range: lo and hi of one or two bytes and the same length, and a
// destination that steps from its first text or lists one text per code.
void add_range(CMapTable& table, const Token& lo, const Token& hi, const std::vector<Token>& dst) {
    if (lo.bytes.empty() || lo.bytes.size() >= 3 || lo.bytes.size() != hi.bytes.size()) return;
    if (lo.bytes.size() > table.width) table.width = lo.bytes.size();
    const std::uint32_t first = big_endian(lo.bytes);
    const std::uint32_t last = big_endian(hi.bytes);
    if (first > last || table.codes.size() >= kCMapEntryLimit) return;
    for (std::uint32_t code = first; code <= last; ++code) {
        const std::uint32_t k = code - first;
        if (dst.size() == 1) {
            put(table, range_code(code, lo.bytes.size()), utf16be_text(stepped(dst[0].bytes, k)));
        } else if (k < dst.size()) {
            if (dst[k].kind == Token::Kind::Hex) put(table, range_code(code, lo.bytes.size()), utf16be_text(dst[k].bytes));
        } else {
            break;
        }
    }
}

// The operands up to the section's end word, arrays kept as their items
// between Open and Close.
std::vector<Token> section(Tokens& tokens, std::string_view end) {
    std::vector<Token> items;
    for (Token token = tokens.next(); token.kind != Token::Kind::End; token = tokens.next()) {
        if (token.kind == Token::Kind::Word && token.bytes == end) break;
        items.push_back(std::move(token));
    }
    return items;
}

void bfchar_section(CMapTable& table, const std::vector<Token>& items) {
    for (std::size_t k = 0; k + 1 < items.size(); k += 2) {
        const Token& source = items[k];
        const Token& dst = items[k + 1];
        if (source.kind != Token::Kind::Hex || dst.kind != Token::Kind::Hex || source.bytes.empty()) continue;
        if (source.bytes.size() > table.width) table.width = source.bytes.size();
        put(table, source.bytes, utf16be_text(dst.bytes));
    }
}

void bfrange_section(CMapTable& table, const std::vector<Token>& items) {
    for (std::size_t k = 0; k + 2 < items.size();) {
        const Token& lo = items[k];
        const Token& hi = items[k + 1];
        std::vector<Token> dst;
        std::size_t next = k + 3;
        if (items[k + 2].kind == Token::Kind::Open) {
            for (next = k + 3; next < items.size() && items[next].kind != Token::Kind::Close; ++next)
                dst.push_back(items[next]);
            ++next;
        } else if (items[k + 2].kind == Token::Kind::Hex) {
            dst.push_back(items[k + 2]);
        }
        if (lo.kind == Token::Kind::Hex && hi.kind == Token::Kind::Hex && !dst.empty()) add_range(table, lo, hi, dst);
        k = next;
    }
}

}  // namespace

std::string utf16be_text(std::string_view bytes) {
    std::string out;
    const std::size_t units = bytes.size() / 2;
    auto unit_at = [&](std::size_t k) {
        return static_cast<std::uint32_t>((static_cast<unsigned char>(bytes[2 * k]) << 8) |
                                          static_cast<unsigned char>(bytes[2 * k + 1]));
    };
    for (std::size_t k = 0; k < units; ++k) {
        const std::uint32_t unit = unit_at(k);
        if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < units) {
            const std::uint32_t low = unit_at(k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++k;
                continue;
            }
        }
        append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
    return out;
}

CMapTable parse_to_unicode_cmap(std::string_view text) {
    CMapTable table;
    Tokens tokens(text);
    for (Token token = tokens.next(); token.kind != Token::Kind::End; token = tokens.next()) {
        if (token.kind != Token::Kind::Word) continue;
        if (token.bytes == "beginbfchar") {
            bfchar_section(table, section(tokens, "endbfchar"));
        } else if (token.bytes == "beginbfrange") {
            bfrange_section(table, section(tokens, "endbfrange"));
        }
    }
    return table;
}

}  // namespace tolvo::pdftext
