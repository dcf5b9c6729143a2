// The stream dispatcher of the built-ins: one call over the values of a
// whole context or group (one value per capsa, null for a capsa without
// one) gives a new list of values. Refusals are recorded on the run's
// failure channel and give a single null; nothing fails outward.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/syntax/ast.h"
#include "core/time/unit_reader.h"
#include "core/value/value.h"

namespace tolvo {

// The answer of a catalogue entry whose implementation has not arrived yet.
std::string not_yet_supported_message(std::string_view name);

// The built-in over a stream of values (`@| name`). A table reading whose result is a list
// gives its items, each a value of the stream.
std::vector<Value> eval_builtin_aggregate(const Command& call, std::vector<Value> values,
                                          const UnitReader& unit_reader);
// The same over the items of one capsa, whose results become that capsa's topic: a table
// reading's list stays one value.
std::vector<Value> eval_builtin_aggregate_of_items(const Command& call, std::vector<Value> values,
                                                   const UnitReader& unit_reader);

// The field delimiter of csv: the first byte of a leading "delimiter"
// option with a text, a comma without one or for an empty text.
char csv_delimiter(const Command& call);

// "a frame 3×2 is a table; …" for tables, "… is a library value; …" for
// library values: the refusal of a built-in that does not read them.
std::string table_refusal_note(std::string_view name, const Value& value);

}  // namespace tolvo
