#include "core/time/timex/locale_records.h"
#include "core/time/timex/number_words.h"

namespace tolvo {
namespace {
// Every locale's tables take the same names: each in a namespace of its own.
namespace en {

using namespace rule;
using W = std::string_view;

constexpr W kSecond[] = {"second", "seconds"};
constexpr W kMinute[] = {"minute", "minutes"};
constexpr W kHourWords[] = {"hour", "hours"};
constexpr W kDay[] = {"day", "days"};
constexpr W kWeek[] = {"week", "weeks"};
constexpr W kMonth[] = {"month", "months"};
constexpr W kYear[] = {"year", "years"};

constexpr W kScale[] = {"hundred", "hundred and", "thousand", "thousand and", "million"};

constexpr NumberedWord kDayParts[] = {
    {0, "a.m"}, {0, "a. m"}, {0, "am"}, {0, "in the morning"}, {1, "p.m"},
    {1, "p. m"}, {1, "pm"}, {1, "in the afternoon"}, {1, "in the evening"}, {2, "at night"},
};

constexpr W kOfOrMonth[] = {"of", "{M}"};

constexpr TimexRule kRules[] = {
    Date("(on )?{W},? (the )?{d} (of )?{M}(,? {y})?"),
    Date("(on )?{W},? {M} {d}(,? {y})?"),
    Date("(the )?{d} (of )?{M},? {y}"),
    Date("{M} {d},? {y}"),
    Date("(the )?{d} (of )?{M}"),
    Date("{M} {d}"),
    Date("(in |since |by |until |during |of )?{M},? {y}"),
    Date("(in|since|by|until|during) {y}"),
    Date("the year {y}"),
    Date("in {M}"),
    Date("on the {d}").with_blocked_after(kOfOrMonth),
    Time("{t}(\\s*{p})?"),
    Time("(?P<h>[01]?[0-9]|2[0-3])\\.(?P<m>[0-5][0-9])\\s*{p}"),
    TimeMinutes(+1, "{n} minutes (past|after) {H}( {p})?"),
    TimeMinutes(-1, "{n} minutes (before|to|of) {H}( {p})?"),
    Time("half[\\s-]past {H}( {p})?", 30),
    Time("(a )?quarter (past|after) {H}( {p})?", 15),
    Time("(a )?quarter (to|before|of) {H}( {p})?", -15),
    Time("{H} o'clock( {p})?"),
    Time("{Hd}\\s*{p}"),
    Time("{Hw} {p}"),
    Clock("T12", kHourGrain, "noon|midday|mid-day"),
    Clock("T00", kHourGrain, "midnight"),
    Relative("+P2D", "the day after tomorrow"),
    Relative("-P2D", "the day before yesterday"),
    Relative("+P1D", "to-?morrow"),
    Relative("-P1D", "yesterday"),
    Relative("+P0D", "to-?day"),
    Relative("+P0D", "(the |that )?same day"),
    Relative("+P1D", "(the |on the )?(next|following) (morning|afternoon|evening|night)"),
    Relative("+P1D", "the morning after"),
    Relative("-P1D", "(the )?(previous|preceding) (morning|afternoon|evening|night)"),
    Relative("-P1D", "last (night|evening)"),
    Relative("-P1D", "the (night|evening) before"),
    Shift(+1, "{a} {u} (later|afterwards|afterward|after|hence|thereafter)"),
    Shift(+1, "{a} {u} from now"),
    Shift(+1, "after {a} {u}"),
    Shift(-1, "{a} {u} (earlier|before|ago|previously)"),
    Shift(+1, "(the |on the )?(next|following) (?P<u>second|minute|hour|day|week|month|year)"),
    Shift(+1, "the (?P<u>second|minute|hour|day|week|month|year) after"),
    Shift(-1, "the (previous|preceding) (?P<u>second|minute|hour|day|week|month|year)"),
    Relative("-P1W", "last week"),
    Relative("-P1M", "last month"),
    Relative("-P1Y", "last year"),
    Shift(-1, "the (?P<u>second|minute|hour|day|week|month|year) before"),
    WeekdayShift(+1, "(the |on the )?(next|following) {W}"),
    WeekdayShift(-1, "(the )?(previous|preceding|last) {W}"),
    Vague("that (morning|afternoon|evening|night|day|week|month|year)"),
    Vague("(the |that )?same (morning|afternoon|evening|night)"),
    Vague("one (day|morning|afternoon|evening|night)"),
    Vague("this (morning|afternoon|evening)"),
    Vague("to-?night"),
    Vague("in the (morning|afternoon|evening|night)"),
    Vague("at (dawn|dusk|sunrise|sunset|daybreak|nightfall|night)"),
    Vague("(some|a few|several|many) {u}( (later|afterwards|afterward|after|before|earlier|ago))?"),
    Vague("some time (later|afterwards|afterward|after|before|earlier|ago)"),
    Vague("soon( after(wards?)?)?"),
    Vague("shortly (after(wards?)?|before)"),
    Vague("long ago"),
    Vague("once upon a time"),
    Vague("recently|lately"),
    Vague("(on )?{W}"),
    Duration("(for|in|within) {a} {u}"),
    Duration("{n} {u}"),
};

constexpr TimexLocale kEnglish{
    "en",
    {kSecond, kMinute, kHourWords, kDay, kWeek, kMonth, kYear},
    {},
    {},
    "(?:st|nd|rd|th)?",
    kScale,
    {},
    kDayParts,
    kRules,
    english_number_words,
    true,
    true,
};

}  // namespace en
}  // namespace

const TimexLocale& english_timex_locale() { return en::kEnglish; }

}  // namespace tolvo
