#pragma once

// Key texts of values: how capsae with different registers are told apart.

#include <cstdint>
#include <string>

#include "core/value/value.h"

namespace tolvo {

// Lists of this many items or more are keyed by count and digest instead of their text.
inline constexpr std::size_t kListKeyDigestFrom = 16;

// The value's display text; a list of 16 items or more gives "@list:", its item count, ":" and
// its digest as 16 lowercase hexadecimal digits.
std::string value_key_text(const Value& value);

// SipHash-1-3 under the zero key over each item's display text followed by the byte 0xFF, so it
// is the same in every process. The last list asked about is remembered per thread (without
// keeping it alive).
std::uint64_t list_digest_cached(const Value& list);

}  // namespace tolvo
