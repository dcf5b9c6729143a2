#pragma once

// Indexing a value with `[i]`, `[a..b]`, `[name]` and `[i; j]`.

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "core/syntax/ast.h"
#include "core/value/value.h"

namespace tolvo {

// Names joined by ", ", as messages list a header.
std::string join_names(std::span<const std::string> names);

// Positions count from 1, negative ones from the end; a position outside the value gives Null.
// Spans include both ends and are clamped. A form the value does not take gives its message.
std::expected<Value, std::string> eval_index(const Value& value, const IndexPart& first,
                                             const std::optional<IndexPart>& second);

}  // namespace tolvo
