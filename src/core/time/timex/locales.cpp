#include <array>
#include <utility>

#include "core/time/timex/locale.h"
#include "core/time/timex/locale_records.h"

namespace tolvo {

const TimexLocale* timex_locale(std::string_view code) {
  using Record = const TimexLocale& (*)();
  static constexpr std::array<std::pair<std::string_view, Record>, 11> kRecords = {{
      {"en", english_timex_locale},
      {"ru", russian_timex_locale},
      {"de", german_timex_locale},
      {"fr", french_timex_locale},
      {"es", spanish_timex_locale},
      {"it", italian_timex_locale},
      {"pt", portuguese_timex_locale},
      {"tr", turkish_timex_locale},
      {"ar", arabic_timex_locale},
      {"zh", chinese_timex_locale},
      {"ja", japanese_timex_locale},
  }};
  for (const auto& [name, record] : kRecords)
    if (name == code) return &record();
  return nullptr;
}

}  // namespace tolvo
