#pragma once

// How two values compare under the operators of a condition: the value-aware equality behind
// `=` and `!=`, the order behind `<` `<=` `>` `>=`, the list rules, the glob test of a pattern,
// and the reading of literal texts as the typed values they denote.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/syntax/ast.h"
#include "core/time/unit_reader.h"
#include "core/value/plain_compare.h"
#include "core/value/value.h"

namespace tolvo {

// "null", "a boolean", "a number", "text", "a list", "a record", "an instant", "a duration",
// "a period", "a quantity", "an array 2×3" / "a frame 2×3", or a library value's own words.
std::string describe_value(const Value& value);

// The scalar equality of `=`. Texts are read as numbers, instants, durations, periods or
// quantities when the other side asks for it; records, tables and nested lists equal nothing.
// A library value against another kind records a run failure and is unequal.
bool eval_comparison(const Value& left, const Value& right, const UnitReader& unit_reader);

// The order behind `<` `<=` `>` `>=`; none for pairs that have no order.
std::optional<ValueOrder> order_values(const Value& left, const Value& right,
                                       const UnitReader& unit_reader);

// One operator over two values, with the rules for lists on either side.
bool compare_collections(const Value& left, CompareOp op, const Value& right,
                         const UnitReader& unit_reader);

// Membership of a text in a list of texts by exact bytes, through a per-thread set of the last
// list asked about. None when an element is not a text.
std::optional<bool> text_list_contains(const Value& list, std::string_view text);

// The glob test of a pattern comparison: Null never matches, other values by their display text.
bool value_text_matches(std::span<const PatternSegment> segments, const Value& value);
bool pattern_matches(std::span<const PatternSegment> segments, std::string_view text);

// A text written as a literal operand read as an instant, a duration or a quantity, the first
// reading that succeeds winning; any other operand or value comes back unchanged.
Value coerce_for_comparison(const Expr& operand, Value value, const UnitReader& unit_reader);

// Whether a path's query text holds none of the markup through which a path reads the state of
// the capsa being evaluated, so that its result may be memoised under that text.
bool is_literal_text(std::string_view text);

}  // namespace tolvo
