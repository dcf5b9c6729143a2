#include "net/http/secret.h"

#include <cstdlib>

#include "core/encoding/encoding.h"
#include "core/text/white_space.h"

namespace tolvo::http {

std::optional<std::string> secret_refusal(std::string_view name, std::string_view value) {
    for (const char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::string(name) + " holds a control character";
    return std::nullopt;
}

std::expected<std::optional<std::string>, std::string> environment_secret(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !is_utf8(value)) return std::nullopt;
    const std::string_view trimmed = trim_white_space(value);
    if (trimmed.empty()) return std::nullopt;
    if (std::optional<std::string> refusal = secret_refusal(name, trimmed)) return std::unexpected(std::move(*refusal));
    return std::string(trimmed);
}

}  // namespace tolvo::http
