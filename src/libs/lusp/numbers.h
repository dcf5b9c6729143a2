// Numbers in lusp values: decimal integers and floats with an optional sign, "+" included, read
// without the locale. Float texts may be "inf", "infinity" or "nan" in any letter case; the
// "nan(...)" form is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvo::lusp {

std::optional<std::int64_t> read_int_text(std::string_view text);
std::optional<double> read_float_text(std::string_view text);

}  // namespace tolvo::lusp
