// The SHA-256 digest, from libcrypto.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvo {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

// The digest of the text's bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view text);

}  // namespace tolvo
