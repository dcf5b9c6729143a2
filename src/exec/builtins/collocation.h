// The collocation measures of one capsa: `mi`, `t_score` (`tscore`), `dice`, `log_dice`
// (`logdice`), from the co-occurrence count and the two words' counts (and the corpus size).
#pragma once

#include <string_view>

#include "core/syntax/ast.h"
#include "core/value/value.h"

namespace tolvo {

bool is_collocation_measure(std::string_view name);

// Too few counts record the measure's usage and give null; unreadable or impossible counts give
// null.
Value eval_collocation_measure(const Command& call, const Value& topic);

}  // namespace tolvo
