#pragma once
// Quantities: a number with a unit of measure, held as a magnitude in the SI
// base units (with the byte as one more base) and a canonical unit text.

#include <optional>
#include <string>
#include <string_view>

#include "core/time/unit_reader.h"

namespace tolvo {

// The number and the unit text as they were written ("42" and "km").
struct QuantityWritten {
  double number = 0.0;
  std::string unit;

  friend bool operator==(const QuantityWritten&, const QuantityWritten&) = default;
};

struct Quantity {
  double magnitude = 0.0;  // in the canonical unit
  std::string unit;        // canonical unit text, e.g. "kg*m^2/s^3", "1/s"
  std::optional<QuantityWritten> written;

  friend bool operator==(const Quantity&, const Quantity&) = default;
};

// What parse_quantity reads from a text such as "42 km".
struct QuantityReading {
  std::string unit;       // canonical unit text
  double magnitude = 0.0; // number times the unit's factor
  double number = 0.0;    // as written
  std::string written_unit;
};

// Reads a unit expression such as "km/h" or "kg*m^2/s^3": the factor that
// turns a number in that unit into the canonical unit, and the canonical text.
std::optional<UnitReading> normalize_unit_expr(std::string_view text);

// The same reading without the refusal of a pure time: h reads as 3600 s.
// Durations read their units with it.
std::optional<UnitReading> read_unit_expr(std::string_view text);

// Reads "<number> <unit>" with the given unit reader; a bare number, a pure
// time unit or a dimensionless unit gives no reading.
std::optional<QuantityReading> parse_quantity(std::string_view text, const UnitReader& unit_reader);

Quantity quantity_from_reading(QuantityReading reading);

}  // namespace tolvo
