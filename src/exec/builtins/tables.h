// The record and table built-ins: `#` (and its layout form `#(3)`, `#(@(a; b))`), `@`/`rows`,
// `%`/`columns`, `transpose`, `dim`, `types`, `header`, `keys`, `values`, `flatten`,
// `row-to-header` and `header-to-row`. Each takes one value and gives a value or a message; the
// dispatchers record a message as "NAME: " + message.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/syntax/ast.h"
#include "core/value/value.h"

namespace tolvo {

bool is_table_builtin(std::string_view name);

std::expected<Value, std::string> eval_table_builtin(const Command& call, Value value);

// The reading of a value as a table: tables unchanged, lists of records, of lists or of plain
// values, records of lists; every built table typed by column.
std::expected<Value, std::string> table_reading(Value value);

}  // namespace tolvo
