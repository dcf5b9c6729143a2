// Cutting RTF bytes into tokens, one at a time.
#include <algorithm>
#include <charconv>

#include "text/readers/rtf/tokens.h"

namespace tolvo::rtf {

namespace {

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int hex_digit(unsigned char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of the two characters of a "\'" escape; a leading "+" is taken
// as a sign, as an unsigned parse of them would.
std::optional<std::uint8_t> hex_pair(unsigned char a, unsigned char b) {
    const int low = hex_digit(b);
    if (low < 0) return std::nullopt;
    if (a == '+') return static_cast<std::uint8_t>(low);
    const int high = hex_digit(a);
    if (high < 0) return std::nullopt;
    return static_cast<std::uint8_t>(high * 16 + low);
}

bool plain_byte(unsigned char c) { return c < 0x80 && c != '\\' && c != '{' && c != '}' && c != '\r' && c != '\n'; }

}  // namespace

const RtfToken& RtfTokenizer::peek() {
    if (!ahead_) ahead_ = scan();
    return *ahead_;
}

RtfToken RtfTokenizer::next() {
    if (ahead_) {
        RtfToken token = *ahead_;
        ahead_.reset();
        return token;
    }
    return scan();
}

RtfToken RtfTokenizer::scan() {
    RtfToken token;
    while (pos_ < bytes_.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes_[pos_]);
        if (plain_byte(c)) {
            const std::size_t start = pos_;
            while (pos_ < bytes_.size() && plain_byte(static_cast<unsigned char>(bytes_[pos_]))) ++pos_;
            token.kind = RtfToken::Kind::Text;
            token.text = bytes_.substr(start, pos_ - start);
            return token;
        }
        if (c == '\r' || c == '\n') {
            ++pos_;
            continue;
        }
        if (c == '{' || c == '}') {
            ++pos_;
            token.kind = c == '{' ? RtfToken::Kind::GroupOpen : RtfToken::Kind::GroupClose;
            return token;
        }
        if (c >= 0x80) {
            ++pos_;
            token.kind = RtfToken::Kind::Byte;
            token.value = c;
            return token;
        }
        if (control(token)) return token;
    }
    return token;
}

// At a backslash: a token when one is made; a bad escape makes none, and a
// backslash or escape cut off by the end of the input ends it.
bool RtfTokenizer::control(RtfToken& token) {
    if (pos_ + 1 >= bytes_.size()) {
        pos_ = bytes_.size();
        return false;
    }
    const unsigned char c = static_cast<unsigned char>(bytes_[pos_ + 1]);
    if (c == '\'') {
        if (pos_ + 4 > bytes_.size()) {
            pos_ = bytes_.size();
            return false;
        }
        const std::optional<std::uint8_t> value =
            hex_pair(static_cast<unsigned char>(bytes_[pos_ + 2]), static_cast<unsigned char>(bytes_[pos_ + 3]));
        pos_ += 4;
        if (!value) return false;
        token.kind = RtfToken::Kind::Byte;
        token.value = *value;
        return true;
    }
    if (is_letter(c)) {
        control_word(token);
        return true;
    }
    pos_ += 2;
    if (c == '\n' || c == '\r') {
        // A backslash ending its line is a paragraph break: the Cocoa text
        // system ends every paragraph so.
        token.kind = RtfToken::Kind::ControlWord;
        token.text = "par";
        return true;
    }
    token.kind = RtfToken::Kind::ControlSymbol;
    token.value = c;
    return true;
}

void RtfTokenizer::control_word(RtfToken& token) {
    const std::size_t start = ++pos_;
    while (pos_ < bytes_.size() && is_letter(static_cast<unsigned char>(bytes_[pos_]))) ++pos_;
    token.kind = RtfToken::Kind::ControlWord;
    token.text = bytes_.substr(start, pos_ - start);
    if (pos_ < bytes_.size() && (bytes_[pos_] == '-' || is_digit(static_cast<unsigned char>(bytes_[pos_])))) {
        const std::size_t number = pos_++;
        while (pos_ < bytes_.size() && is_digit(static_cast<unsigned char>(bytes_[pos_]))) ++pos_;
        std::int32_t value = 0;
        const char* first = bytes_.data() + number;
        const char* last = bytes_.data() + pos_;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc() && end == last) token.param = value;
    }
    if (pos_ < bytes_.size() && bytes_[pos_] == ' ') ++pos_;
    // A binary payload is data, whatever bytes it holds: left to the
    // tokenizer, its braces would close groups.
    if (token.text == "bin" && token.param && *token.param > 0)
        pos_ += std::min<std::size_t>(static_cast<std::size_t>(*token.param), bytes_.size() - pos_);
}

const Encoding& rtf_document_encoding(std::string_view bytes) {
    const std::optional<std::string> label = sniff_rtf_codepage(bytes);
    const Encoding* encoding = label ? encoding_for_label(*label) : nullptr;
    return encoding != nullptr ? *encoding : *encoding_for_label("windows-1252");
}

void append_byte_run(std::string& out, std::string_view run, const Encoding& encoding) {
    const Encoding* chosen = &encoding;
    if (run.starts_with("\xEF\xBB\xBF")) chosen = &utf8_encoding(), run.remove_prefix(3);
    else if (run.starts_with("\xFF\xFE")) chosen = &utf16le_encoding(), run.remove_prefix(2);
    else if (run.starts_with("\xFE\xFF")) chosen = &utf16be_encoding(), run.remove_prefix(2);
    out += decode_with_encoding(run, *chosen, EncodingChoice::Declared).text;
}

void append_one_byte(std::string& out, std::uint8_t byte, const Encoding& encoding) {
    const char c = static_cast<char>(byte);
    out += decode_with_encoding(std::string_view(&c, 1), encoding, EncodingChoice::Declared).text;
}

std::optional<std::uint32_t> rtf_unicode_value(std::int32_t param) {
    const std::int64_t value = param < 0 ? std::int64_t{param} + 65536 : param;
    if (value < 0 || value > 0x10FFFF) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

}  // namespace tolvo::rtf
