// The scalar kinds a table column can take, the conversion of a value to a
// kind, and the typing of columns by the narrowest kind all cells accept.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value/value.h"

namespace tolvo {

// In the order they are tried; text is the top kind every scalar has.
enum class ScalarKind : uint8_t {
  Boolean = 0,
  Integer = 1,
  Float = 2,
  Instant = 3,
  Duration = 4,
  Period = 5,
  Quantity = 6,
  Text = 7,
};

// "boolean", "integer", ..., "text": the words the `types` reading prints.
std::string_view scalar_kind_name(ScalarKind kind);

// The value converted to the kind, or none. Null converts to Null for every
// kind; texts are read with the built-in unit table.
std::optional<Value> convert_to_kind(const Value& value, ScalarKind kind);

struct InferredKind {
  ScalarKind kind = ScalarKind::Boolean;
  ValueList values;  // converted, in input order
};

// The first kind that every value converts to; quantities must also share
// one canonical unit. An empty list, or Nulls only, is boolean.
InferredKind infer_scalar_kind(ValueList values);

// Every column converted to its inferred kind; a row too short for a column
// is lengthened with Null. The header is kept as it is.
TableBody type_table_columns(std::optional<std::vector<std::string>> header, std::vector<ValueList> rows);

// A headerless table whose cells all take one inferred kind; every row
// keeps its own length.
TableBody typed_array(std::vector<ValueList> rows);

// One kind per column index in [first, end): the kind of the first non-Null
// cell down the column, text when the column has none.
std::vector<ScalarKind> column_kinds(const TableBody& table, size_t first, size_t end);

// One kind name per column: the kind of the first non-Null cell down the
// column, text when there is none. No text is read here.
Value column_types_value(const TableBody& table);

}  // namespace tolvo
