#pragma once

// The two dispatchers of the built-in catalogue as the command stages reach them: one built-in
// applied to one value, and one applied to the values of a whole stream. Neither fails: a
// refusal is recorded on the run and the dispatcher still answers with values.
//
// Of the catalogue only the stream built-ins `count`, `json` and `jsonl` answer here so far; every
// other catalogue name records that it is not yet supported.

#include "core/ast.h"
#include "core/value.h"
#include "time/unit_reader.h"

namespace tolvo {

// The message recorded for a catalogue name whose body is not built.
std::string not_yet_supported_message(std::string_view name);

// The values a built-in gives for one topic (Null for a capsa without one).
ValueList eval_builtin_call(const Command& call, Value topic, const UnitReader& unit_reader);

// The values a built-in gives for a stream of item values, one per capsa in order.
ValueList eval_builtin_aggregate(const Command& call, ValueList items, const UnitReader& unit_reader);

}  // namespace tolvo
