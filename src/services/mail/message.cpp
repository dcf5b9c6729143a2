#include "services/mail/message.h"

#include "core/codec/base_encoding.h"
#include "core/text/ascii_case.h"
#include "core/text/white_space.h"

namespace tolvo::mail {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The "Q" encoding: "_" a blank, "=XX" the byte XX; an "=" too near the end
// to hold two digits stays as it is.
std::optional<std::string> q_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && text.size() - i > 2) {
            const int high = hex_digit(text[i + 1]);
            const int low = hex_digit(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// One encoded word whose "=?" stands at `start`: its text and the position
// after its "?=", or none.
std::optional<std::pair<std::string, std::size_t>> encoded_word(std::string_view value, std::size_t start) {
    const std::size_t charset_end = value.find('?', start + 2);
    if (charset_end == std::string_view::npos) return std::nullopt;
    const std::size_t encoding_end = value.find('?', charset_end + 1);
    if (encoding_end == std::string_view::npos) return std::nullopt;
    const std::size_t text_end = value.find("?=", encoding_end + 1);
    if (text_end == std::string_view::npos) return std::nullopt;
    std::string_view charset = value.substr(start + 2, charset_end - start - 2);
    charset = charset.substr(0, charset.find('*'));  // an RFC 2231 language goes
    const std::string_view encoding = value.substr(charset_end + 1, encoding_end - charset_end - 1);
    const std::string_view text = value.substr(encoding_end + 1, text_end - encoding_end - 1);
    std::optional<std::string> bytes;
    if (encoding == "B" || encoding == "b") bytes = base64_decode(text);
    else if (encoding == "Q" || encoding == "q") bytes = q_decode(text);
    if (!bytes) return std::nullopt;
    std::optional<std::string> decoded = decode_with_label(*bytes, charset);
    if (!decoded) return std::nullopt;
    return std::pair{std::move(*decoded), text_end + 2};
}

void add_field(HeaderFields& headers, std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    headers.emplace_back(ascii_lower(trim_white_space(line.substr(0, colon))),
                         std::string(trim_white_space(line.substr(colon + 1))));
}

}  // namespace

std::string decode_encoded_words(std::string_view value) {
    std::string out;
    bool after_word = false;
    std::size_t pos = 0;
    while (true) {
        const std::size_t start = value.find("=?", pos);
        if (start == std::string_view::npos) {
            out.append(value.substr(pos));
            return out;
        }
        const std::string_view gap = value.substr(pos, start - pos);
        if (!after_word || !trim_white_space(gap).empty()) out.append(gap);
        if (std::optional<std::pair<std::string, std::size_t>> word = encoded_word(value, start)) {
            out += word->first;
            pos = word->second;
            after_word = true;
        } else {
            out += "=?";
            pos = start + 2;
            after_word = false;
        }
    }
}

ParsedMessage parse_message(std::string_view text) {
    ParsedMessage message;
    const std::size_t crlf = text.find("\r\n\r\n");
    const std::size_t lf = text.find("\n\n");
    std::string_view header = text;
    if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf)) {
        header = text.substr(0, crlf);
        message.body = std::string(text.substr(crlf + 4));
    } else if (lf != std::string_view::npos) {
        header = text.substr(0, lf);
        message.body = std::string(text.substr(lf + 2));
    }
    std::size_t start = 0;
    while (start <= header.size()) {
        std::size_t end = header.find('\n', start);
        if (end == std::string_view::npos) end = header.size();
        std::string_view line = header.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        start = end + 1;
        const bool continues = !line.empty() && (line.front() == ' ' || line.front() == '\t');
        if (continues && !message.headers.empty()) {
            std::string& value = message.headers.back().second;
            value += ' ';
            value += trim_white_space(line);
        } else {
            add_field(message.headers, line);
        }
    }
    for (auto& field : message.headers)
        if (field.second.find("=?") != std::string::npos) field.second = decode_encoded_words(field.second);
    return message;
}

const std::string* first_field(const HeaderFields& headers, std::string_view name) {
    for (const auto& [field, value] : headers)
        if (field == name) return &value;
    return nullptr;
}

std::vector<std::string_view> message_id_pieces(std::string_view value) {
    std::vector<std::string_view> pieces;
    std::string_view rest = trim_white_space(value);
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && white_space_prefix(rest.substr(end)) == 0) ++end;
        pieces.push_back(bare_message_id(rest.substr(0, end)));
        rest = trim_leading_white_space(rest.substr(end));
    }
    return pieces;
}

std::string_view bare_message_id(std::string_view id) {
    while (!id.empty() && id.front() == '<') id.remove_prefix(1);
    while (!id.empty() && id.back() == '>') id.remove_suffix(1);
    return id;
}

}  // namespace tolvo::mail
