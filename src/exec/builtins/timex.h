// The `timex` built-in: the time expressions of the topic text, one record
// per expression with its text, position, kind, value and grain.
#pragma once

#include <vector>

#include "core/syntax/ast.h"
#include "core/time/timex/timex.h"
#include "core/value/value.h"

namespace tolvo {

// One record per mention, in order: "text", "at", "kind", "value" (null
// without one) and "grain" (null without one).
std::vector<Value> timex_mention_records(std::vector<TimexMatch> mentions);

// The records of the topic's expressions in the language of argument 1
// (default "en"); a null topic and an unknown language give no values, the
// latter after recording its message.
std::vector<Value> eval_timex(const Command& call, const Value& topic);

}  // namespace tolvo
