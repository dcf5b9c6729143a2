#pragma once
// The compiled locales of the process: each is compiled by the first call
// that needs it, under one lock, and kept until the process ends.

#include <string>

#include "core/time/calendar_names.h"
#include "core/time/timex/compile.h"
#include "core/time/timex/locale.h"

namespace tolvo {

// The compiled tables of the locale code, compiling them on first use.
const CompiledTimexLocale& timex_locale_cache(const std::string& code, const TimexLocale& locale,
                                              const CalendarNames& names);

}  // namespace tolvo
