#include "core/time/timex/locale_records.h"
#include "core/time/timex/number_words.h"

namespace tolvo {
namespace {
// Every locale's tables take the same names: each in a namespace of its own.
namespace es {

using namespace rule;
using W = std::string_view;

constexpr W kSecond[] = {"segundo", "segundos"};
constexpr W kMinute[] = {"minuto", "minutos"};
constexpr W kHourWords[] = {"hora", "horas"};
constexpr W kDay[] = {"día", "días", "dia", "dias"};
constexpr W kWeek[] = {"semana", "semanas"};
constexpr W kMonth[] = {"mes", "meses"};
constexpr W kYear[] = {"año", "años"};

constexpr W kScale[] = {"doscientos",  "trescientos", "cuatrocientos", "quinientos", "seiscientos",
                        "setecientos", "ochocientos", "novecientos",   "mil"};

constexpr NumberedWord kDayParts[] = {
    {0, "de la mañana"}, {0, "de la madrugada"}, {1, "de la tarde"}, {2, "de la noche"},
};

// After these, mañana is the morning, not tomorrow.
constexpr W kMorningBefore[] = {"la", "esta", "esa", "aquella", "una", "cada", "de", "misma", "buena"};

constexpr TimexRule kRules[] = {
    Date("(el )?{d} de {M} (de|del) {y}"),
    Date("(el )?{d} de {M}"),
    Date("(en )?{M} (de|del) {y}"),
    Date("en (el año )?{y}"),
    Date("(el )?año {y}"),
    Date("en {M}"),
    Date("{dd}/{mm}/{y}"),
    Time("(a las? )?{t}"),
    Time("a las? {H}( {p})?"),
    Clock("T12", kHourGrain, "(al )?mediodía"),
    Clock("T00", kHourGrain, "(a )?medianoche"),
    Relative("+P2D", "pasado mañana"),
    Relative("-P2D", "anteayer|antes de ayer"),
    Relative("+P1D", "(al|el) día siguiente|al otro día|(a )?la mañana siguiente"),
    Relative("+P1D", "mañana").with_blocked_before(kMorningBefore),
    Relative("-P1D", "ayer|anoche|la víspera|el día anterior"),
    Relative("+P0D", "hoy"),
    Relative("+P1W", "la semana (siguiente|próxima|que viene)"),
    Relative("-P1W", "la semana (anterior|pasada)"),
    Relative("+P1M", "el mes (siguiente|próximo|que viene)"),
    Relative("-P1M", "el mes (anterior|pasado)"),
    Relative("+P1Y", "(el|al) año (siguiente|próximo|que viene)"),
    Relative("-P1Y", "el año (anterior|pasado)"),
    Shift(+1, "{a} {u} (después|más tarde)"),
    Shift(+1, "(después de|tras|al cabo de|dentro de|a los|a las) {a} {u}"),
    Shift(-1, "{a} {u} (antes|atrás)"),
    Shift(-1, "hace {a} {u}"),
    WeekdayShift(+1, "(el )?{W} (siguiente|próximo|que viene)"),
    WeekdayShift(+1, "(el )?próximo {W}"),
    WeekdayShift(-1, "(el )?{W} (anterior|pasado)"),
    WeekdayShift(-1, "(el )?pasado {W}"),
    Vague("(aquella|esa|esta) (noche|tarde|mañana|semana)"),
    Vague("(aquel|ese) (día|año|mes)"),
    Vague("un día|una (noche|tarde|mañana|vez)"),
    Vague("pronto|poco (después|antes)"),
    Vague("hace (unos|unas|algunos|algunas|varios|varias) {u}"),
    Vague("(unos|unas|algunos|algunas|varios|varias) {u}( (después|más tarde|antes|atrás))?"),
    Vague("recientemente|antaño"),
    Vague("por la (mañana|tarde|noche)"),
    Vague("(el )?{W}"),
    Duration("durante {a} {u}"),
    Duration("{n} {u}"),
};

constexpr TimexLocale kSpanish{
    "es",
    {kSecond, kMinute, kHourWords, kDay, kWeek, kMonth, kYear},
    {},
    {},
    "º?",
    kScale,
    {},
    kDayParts,
    kRules,
    spanish_number_words,
    true,
    false,
};

}  // namespace es
}  // namespace

const TimexLocale& spanish_timex_locale() { return es::kSpanish; }

}  // namespace tolvo
