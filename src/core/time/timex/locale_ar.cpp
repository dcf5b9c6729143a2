#include "core/time/timex/locale_records.h"
#include "core/time/timex/number_words.h"

namespace tolvo {
namespace {
// Every locale's tables take the same names: each in a namespace of its own.
namespace ar {

using namespace rule;
using W = std::string_view;

constexpr W kSecond[] = {"ثانية", "ثوان", "ثواني"};
constexpr W kMinute[] = {"دقيقة", "دقائق"};
constexpr W kHourWords[] = {"ساعة", "ساعات"};
constexpr W kDay[] = {"يوم", "يوما", "يوماً", "أيام"};
constexpr W kWeek[] = {"أسبوع", "أسبوعا", "أسبوعاً", "أسابيع"};
constexpr W kMonth[] = {"شهر", "شهرا", "شهراً", "أشهر", "شهور"};
constexpr W kYear[] = {"سنة", "سنوات", "سنين", "عام", "عاما", "عاماً", "أعوام"};

constexpr W kScale[] = {"ألف", "آلاف", "مئتان", "مئتين"};

constexpr TimexRule kRules[] = {
    Date("{d} (من )?{M} (عام |سنة )?{y}"),
    Date("{d} (من )?{M}"),
    Date("{M} (عام |سنة )?{y}"),
    Date("(في )?(عام|سنة) {y}"),
    Date("{dd}/{mm}/{y}"),
    Time("{t}"),
    Relative("+P2D", "بعد غد"),
    Relative("-P2D", "أول أمس|أول من أمس"),
    Relative("+P1D", "في (صباح )?اليوم التالي|غدا|غداً"),
    Relative("-P1D", "أمس|بالأمس|البارحة"),
    Relative("+P2D", "بعد يومين"),
    Relative("-P2D", "(قبل|منذ) يومين"),
    Relative("+P2W", "بعد أسبوعين"),
    Relative("-P2W", "(قبل|منذ) أسبوعين"),
    Relative("+P2M", "بعد شهرين"),
    Relative("-P2M", "(قبل|منذ) شهرين"),
    Relative("+P2Y", "بعد (عامين|سنتين)"),
    Relative("-P2Y", "(قبل|منذ) (عامين|سنتين)"),
    Relative("+P1D", "بعد يوم"),
    Relative("-P1D", "(قبل|منذ) يوم"),
    Relative("+P1W", "بعد أسبوع"),
    Relative("-P1W", "(قبل|منذ) أسبوع"),
    Relative("+P1M", "بعد شهر"),
    Relative("-P1M", "(قبل|منذ) شهر"),
    Relative("+P1Y", "بعد (عام|سنة)"),
    Relative("-P1Y", "(قبل|منذ) (عام|سنة)"),
    Relative("+P1W", "الأسبوع (المقبل|القادم|التالي)"),
    Relative("-P1W", "الأسبوع الماضي"),
    Relative("+P1M", "الشهر (المقبل|القادم|التالي)"),
    Relative("-P1M", "الشهر الماضي"),
    Relative("+P1Y", "(العام|السنة) (المقبل|القادم|التالي|المقبلة|القادمة|التالية)"),
    Relative("-P1Y", "(العام|السنة) (الماضي|الماضية)"),
    Shift(+1, "بعد {n} {u}"),
    Shift(-1, "(قبل|منذ) {n} {u}"),
    WeekdayShift(+1, "(يوم )?{W} (المقبل|القادم|التالي)"),
    WeekdayShift(-1, "(يوم )?{W} الماضي"),
    Vague("(في )?(ذلك|تلك) (اليوم|المساء|الصباح|الليلة|السنة|العام|الأسبوع)"),
    Vague("ذات (يوم|مساء|ليلة|صباح|مرة)"),
    Vague("قريبا|قريباً|بعد قليل|مؤخرا|مؤخراً"),
    Vague("(بعد|قبل|منذ) (بضعة|عدة|بضع) {u}"),
    Vague("(بضعة|عدة|بضع) {u}"),
    Vague("بعد أيام"),
    Vague("(يوم )?{W}"),
    Duration("لمدة {n} {u}"),
    Duration("{n} {u}"),
};

constexpr TimexLocale kArabic{
    "ar",
    {kSecond, kMinute, kHourWords, kDay, kWeek, kMonth, kYear},
    {},
    {},
    "",
    kScale,
    {},
    {},
    kRules,
    arabic_number_words,
    true,
    false,
};

}  // namespace ar
}  // namespace

const TimexLocale& arabic_timex_locale() { return ar::kArabic; }

}  // namespace tolvo
