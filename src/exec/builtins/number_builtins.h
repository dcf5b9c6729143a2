// The per-capsa number and quantity built-ins: number (the numeric reading
// of text under a locale), round, floor, ceil, abs, log, log2, log10, exp,
// sqrt, pow, haversine, quantity, convert, and the keyness measures loglik
// and chi2.
#pragma once

#include <string_view>

#include "core/syntax/ast.h"
#include "core/time/unit_reader.h"
#include "core/value/value.h"

namespace tolvo {

bool is_number_builtin(std::string_view name);

// The one value of the call: null for a topic without the reading the
// built-in needs and for a result that is not finite.
Value eval_number_builtin(const Command& call, const Value& topic, const UnitReader& unit_reader);

}  // namespace tolvo
