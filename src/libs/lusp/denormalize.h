// Expanding a wusp stream into the canonical musp stream in one pass: the header rewritten,
// every "$" reference in an annotated data line replaced by the earlier point's value,
// ".!verbatim" removed and the "!:" shorthand spelled out. Everything else is copied as it is.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "libs/lusp/error.h"

namespace tolvo::lusp {

// Fails at the first error; what one call makes is bounded by `kExpansionLimit`.
std::expected<std::string, LuspError> denormalize_stream(std::string_view text);

}  // namespace tolvo::lusp
