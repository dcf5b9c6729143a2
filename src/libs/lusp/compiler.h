// Compiling a lusp source into a wusp stream: every value becomes one data point line with an
// absolute namespace, a field name and a canonical type annotation. Scopes, variables, lists,
// templates, arrays, maps and metadata lines are resolved here; field references stay in the
// values for `denormalize_stream`.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "libs/lusp/error.h"
#include "libs/lusp/resolver.h"

namespace tolvo::lusp {

// What one compile or one expansion may make in all; variables and lists copy text, so a few
// doubling lines could otherwise ask for terabytes.
inline constexpr std::size_t kExpansionLimit = 268435456;
// "expansion exceeds 268435456 bytes"
LuspError expansion_error();

std::expected<std::string, LuspError> compile_lusp_text(std::string_view text, LuspResolver& resolver);

}  // namespace tolvo::lusp
