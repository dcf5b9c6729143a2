#pragma once
// The value of one rule match, by the rule's kind: a date, a clock time, a
// signed span or weekday step, a duration, a fixed value or none.

#include <cstdint>
#include <optional>
#include <string>

#include "core/time/timex/compile.h"
#include "core/time/timex/pattern.h"
#include "core/time/timex/timex.h"

namespace tolvo {

struct TimexValue {
  std::optional<std::string> value;
  TimexKind kind = TimexKind::Vague;
  uint8_t grain = kNoGrain;
};

// None when the groups form no valid value (a failed lookup, an impossible
// date, an hour of 25 or more, an amount of 0 where one is needed).
std::optional<TimexValue> normalize_timex_match(const CompiledTimexLocale& locale, const TimexRule& rule,
                                                const TimexPatternMatch& match);

// The amount written in the groups nd, nt with nu, or ns.
std::optional<uint32_t> amount_from_groups(const CompiledTimexLocale& locale, const TimexPatternMatch& match);

}  // namespace tolvo
