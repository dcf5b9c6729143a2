// The `[]` built-in (`| [n]`, `| [a..b]`, `@| [n]`) and `cell(i; j)`: the index brackets of a value
// called as built-ins. Each gives a value or a message the dispatcher records behind the name.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/syntax/ast.h"
#include "core/value/value.h"

namespace tolvo {

bool is_index_builtin(std::string_view name);

std::expected<Value, std::string> eval_index_builtin(const Command& call, const Value& value);

}  // namespace tolvo
