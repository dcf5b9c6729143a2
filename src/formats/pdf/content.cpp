// The lexer reads what it is sure the object reader reads the same way, and
// hands anything else back: malformed numbers and names, stray closing
// brackets and braces, nesting the object reader would warn about, and the
// bytes it treats as spacing although the format does not.
#include "formats/pdf/content.h"

#include <charconv>
#include <cstddef>

namespace tolvo::pdf {

namespace {

using ContentKind = ContentOperand::Kind;

// Arrays inside operands are read this deep.
constexpr int kMaxDepth = 100;
// Tokens after an inline image's "EI" that must read as content for it to
// end the image data.
constexpr int kTokensAfterImage = 10;

enum class Token : std::uint8_t { End, Number, Name, String, ArrayOpen, ArrayClose, DictOpen, DictClose, Word, Bad };

bool white(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

bool delimiter(unsigned char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}

// A vertical tab ends a token for the object reader; the lexer leaves it to it.
bool regular(unsigned char c) { return !white(c) && !delimiter(c) && c != '\v'; }

int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

class Lexer {
public:
    explicit Lexer(std::string_view data, std::size_t at = 0) : data_(data), at_(at) {}

    Token next() {
        skip_space();
        if (at_ == data_.size()) return Token::End;
        const unsigned char c = data_[at_];
        switch (c) {
            case '(': return literal();
            case '<':
                if (peek(1) == '<') {
                    at_ += 2;
                    return Token::DictOpen;
                }
                return hex_string();
            case '>':
                if (peek(1) != '>') return Token::Bad;
                at_ += 2;
                return Token::DictClose;
            case '[': ++at_; return Token::ArrayOpen;
            case ']': ++at_; return Token::ArrayClose;
            case '/': return name();
            case ')':
            case '{':
            case '}':
            case '\v': return Token::Bad;
            default: return word();
        }
    }

    std::size_t at() const { return at_; }
    void seek(std::size_t at) { at_ = at; }
    std::string_view data() const { return data_; }
    double number() const { return number_; }
    std::string_view word_text() const { return word_; }
    const std::string& bytes() const { return bytes_; }

private:
    int peek(std::size_t ahead) const {
        return at_ + ahead < data_.size() ? static_cast<unsigned char>(data_[at_ + ahead]) : -1;
    }

    void skip_space() {
        for (;;) {
            while (at_ < data_.size() && white(data_[at_])) ++at_;
            if (at_ == data_.size() || data_[at_] != '%') return;
            while (at_ < data_.size() && data_[at_] != '\r' && data_[at_] != '\n') ++at_;
        }
    }

    // Escapes as the format gives them; an end of line inside, bare or
    // escaped, as the object reader reads it (CR and CR LF become LF).
    Token literal() {
        bytes_.clear();
        int depth = 1;
        ++at_;
        while (at_ < data_.size()) {
            const char c = data_[at_++];
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0) return Token::String;
            } else if (c == '\r') {
                bytes_ += '\n';
                skip_lf();
                continue;
            } else if (c == '\\') {
                if (at_ == data_.size()) return Token::Bad;
                escape(data_[at_++]);
                continue;
            }
            bytes_ += c;
        }
        return Token::Bad;
    }

    void skip_lf() {
        if (at_ < data_.size() && data_[at_] == '\n') ++at_;
    }

    void escape(char e) {
        switch (e) {
            case 'n': bytes_ += '\n'; return;
            case 'r': bytes_ += '\r'; return;
            case 't': bytes_ += '\t'; return;
            case 'b': bytes_ += '\b'; return;
            case 'f': bytes_ += '\f'; return;
            case '\n': return;
            case '\r': skip_lf(); return;
            default: break;
        }
        if (e < '0' || e > '7') {
            bytes_ += e;
            return;
        }
        // Up to three octal digits; the high-order overflow is ignored.
        unsigned code = static_cast<unsigned>(e - '0');
        for (int more = 0; more < 2 && at_ < data_.size() && data_[at_] >= '0' && data_[at_] <= '7'; ++more)
            code = code * 8 + static_cast<unsigned>(data_[at_++] - '0');
        bytes_ += static_cast<char>(code & 0xFF);
    }

