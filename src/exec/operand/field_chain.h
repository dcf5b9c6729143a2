#pragma once

// Fields of values: reading one field of a value, and recognising an expression that is nothing
// but a chain of field reads on the topic, so that callers can follow the chain directly.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/syntax/ast.h"
#include "core/value/value.h"

namespace tolvo {

// A List gives the field of each element (to any depth), a Record its first field of that name,
// a Table the column of that name as a List; Null for everything else and for a missing field.
Value value_field(const Value& value, std::string_view name);

// The names of `$_:a:b…` in order (empty for the topic alone); none for any other expression.
std::optional<std::vector<std::string>> field_chain_names(const Expr& expr);
// As above, none also for the topic alone.
std::optional<std::vector<std::string>> field_chain_names_nonempty(const Expr& expr);

// The value reached by following the names one after another.
Value follow_field_chain(Value value, const std::vector<std::string>& names);

}  // namespace tolvo
