#include "core/time/timex/locale_records.h"
#include "core/time/timex/number_words.h"

namespace tolvo {
namespace {
// Every locale's tables take the same names: each in a namespace of its own.
namespace pt {

using namespace rule;
using W = std::string_view;

constexpr W kSecond[] = {"segundo", "segundos"};
constexpr W kMinute[] = {"minuto", "minutos"};
constexpr W kHourWords[] = {"hora", "horas"};
constexpr W kDay[] = {"dia", "dias"};
constexpr W kWeek[] = {"semana", "semanas"};
constexpr W kMonth[] = {"mês", "meses", "mes"};
constexpr W kYear[] = {"ano", "anos"};

constexpr W kScale[] = {"duzentos",  "trezentos", "quatrocentos", "quinhentos", "seiscentos", "setecentos",
                        "oitocentos", "novecentos", "mil",         "cento e",    "mil e"};

constexpr NumberedWord kDayParts[] = {
    {0, "da manhã"}, {0, "da madrugada"}, {1, "da tarde"}, {2, "da noite"},
};

constexpr TimexRule kRules[] = {
    Date("{d} de {M} de {y}"),
    Date("{d} de {M}"),
    Date("(em )?{M} de {y}"),
    Date("em {y}"),
    Date("(no )?ano (de )?{y}"),
    Date("em {M}"),
    Date("{dd}/{mm}/{y}"),
    Time("(às |as )?{t}"),
    Time("(às|as) {H}( horas)?( {p})?"),
    Clock("T13", kHourGrain, "à uma( hora)? da tarde"),
    Clock("T01", kHourGrain, "à uma( hora)?"),
    Clock("T12", kHourGrain, "(ao )?meio-dia"),
    Clock("T00", kHourGrain, "(à )?meia-noite"),
    Relative("+P2D", "depois de amanhã"),
    Relative("-P2D", "anteontem"),
    Relative("+P1D", "no dia seguinte|no outro dia|na manhã seguinte|amanhã"),
    Relative("-P1D", "ontem|(na|a) véspera|no dia anterior|na noite anterior"),
    Relative("+P0D", "hoje"),
    Relative("+P1W", "na semana seguinte|na próxima semana|na semana que vem"),
    Relative("-P1W", "na semana (anterior|passada)"),
    Relative("+P1M", "no mês seguinte|no próximo mês|no mês que vem"),
    Relative("-P1M", "no mês (anterior|passado)"),
    Relative("+P1Y", "no ano seguinte|no próximo ano|no ano que vem"),
    Relative("-P1Y", "no ano (anterior|passado)"),
    Shift(+1, "{a} {u} (depois|mais tarde)"),
    Shift(+1, "(depois de|após|passados|passadas|ao fim de|daqui a|dentro de) {a} {u}"),
    Shift(-1, "{a} {u} (antes|atrás)"),
    Shift(-1, "há {a} {u}"),
    WeekdayShift(+1, "(na |no )?{W} seguinte"),
    WeekdayShift(+1, "(na |no )?(próxima|próximo) {W}"),
    WeekdayShift(-1, "(na |no )?{W} (anterior|passada|passado)"),
    Vague("naquela (noite|tarde|manhã|semana)|naquele (dia|ano|mês)"),
    Vague("esta (noite|tarde|manhã)"),
    Vague("um dia|uma (noite|tarde|manhã|vez)"),
    Vague("logo depois|em breve|pouco (depois|antes)"),
    Vague("há (alguns|algumas|vários|várias|uns|umas) {u}"),
    Vague("(alguns|algumas|vários|várias|uns|umas) {u}( (depois|mais tarde|antes|atrás))?"),
    Vague("recentemente|outrora"),
    Vague("(na |no )?{W}"),
    Duration("durante {a} {u}"),
    Duration("{n} {u}"),
};

constexpr TimexLocale kPortuguese{
    "pt",
    {kSecond, kMinute, kHourWords, kDay, kWeek, kMonth, kYear},
    {},
    {},
    "º?",
    kScale,
    {},
    kDayParts,
    kRules,
    portuguese_number_words,
    true,
    false,
};

}  // namespace pt
}  // namespace

const TimexLocale& portuguese_timex_locale() { return pt::kPortuguese; }

}  // namespace tolvo
