#include "core/time/timex/locale_records.h"
#include "core/time/timex/number_words.h"

namespace tolvo {
namespace {
// Every locale's tables take the same names: each in a namespace of its own.
namespace ja {

using namespace rule;
using W = std::string_view;

constexpr W kSecond[] = {"秒", "秒間"};
constexpr W kMinute[] = {"分", "分間"};
constexpr W kHourWords[] = {"時間"};
constexpr W kDay[] = {"日", "日間"};
constexpr W kWeek[] = {"週間", "週"};
constexpr W kMonth[] = {"か月", "ヶ月", "カ月", "ケ月", "箇月", "か月間", "ヶ月間", "カ月間"};
constexpr W kYear[] = {"年", "年間"};

constexpr NumberedWord kMonthExtras[] = {
    {1, "一月"}, {2, "二月"}, {3, "三月"}, {4, "四月"},   {5, "五月"},     {6, "六月"},
    {7, "七月"}, {8, "八月"}, {9, "九月"}, {10, "十月"}, {11, "十一月"}, {12, "十二月"},
};

constexpr W kScale[] = {"千", "万"};

constexpr NumberedWord kDayParts[] = {{0, "午前"}, {1, "午後"}};

constexpr TimexRule kRules[] = {
    Date("{y}年{M}{dn}日"),
    Date("{M}{dn}日"),
    Date("{y}年{M}"),
    Date("{y}年"),
    Time("{t}"),
    Time("({p})?{H}時半", 30),
    Time("({p})?{H}時((?P<m>[0-5]?[0-9])分)?"),
    Clock("T12", kHourGrain, "正午"),
    Clock("T00", kHourGrain, "真夜中"),
    Relative("+P2D", "明後日|あさって"),
    Relative("-P2D", "一昨日|おととい"),
    Relative("+P1D", "翌日|次の日|あくる日|明くる日|翌朝|明日"),
    Relative("-P1D", "昨日|前日|前の日|前夜|昨夜|昨晩"),
    Relative("+P0D", "今日"),
    Relative("+P2W", "再来週"),
    Relative("+P1W", "翌週|来週|次の週"),
    Relative("-P1W", "先週|前の週"),
    Relative("+P1M", "翌月|来月"),
    Relative("-P1M", "先月"),
    Relative("+P2Y", "再来年"),
    Relative("-P2Y", "一昨年|おととし"),
    Relative("+P1Y", "翌年|来年|次の年"),
    Relative("-P1Y", "去年|昨年|前年"),
    Shift(+1, "{n}{u}(後|のち|あと)"),
    Shift(-1, "{n}{u}(前|まえ)"),
    WeekdayShift(+1, "(来週|次|翌週)の{W}"),
    WeekdayShift(-1, "(先週|前)の{W}"),
    Vague("その(日|夜|晩|朝|年|時|とき|頃|ころ)"),
    Vague("ある(日|夜|晩|朝|年|時|とき)"),
    Vague("やがて|まもなく|間もなく|しばらくして|最近|かつて"),
    Vague("数{u}(後|前)?"),
    Vague("{W}"),
    Duration("{n}(?P<u>秒間|秒|分間|時間|日間|週間|[かヶカケ箇]月間?|年間)"),
};

constexpr TimexLocale kJapanese{
    "ja",
    {kSecond, kMinute, kHourWords, kDay, kWeek, kMonth, kYear},
    kMonthExtras,
    {},
    "",
    kScale,
    {},
    kDayParts,
    kRules,
    japanese_number_words,
    false,
    false,
};

}  // namespace ja
}  // namespace

const TimexLocale& japanese_timex_locale() { return ja::kJapanese; }

}  // namespace tolvo
