#include "net/http/body_text.h"

#include "core/encoding/decoders.h"

namespace tolvo::http {

std::expected<std::string, std::string> body_text(std::string body) {
    const std::size_t valid = encoding_detail::valid_utf8_prefix(body);
    if (valid != body.size())
        return std::unexpected("the response body is not UTF-8 at byte " + std::to_string(valid));
    return body;
}

}  // namespace tolvo::http
