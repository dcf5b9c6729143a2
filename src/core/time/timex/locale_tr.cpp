#include "core/time/timex/locale_records.h"
#include "core/time/timex/number_words.h"

namespace tolvo {
namespace {
// Every locale's tables take the same names: each in a namespace of its own.
namespace tr {

using namespace rule;
using W = std::string_view;

constexpr W kSecond[] = {"saniye"};
constexpr W kMinute[] = {"dakika"};
constexpr W kHourWords[] = {"saat"};
constexpr W kDay[] = {"gün"};
constexpr W kWeek[] = {"hafta"};
constexpr W kMonth[] = {"ay"};
constexpr W kYear[] = {"yıl", "sene"};

constexpr W kScale[] = {"bin"};

constexpr TimexRule kRules[] = {
    Date("{d} {M} {y}"),
    Date("{d} {M}"),
    Date("{M} {y}"),
    Date("{y} (yılında|yılı|senesinde)"),
    Date("{dd}\\.{mm}\\.{y}"),
    Time("(saat )?{t}"),
    Time("saat {H}"),
    Clock("T00", kHourGrain, "gece yarısı"),
    Relative("+P2D", "öbür gün"),
    Relative("-P2D", "evvelsi gün"),
    Relative("+P1D", "ertesi (gün|sabah)|yarın"),
    Relative("-P1D", "dün|önceki gün"),
    Relative("+P0D", "bugün"),
    Relative("+P1W", "(ertesi|gelecek) hafta|haftaya"),
    Relative("-P1W", "geçen hafta"),
    Relative("+P1M", "(ertesi|gelecek) ay"),
    Relative("-P1M", "geçen ay"),
    Relative("+P1Y", "(ertesi|gelecek) (yıl|sene)"),
    Relative("-P1Y", "geçen (yıl|sene)"),
    Shift(+1, "{n} {u} sonra"),
    Shift(-1, "{n} {u} (önce|evvel)"),
    WeekdayShift(+1, "(gelecek|önümüzdeki|ertesi) {W}"),
    WeekdayShift(-1, "geçen {W}"),
    Vague("o (akşam|gece|gün|sabah|yıl|hafta)"),
    Vague("bir (gün|akşam|gece|sabah)"),
    Vague("yakında|az sonra|biraz sonra|kısa süre sonra"),
    Vague("birkaç {u}( (sonra|önce|evvel))?"),
    Vague("geçenlerde|bir zamanlar"),
    Vague("{W}( günü)?"),
    Duration("{n} {u}( boyunca)?"),
};

constexpr TimexLocale kTurkish{
    "tr",
    {kSecond, kMinute, kHourWords, kDay, kWeek, kMonth, kYear},
    {},
    {},
    "\\.?",
    kScale,
    {},
    {},
    kRules,
    turkish_number_words,
    true,
    false,
};

}  // namespace tr
}  // namespace

const TimexLocale& turkish_timex_locale() { return tr::kTurkish; }

}  // namespace tolvo
