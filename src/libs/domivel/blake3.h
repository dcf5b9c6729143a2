// BLAKE3 in its default mode: the unkeyed hash with the 32-byte output. The
// portable form of the algorithm; inputs are hashed whole.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tolvo::domivel {

using Blake3Digest = std::array<std::uint8_t, 32>;

Blake3Digest blake3(std::string_view bytes);

}  // namespace tolvo::domivel
