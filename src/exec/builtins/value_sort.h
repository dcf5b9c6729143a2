#pragma once

// The order a `sort` call puts values in, shared by the sort of the whole context and the sort
// of a stream of values.

#include <cstddef>
#include <span>
#include <vector>

#include "core/syntax/ast.h"
#include "core/time/unit_reader.h"
#include "core/value/value.h"

namespace tolvo {

// The indexes of `values` in sorted order; equal values keep their order. With a locale, or
// `atergo`, or both, the display texts of all values compare by that collation (the integers 10
// and 9 sort as 10, 9); a locale the collation library cannot serve is recorded as a run
// failure and the sort goes on without it. Otherwise the run's locale, when it has one, orders
// the texts that read as no number, and the value order decides the rest (a text that reads as
// a number sorts among the numbers).
std::vector<std::size_t> sort_order(const Command& call, std::span<const Value> values, const UnitReader& unit_reader);

}  // namespace tolvo
