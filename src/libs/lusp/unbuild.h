// A canonical stream (one data point per line, each with its full namepath) written back as
// readable lusp source: points of one namespace as a record line or a block, array elements
// as rows or sections, scalar arrays as a list line or append lines. Nothing is reordered.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "libs/lusp/error.h"

namespace tolvo::lusp {

// The lusp source of a musp or wusp stream; any other text is refused.
std::expected<std::string, LuspError> unbuild(std::string_view stream);

}  // namespace tolvo::lusp
