// `pivot` and `melt`: records between the long form (row, column, value) and the wide form (one
// record per row, a field per column). Each gives its records or one message, whole.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/syntax/ast.h"
#include "core/value/value.h"

namespace tolvo {

bool is_reshape_builtin(std::string_view name);

// The message is complete, the built-in's name included.
std::expected<std::vector<Value>, std::string> eval_reshape_builtin(const Command& call, std::span<const Value> values);

}  // namespace tolvo
