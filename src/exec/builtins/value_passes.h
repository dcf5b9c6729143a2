// Single passes over the value list of an aggregate built-in: the selections
// of `unique`, `hapax` and `combinations` and the kind names of `types`. Each
// consumes its input and keeps the input order. Values are the same item
// when their sort keys are equal.
#pragma once

#include <cstddef>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/time/unit_reader.h"
#include "core/value/kinds.h"
#include "core/value/order.h"
#include "core/value/sort_key_hash.h"
#include "core/value/value.h"

namespace tolvo {

using SortKeyCounts = std::unordered_map<SortKey, std::size_t, SortKeyHash, SortKeyEqual>;

// How often the sort key of each non-null value occurs.
SortKeyCounts count_sort_keys(std::span<const Value> values, const UnitReader& unit_reader);

// The non-null values whose key occurs once in `counts`, which was counted
// from these values.
std::vector<Value> hapax_values(std::vector<Value> values, const SortKeyCounts& counts,
                                const UnitReader& unit_reader);

// The first value of each sort key; one null at most survives.
std::vector<Value> distinct_values(std::vector<Value> values, const UnitReader& unit_reader);

// The first non-null value of each sort key.
std::vector<Value> distinct_non_null_values(std::vector<Value> values, const UnitReader& unit_reader);

// Each kind as the text of its name: "boolean", "integer", ..., "text".
std::vector<Value> column_kind_names(std::span<const ScalarKind> kinds);

}  // namespace tolvo
