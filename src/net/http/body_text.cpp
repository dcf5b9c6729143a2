#include "net/http/body_text.h"

#include "core/encoding/decoders.h"

namespace tolvo::http {

std::expected<std::string, std::string> body_text(std::string body) {
    const std::size_t valid = encoding_detail::valid_utf8_prefix(body);
    if (valid != body.size())
        return std::unexpected("the response body is not UTF-8 at byte " + std::to_string(valid));
    return body;
}

std::string quoted_error(std::string_view text) {
    if (text.size() <= kQuotedErrorBytes) return std::string(text);
    std::size_t cut = kQuotedErrorBytes;
    // Back to the first byte of a character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    const std::size_t left = text.size() - cut;
    return std::string(text.substr(0, cut)) + "\u2026 (" + std::to_string(left) + (left == 1 ? " byte" : " bytes") +
           " left out)";
}

}  // namespace tolvo::http
