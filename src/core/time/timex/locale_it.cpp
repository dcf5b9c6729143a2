#include "core/time/timex/locale_records.h"
#include "core/time/timex/number_words.h"

namespace tolvo {
namespace {
// Every locale's tables take the same names: each in a namespace of its own.
namespace it {

using namespace rule;
using W = std::string_view;

constexpr W kSecond[] = {"secondo", "secondi"};
constexpr W kMinute[] = {"minuto", "minuti"};
constexpr W kHourWords[] = {"ora", "ore"};
constexpr W kDay[] = {"giorno", "giorni"};
constexpr W kWeek[] = {"settimana", "settimane"};
constexpr W kMonth[] = {"mese", "mesi"};
constexpr W kYear[] = {"anno", "anni"};

constexpr W kScale[] = {"mille", "mila"};

constexpr NumberedWord kDayParts[] = {
    {0, "di mattina"}, {0, "del mattino"}, {1, "del pomeriggio"},
    {1, "di sera"},    {1, "della sera"},  {2, "di notte"},
};

constexpr TimexRule kRules[] = {
    Date("(il |l')?{d} {M} {y}"),
    Date("(il |l')?{d} {M}"),
    Date("(nel |di |in )?{M} (del )?{y}"),
    Date("nel {y}"),
    Date("(nell'anno|l'anno) {y}"),
    Date("(in|a) {M}"),
    Date("{dd}/{mm}/{y}"),
    Time("(alle |all')?{t}"),
    Time("alle {H}( {p})?"),
    Clock("T13", kHourGrain, "all'una del pomeriggio"),
    Clock("T01", kHourGrain, "all'una"),
    Clock("T12", kHourGrain, "(a )?mezzogiorno"),
    Clock("T00", kHourGrain, "(a )?mezzanotte"),
    Relative("+P2D", "dopodomani"),
    Relative("-P2D", "l'altro ieri|ieri l'altro|avantieri"),
    Relative("+P1D", "il giorno (dopo|seguente|successivo)|(all'|l')indomani|domani"),
    Relative("+P1D", "(la mattina|il mattino|la sera) (dopo|seguente)"),
    Relative("-P1D", "il giorno (prima|precedente|innanzi)|la vigilia|la (sera|notte) prima|ieri"),
    Relative("+P0D", "oggi"),
    Relative("+P1W", "la settimana (dopo|seguente|successiva|prossima|ventura)"),
    Relative("-P1W", "la settimana (prima|precedente|scorsa|passata)"),
    Relative("+P1M", "il mese (dopo|seguente|successivo|prossimo|venturo)"),
    Relative("-P1M", "il mese (prima|precedente|scorso|passato)"),
    Relative("+P1Y", "l'anno (dopo|seguente|successivo|prossimo|venturo)"),
    Relative("-P1Y", "l'anno (prima|precedente|scorso|passato)"),
    Shift(+1, "{a} {u} (dopo|più tardi)"),
    Shift(+1, "(dopo|fra|tra) {a} {u}"),
    Shift(-1, "{a} {u} (prima|addietro|innanzi|fa)"),
    WeekdayShift(+1, "(il |la )?{W} (dopo|seguente|successivo|successiva|prossimo|prossima)"),
    WeekdayShift(-1, "(il |la )?{W} (prima|precedente|scorso|scorsa|passato|passata)"),
    Vague("quella (sera|notte|mattina|settimana|volta)"),
    Vague("quel (giorno|pomeriggio|mese)|quell'anno"),
    Vague("stasera|stamattina|stanotte|stamani"),
    Vague("un giorno|una (sera|notte|mattina|volta)"),
    Vague("presto|poco (dopo|prima)"),
    Vague("(alcuni|alcune|parecchi|parecchie|pochi|poche|vari|varie) {u}( (dopo|più tardi|prima|fa))?"),
    Vague("qualche (giorno|settimana|mese|anno|ora|minuto)( (dopo|più tardi|prima|fa))?"),
    Vague("di recente|recentemente|un tempo"),
    Vague("(il |la )?{W}"),
    Duration("per {a} {u}"),
    Duration("{n} {u}"),
};

constexpr TimexLocale kItalian{
    "it",
    {kSecond, kMinute, kHourWords, kDay, kWeek, kMonth, kYear},
    {},
    {},
    "º?",
    kScale,
    {},
    kDayParts,
    kRules,
    italian_number_words,
    true,
    false,
};

}  // namespace it
}  // namespace

const TimexLocale& italian_timex_locale() { return it::kItalian; }

}  // namespace tolvo
