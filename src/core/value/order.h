// One total order over all values, and the typed index keys under which
// per-run value indexes file scalars. Texts that read as numbers,
// quantities, durations or ISO instants sort among the numbers.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "core/time/unit_reader.h"
#include "core/value/value.h"

namespace tolvo {

// The ranks of sort keys, lowest first.
enum class SortKeyKind : uint8_t { Null = 0, Boolean = 1, Number = 2, Period = 3, Text = 4, List = 5, Other = 6 };

// The comparison key of a value. Only the text kinds hold a text, so a
// number key never allocates.
struct SortKey {
  SortKeyKind kind = SortKeyKind::Null;
  bool boolean = false;
  double number = 0.0;
  // Breaks ties between integers above 2^53 that share one float.
  int64_t exact = 0;
  int64_t period_start = 0;
  Grain grain = Grain::Year;
  std::string text;
};

// A key over the IEEE total order: negative NaN, -inf, negatives, -0, +0,
// positives, +inf, positive NaN.
int64_t total_order_bits(double f);

SortKey value_sort_key(const Value& value, const UnitReader& unit_reader);
// The form the sort routines call, reusing the slot's text buffer.
void value_sort_key_into(SortKey& slot, const Value& value, const UnitReader& unit_reader);
std::weak_ordering compare_sort_keys(const SortKey& a, const SortKey& b);
std::weak_ordering compare_values(const Value& a, const Value& b, const UnitReader& unit_reader);

// "0:", "b:true", "n:1000", "s:apple"; none for lists, records, tables, the
// time variants, quantities and library values, which are not indexed.
std::optional<std::string> value_index_key(const Value& value);

}  // namespace tolvo