    // Spaces between the digits are ignored; an odd last digit is followed
    // by 0.
    Token hex_string() {
        bytes_.clear();
        ++at_;
        int high = -1;
        while (at_ < data_.size()) {
            const unsigned char c = data_[at_++];
            if (c == '>') {
                if (high >= 0) bytes_ += static_cast<char>(high << 4);
                return Token::String;
            }
            if (white(c)) continue;
            const int value = hex_digit(c);
            if (value < 0) return Token::Bad;
            if (high < 0) {
                high = value;
            } else {
                bytes_ += static_cast<char>(high << 4 | value);
                high = -1;
            }
        }
        return Token::Bad;
    }

    // "#xx" stands for the byte xx, except 00.
    Token name() {
        bytes_.assign(1, '/');
        ++at_;
        while (at_ < data_.size() && regular(data_[at_])) {
            if (data_[at_] != '#') {
                bytes_ += data_[at_++];
                continue;
            }
            const int high = hex_digit(static_cast<unsigned char>(peek(1)));
            const int low = hex_digit(static_cast<unsigned char>(peek(2)));
            if (peek(1) < 0 || peek(2) < 0 || high < 0 || low < 0 || (high == 0 && low == 0)) return Token::Bad;
            bytes_ += static_cast<char>(high << 4 | low);
            at_ += 3;
        }
        return Token::Name;
    }

    Token word() {
        const std::size_t start = at_;
        while (at_ < data_.size() && regular(data_[at_])) ++at_;
        word_ = data_.substr(start, at_ - start);
        const unsigned char first = word_.front();
        if (digit(first) || first == '+' || first == '-' || first == '.') return number_of(word_);
        return Token::Word;
    }

    // [+-] digits, with at most one "." among or around them.
    Token number_of(std::string_view text) {
        const std::size_t sign = text.front() == '+' || text.front() == '-' ? 1 : 0;
        std::size_t digits = 0;
        std::size_t dots = 0;
        for (std::size_t k = sign; k < text.size(); ++k) {
            if (digit(text[k])) {
                ++digits;
            } else if (text[k] == '.') {
                ++dots;
            } else {
                return Token::Bad;
            }
        }
        if (digits == 0 || dots > 1) return Token::Bad;
        if (text.front() == '+') text.remove_prefix(1);
        const char* end = text.data() + text.size();
        if (dots == 0) {
            long long value = 0;
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            if (error != std::errc() || stop != end) return Token::Bad;
            number_ = static_cast<double>(value);
            return Token::Number;
        }
        const auto [stop, error] = std::from_chars(text.data(), end, number_);
        return error == std::errc() && stop == end ? Token::Number : Token::Bad;
    }

    std::string_view data_;
    std::size_t at_;
    double number_ = 0;
    std::string_view word_;
    std::string bytes_;
};

// A word the object reader takes for content when it checks what follows a
// possible end of image data: letters (and "*") alone, or no letters and
// nothing below a space.
bool content_like(std::string_view word) {
    bool alpha = false;
    bool other = false;
    for (const char ch : word) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '*') {
            alpha = true;
        } else if (c < 32 || c >= 128) {
            return false;
        } else {
            other = true;
        }
    }
    return !(alpha && other);
}

// Past an inline image's data to its "EI": the first "EI" with spacing
// before and a delimiter after that content follows. Data in which that
// place is not plain is left to the object reader.
bool skip_image(Lexer& lexer) {
    const std::string_view data = lexer.data();
    const std::size_t start = lexer.at();
    if (start >= data.size() || !white(data[start])) return false;
    std::size_t at = data.find("EI", start + 1);
    // "EI" right after the byte that ends "ID": data of no bytes, or data that begins with
    // "EI", which readers tell apart differently.
    if (at == start + 1) return false;
    while (at != std::string_view::npos && at + 2 < data.size() && regular(data[at + 2]))
        at = data.find("EI", at + 1);
    if (at == std::string_view::npos) return false;
    const auto after = at + 2 < data.size() ? static_cast<unsigned char>(data[at + 2]) : ' ';
    if (after == '\0' || after == '\v' || data[at - 1] == '\0' || !white(data[at - 1])) return false;
    Lexer check(data, at + 2);
    for (int k = 0; k < kTokensAfterImage; ++k) {
        const Token token = check.next();
        if (token == Token::End) break;
        if (token == Token::Bad || (token == Token::Word && !content_like(check.word_text()))) return false;
    }
    lexer.seek(at);
    return true;
}

