// The per-capsa time built-ins: instants (datetime, epoch, isoformat, date),
// their components (year to second, weekday) and ISO texts (isodate,
// isomonth, isoweek), durations (seconds, minutes, hours, days, duration or
// td), %-patterns under a locale (strftime or tfmt, strptime or tp), and
// calendar periods (period, grain).
#pragma once

#include <string_view>

#include "core/syntax/ast.h"
#include "core/time/unit_reader.h"
#include "core/value/value.h"

namespace tolvo {

bool is_time_builtin(std::string_view name);

// The one value of the call: null for a topic without the reading the
// built-in needs.
Value eval_time_builtin(const Command& call, const Value& topic, const UnitReader& unit_reader);

}  // namespace tolvo
