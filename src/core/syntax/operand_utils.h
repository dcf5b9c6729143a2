#pragma once

// Small services around operands: the field name an operand gives a record field when none is
// written, and the text form of a value for context commands.

#include <optional>
#include <span>
#include <string>

#include "core/syntax/ast.h"
#include "core/value/value.h"

namespace tolvo {

std::optional<std::string> implicit_field_name(const Expr& operand);

// JSON text for a List or a Record, the display form for every other value.
std::string value_display_text(const Value& value);

// The query text of a path's steps, each carrying its own axis; empty without steps.
std::string unparse_path(std::span<const PathItem> steps);

}  // namespace tolvo