// The containers open in the operand being read.
class Nesting {
public:
    explicit Nesting(ContentOperands& operands) : operands_(operands) {}

    bool empty() const { return depth_ == 0; }

    // A value, where the innermost container accepts one.
    bool value(ContentKind kind, double number, std::string_view bytes) {
        if (depth_ > 1) return true;
        if (depth_ == 1 && in_dictionary_) {
            if (awaits_key_) {
                if (kind != ContentKind::Name || operands_.find(operands_.back(), bytes)) return false;
                awaits_key_ = false;
                operands_.add_text(kind, bytes);
                return true;
            }
            awaits_key_ = true;
        }
        if (kind == ContentKind::Number) {
            operands_.add_number(number);
        } else if (kind == ContentKind::Name || kind == ContentKind::String) {
            operands_.add_text(kind, bytes);
        } else {
            operands_.add_other();
        }
        return true;
    }

    // Dictionaries only as operands themselves, not inside another.
    bool open(ContentKind kind) {
        if (depth_ == 0) {
            operands_.open(kind);
            in_dictionary_ = kind == ContentKind::Dictionary;
            awaits_key_ = in_dictionary_;
        } else if (kind == ContentKind::Dictionary || (in_dictionary_ && depth_ == 1 && awaits_key_) || depth_ >= kMaxDepth) {
            return false;
        }
        ++depth_;
        return true;
    }

    bool close(ContentKind kind) {
        if (depth_ == 0) return false;
        if (depth_ == 1) {
            if (in_dictionary_ != (kind == ContentKind::Dictionary) || (in_dictionary_ && !awaits_key_)) return false;
            operands_.close();
            depth_ = 0;
            return true;
        }
        if (kind != ContentKind::Array) return false;
        --depth_;
        return value(ContentKind::Other, 0, {});
    }

private:
    ContentOperands& operands_;
    int depth_ = 0;
    bool in_dictionary_ = false;
    bool awaits_key_ = false;
};

}  // namespace

bool read_content(std::string_view data, ContentSink& sink) {
    Lexer lexer(data);
    ContentOperands operands;
    Nesting nesting(operands);
    for (;;) {
        bool fine = true;
        switch (lexer.next()) {
            case Token::End:
                if (!nesting.empty()) return false;
                sink.end();
                return true;
            case Token::Bad: return false;
            case Token::Number: fine = nesting.value(ContentKind::Number, lexer.number(), {}); break;
            case Token::Name: fine = nesting.value(ContentKind::Name, 0, lexer.bytes()); break;
            case Token::String: fine = nesting.value(ContentKind::String, 0, lexer.bytes()); break;
            case Token::ArrayOpen: fine = nesting.open(ContentKind::Array); break;
            case Token::ArrayClose: fine = nesting.close(ContentKind::Array); break;
            case Token::DictOpen: fine = nesting.open(ContentKind::Dictionary); break;
            case Token::DictClose: fine = nesting.close(ContentKind::Dictionary); break;
            case Token::Word: {
                const std::string_view word = lexer.word_text();
                if (word == "true" || word == "false" || word == "null") {
                    fine = nesting.value(ContentKind::Other, 0, {});
                    break;
                }
                if (!nesting.empty()) return false;
                if (!sink.operate(word, operands)) return false;
                operands.clear();
                if (word != "ID") break;
                // The image data is the operand of its "EI".
                if (!skip_image(lexer)) return false;
                operands.add_other();
                break;
            }
        }
        if (!fine) return false;
    }
}

}  // namespace tolvo::pdf
