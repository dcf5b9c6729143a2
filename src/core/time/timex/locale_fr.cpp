#include "core/time/timex/locale_records.h"
#include "core/time/timex/number_words.h"

namespace tolvo {
namespace {
// Every locale's tables take the same names: each in a namespace of its own.
namespace fr {

using namespace rule;
using W = std::string_view;

constexpr W kSecond[] = {"seconde", "secondes"};
constexpr W kMinute[] = {"minute", "minutes"};
constexpr W kHourWords[] = {"heure", "heures"};
constexpr W kDay[] = {"jour", "jours", "journée", "journées"};
constexpr W kWeek[] = {"semaine", "semaines"};
constexpr W kMonth[] = {"mois"};
constexpr W kYear[] = {"an", "ans", "année", "années"};

constexpr W kScale[] = {"cents", "mille"};

constexpr NumberedWord kDayParts[] = {
    {0, "du matin"}, {0, "matin"},      {1, "de l'après-midi"}, {1, "après-midi"}, {1, "après midi"},
    {1, "de relevée"}, {1, "du soir"}, {1, "soir"},            {2, "de la nuit"},
};

constexpr TimexRule kRules[] = {
    Date("(le )?{W} {d} {M}( {y})?"),
    Date("(le )?{d} {M} {y}"),
    Date("(le )?{d} {M}"),
    Date("(en )?{M} {y}"),
    Date("en {y}"),
    Date("(l'an|l'année) {y}"),
    Date("(en |au mois de |au mois d'){M}"),
    Date("{dd}/{mm}/{y}"),
    Time("{t}"),
    Time("{H}\\s*h\\s*(?P<m>[0-5][0-9])"),
    TimeMinutes(+1, "((à|vers) )?{H} heures? {n}( minutes)?( {p})?"),
    TimeMinutes(-1, "((à|vers) )?{H} heures? moins {n}( {p})?"),
    Time("((à|vers) )?{H} heures? et demie( {p})?", 30),
    Time("((à|vers) )?{H} heures? (et|un) quart( {p})?", 15),
    Time("((à|vers) )?{H} heures? moins (le|un) quart( {p})?", -15),
    Time("(à|vers) {H} heures?( {p})?"),
    Time("{H} heures? {p}"),
    Clock("T12:30", kMinuteGrain, "midi et demie?"),
    Clock("T00:30", kMinuteGrain, "minuit et demie?"),
    TimeBeforeHour(12, -1, "midi moins {n}"),
    TimeBeforeHour(0, -1, "minuit moins {n}"),
    Clock("T12", kHourGrain, "midi"),
    Clock("T00", kHourGrain, "minuit"),
    Relative("+P2D", "après-demain|le surlendemain"),
    Relative("-P2D", "avant-hier|l'avant-veille"),
    Relative("+P1D", "le lendemain( matin| soir)?|le jour (suivant|d'après)|demain"),
    Relative("-P1D", "la veille( au soir)?|le jour (précédent|d'avant)|hier"),
    Relative("+P0D", "aujourd'hui"),
    Relative("+P1W", "la semaine (suivante|prochaine|d'après)"),
    Relative("-P1W", "la semaine (précédente|dernière|passée|d'avant)"),
    Relative("+P1M", "le mois (suivant|prochain)"),
    Relative("-P1M", "le mois (précédent|dernier|passé)"),
    Relative("+P1Y", "l'année (suivante|prochaine|d'après)|l'an prochain"),
    Relative("-P1Y", "l'année (précédente|dernière|passée)|l'an (dernier|passé)"),
    Shift(+1, "{a} {u} (plus tard|après)"),
    Shift(+1, "(après|au bout de|dans) {a} {u}"),
    Shift(-1, "{a} {u} (plus tôt|auparavant|avant)"),
    Shift(-1, "il y a {a} {u}"),
    WeekdayShift(+1, "(le )?{W} (suivant|prochain|d'après)"),
    WeekdayShift(-1, "(le )?{W} (précédent|dernier|passé|d'avant)"),
    Vague("ce (soir|matin|jour)-là|cette (nuit|année|semaine)-là"),
    Vague("ce soir|ce matin|cette nuit"),
    Vague("un (jour|soir|matin)|une (nuit|fois)"),
    Vague("bientôt|peu (de temps )?(après|avant)"),
    Vague("il y a (quelques|plusieurs) {u}"),
    Vague("(quelques|plusieurs) {u}( (plus tard|après|plus tôt|auparavant|avant))?"),
    Vague("récemment|naguère|jadis|autrefois"),
    Vague("le (soir|matin)"),
    Vague("(le )?{W}"),
    Duration("(pendant|durant) {a} {u}"),
    Duration("{n} {u}"),
};

constexpr TimexLocale kFrench{
    "fr",
    {kSecond, kMinute, kHourWords, kDay, kWeek, kMonth, kYear},
    {},
    {},
    "(?:er)?",
    kScale,
    {},
    kDayParts,
    kRules,
    french_number_words,
    true,
    false,
};

}  // namespace fr
}  // namespace

const TimexLocale& french_timex_locale() { return fr::kFrench; }

}  // namespace tolvo
