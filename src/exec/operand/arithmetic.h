#pragma once

// The one scalar rule of arithmetic: two values combined by an operator, with numbers, texts that
// read as numbers, quantities, instants and durations. It never fails: a pair without a rule
// gives Null, integer overflow falls back to a float.

#include <optional>
#include <string>

#include "core/syntax/ast.h"
#include "core/time/unit_reader.h"
#include "core/value/value.h"

namespace tolvo {

Value arith_values(ArithOp op, const Value& left, const Value& right, const UnitReader& unit_reader);

// None when the operation is not a time operation; else its value (Null, an Instant or a Duration).
std::optional<Value> time_arith(ArithOp op, const Value& left, const Value& right,
                                const UnitReader& unit_reader);

// An Instant or a Duration, copied or read from a text; none otherwise.
std::optional<Value> value_as_time(const Value& value, const UnitReader& unit_reader);

// The body of a header-less table of numbers with no Null cell and rows of one length, read as a
// matrix; null for every other value.
const TableBody* table_as_matrix(const Value& value);

// The names of the fields joined by ", ".
std::string record_field_names(const Record& record);

// Whether every field name of the first record is among those of the second.
bool record_names_match(const Record& first, const Record& second);

}  // namespace tolvo
