// The readings of a value: as a number, a float, a point in time, a length of
// time, or a quantity paired with another value. A value that does not read
// gives none; what none means is the caller's decision.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "core/time/unit_reader.h"
#include "core/value/value.h"

namespace tolvo {

// An Int or a Float: numbers unchanged, texts read with the decimal point.
std::optional<Value> value_to_number(const Value& value);

// Ints, floats, numeric texts, and a quantity's magnitude in its canonical unit.
std::optional<double> value_as_f64(const Value& value);

// A float as a whole number, truncated toward zero and held within the 64-bit bounds; NaN is 0.
int64_t saturating_trunc(double f);

// A point in time known to a grain: an Int is a year, texts are calendar or
// ISO texts, instants and periods are themselves.
std::optional<Period> value_as_instant(const Value& value);

// Seconds and nanoseconds since 1970-01-01T00:00:00 UTC.
std::optional<std::pair<int64_t, uint32_t>> value_as_timestamp(const Value& value);

// Seconds and nanoseconds of a length of time.
std::optional<Duration> value_as_duration(const Value& value);

// value_as_duration, and for a text that is no period text a number with a
// unit that reduces to seconds ("1.5 h").
std::optional<Duration> duration_reading(const Value& value, const UnitReader& unit_reader);

// Two values as comparable magnitudes: two quantities of one unit, or a
// quantity and a number (either side).
std::optional<std::pair<double, double>> quantity_pair(const Value& a, const Value& b,
                                                       const UnitReader& unit_reader);

}  // namespace tolvo
