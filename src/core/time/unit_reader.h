#pragma once
// The shape of a unit reader: a unit text in, the factor to the canonical unit
// and the canonical unit text out, or nothing when the text is no unit.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tolvo {

using UnitReading = std::pair<double, std::string>;
using UnitReader = std::function<std::optional<UnitReading>(std::string_view)>;

}  // namespace tolvo
