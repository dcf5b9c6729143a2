#pragma once
// The table of named units and SI prefixes behind the unit reader.

#include <optional>
#include <string_view>

namespace tolvo {

// A unit name resolved against the table: the factor to its expansion and the
// expansion, a unit text in canonical form over the base names.
struct UnitEntry {
  double factor;
  std::string_view expansion;
};

// Looks the name up whole first, then as a prefix and a prefixable unit.
std::optional<UnitEntry> lookup_unit_name(std::string_view name);

// x to the integer n by binary exponentiation, so that every power of a
// factor agrees to the last bit.
double integer_power(double x, int64_t n);

}  // namespace tolvo
