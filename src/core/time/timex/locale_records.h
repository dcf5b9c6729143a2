#pragma once
// The eleven locale records, one file each.

#include "core/time/timex/locale.h"

namespace tolvo {

const TimexLocale& english_timex_locale();
const TimexLocale& german_timex_locale();
const TimexLocale& french_timex_locale();
const TimexLocale& spanish_timex_locale();
const TimexLocale& italian_timex_locale();
const TimexLocale& portuguese_timex_locale();
const TimexLocale& russian_timex_locale();
const TimexLocale& turkish_timex_locale();
const TimexLocale& arabic_timex_locale();
const TimexLocale& chinese_timex_locale();
const TimexLocale& japanese_timex_locale();

}  // namespace tolvo
