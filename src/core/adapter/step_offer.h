// The one predicate form that a step hands to its adapter as a `StepValueTest`:
// a property read by name compared for equality with a text literal.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "core/syntax/ast.h"
#include "core/value/value.h"

namespace tolvo {

// A property read by name (`::name`, no steps, no anchor) compared with a
// literal, with any comparison operator: the property name, the operator and
// the literal, all borrowed from the predicate.
struct PropertyComparison {
    std::string_view property;
    CompareOp op = CompareOp::Eq;
    const Value* value = nullptr;
};
std::optional<PropertyComparison> property_comparison(const Predicate& predicate);

// `::name = "text"`: the property name and the literal, both borrowed from the
// predicate; none for every other form (another operator, a combination, a
// left side with steps or an anchor, a literal that is not a text).
std::optional<std::pair<std::string_view, const Value*>> plain_text_literal(const Predicate& predicate);

}  // namespace tolvo
