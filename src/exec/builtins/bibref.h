// The `bibref` built-in: the topic text read as one reference-list entry
// under a citation standard, as a record of its fields.
#pragma once

#include "core/syntax/ast.h"
#include "core/value/value.h"

namespace tolvo {

// The record of fields, then "genus" and "label"; null when the topic is no
// text or reads as no reference; an unknown standard is recorded as the
// run's error and gives null.
Value eval_bibref(const Command& call, const Value& topic);

}  // namespace tolvo
