#include "core/time/timex/locale_records.h"
#include "core/time/timex/number_words.h"

namespace tolvo {
namespace {
// Every locale's tables take the same names: each in a namespace of its own.
namespace de {

using namespace rule;
using W = std::string_view;

constexpr W kSecond[] = {"Sekunde", "Sekunden"};
constexpr W kMinute[] = {"Minute", "Minuten"};
constexpr W kHourWords[] = {"Stunde", "Stunden"};
constexpr W kDay[] = {"Tag", "Tage", "Tagen", "Tages", "Tags"};
constexpr W kWeek[] = {"Woche", "Wochen"};
constexpr W kMonth[] = {"Monat", "Monate", "Monaten", "Monats"};
constexpr W kYear[] = {"Jahr", "Jahre", "Jahren", "Jahres", "Jahrs"};

constexpr W kScale[] = {"hundert", "tausend", "und"};

constexpr NumberedWord kDayParts[] = {
    {0, "morgens"}, {0, "vormittags"}, {1, "nachmittags"}, {1, "abends"}, {2, "nachts"},
};

constexpr W kTodayOrYesterday[] = {"heute", "gestern"};

constexpr TimexRule kRules[] = {
    Date("{d} {M} {y}"),
    Date("{d} {M}"),
    Date("(im )?{M} {y}"),
    Date("(im Jahre?|anno) {y}"),
    Date("im {M}"),
    Date("{dd}\\.{mm}\\.{y}"),
    Time("(um )?{t}( Uhr)?"),
    Time("(um )?{H} Uhr( {p})?"),
    Time("(um )?halb {H}", -30),
    Clock("T00", kHourGrain, "(um )?Mitternacht"),
    Relative("+P2D", "übermorgen"),
    Relative("-P2D", "vorgestern"),
    Relative("+P1D", "am (nächsten|folgenden|anderen) (Tag|Tage|Morgen|Abend)|tags darauf"),
    // Lower case only: the noun Morgen is the morning, not tomorrow.
    Relative("+P1D", "(?-i:morgen)").with_blocked_before(kTodayOrYesterday),
    Relative("-P1D", "gestern|am Vortag|am Tage? zuvor|tags zuvor|am Vorabend"),
    Relative("+P0D", "heute"),
    Relative("+P1W", "(in der )?nächsten? Woche"),
    Relative("-P1W", "(in der )?(letzten?|vorigen?) Woche"),
    Relative("+P1M", "(im )?nächsten Monat"),
    Relative("-P1M", "(im )?(letzten|vorigen) Monat"),
    Relative("+P1Y", "nächstes Jahr|im (nächsten|folgenden) Jahr|im Jahr darauf"),
    Relative("-P1Y", "(letztes|voriges) Jahr|im (letzten|vorigen) Jahr|im Jahr zuvor"),
    Shift(+1, "{a} {u} (später|danach|darauf|nachher)"),
    Shift(+1, "(nach|in) {a} {u}"),
    Shift(-1, "{a} {u} (früher|zuvor|vorher|davor)"),
    Shift(-1, "vor {a} {u}"),
    WeekdayShift(+1, "(am )?(nächsten|folgenden|kommenden) {W}"),
    WeekdayShift(-1, "(am )?(letzten|vorigen|vergangenen) {W}"),
    Vague("an jenem (Abend|Tag|Tage|Morgen)|in jener Nacht"),
    Vague("am selben (Tag|Tage|Abend|Morgen)"),
    Vague("eines (Tages|Abends|Morgens|Nachts)"),
    Vague("bald( darauf)?|kurz (darauf|danach|zuvor)"),
    Vague("(nach|vor) (einigen|mehreren|wenigen) {u}"),
    Vague("(einige|mehrere|wenige|ein paar) {u}( (später|danach|darauf|zuvor|früher|vorher))?"),
    Vague("neulich|kürzlich|damals"),
    Vague("am (Abend|Morgen|Nachmittag|Vormittag)|in der Nacht"),
    Vague("abends|morgens|nachts|mittags"),
    Vague("(am )?{W}"),
    Duration("{a} {u} lang"),
    Duration("{n} {u}"),
};

constexpr TimexLocale kGerman{
    "de",
    {kSecond, kMinute, kHourWords, kDay, kWeek, kMonth, kYear},
    {},
    {},
    "\\.?",
    kScale,
    {},
    kDayParts,
    kRules,
    german_number_words,
    true,
    true,
};

}  // namespace de
}  // namespace

const TimexLocale& german_timex_locale() { return de::kGerman; }

}  // namespace tolvo
