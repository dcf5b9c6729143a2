// The per-capsa dispatcher of the built-ins: one call on one capsa's topic
// gives a list of values (usually one). Refusals are recorded on the run's
// failure channel; the call still gives values so the pipeline goes on.
#pragma once

#include <string_view>
#include <vector>

#include "core/syntax/ast.h"
#include "core/time/unit_reader.h"
#include "core/value/value.h"

namespace tolvo {

std::vector<Value> eval_builtin_call(const Command& call, Value topic, const UnitReader& unit_reader);

}  // namespace tolvo
