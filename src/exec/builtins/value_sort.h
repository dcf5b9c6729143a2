#pragma once

// The order a `sort` call puts values in, shared by the sort of the whole context and the sort
// of a stream of values.

#include <cstddef>
#include <span>
#include <vector>

#include "core/syntax/ast.h"
#include "core/value/value.h"
#include "time/unit_reader.h"

namespace tolvo {

// The indexes of `values` in sorted order; equal values keep their order. Without arguments
// the value order decides (a text that reads as a number sorts among the numbers); with
// `atergo` the display texts compare code point by code point from their ends. A collation
// that cannot be had yet (a locale, or the run's locale) is recorded as a run failure and the
// values are ordered as if it had not been asked for.
std::vector<std::size_t> sort_order(const Command& call, std::span<const Value> values, const UnitReader& unit_reader);

}  // namespace tolvo
