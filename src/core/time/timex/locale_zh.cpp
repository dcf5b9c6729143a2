#include "core/time/timex/locale_records.h"
#include "core/time/timex/number_words.h"

namespace tolvo {
namespace {
// Every locale's tables take the same names: each in a namespace of its own.
namespace zh {

using namespace rule;
using W = std::string_view;

constexpr W kSecond[] = {"秒", "秒钟", "秒鐘"};
constexpr W kMinute[] = {"分钟", "分鐘"};
constexpr W kHourWords[] = {"小时", "个小时", "小時", "個小時", "钟头", "个钟头"};
constexpr W kDay[] = {"天"};
constexpr W kWeek[] = {"周", "週", "星期", "个星期", "個星期", "礼拜", "个礼拜"};
constexpr W kMonth[] = {"个月", "個月"};
constexpr W kYear[] = {"年"};

constexpr NumberedWord kWeekdayExtras[] = {
    {0, "周一"},   {1, "周二"},   {2, "周三"},   {3, "周四"},   {4, "周五"},   {5, "周六"},   {6, "周日"},
    {0, "礼拜一"}, {1, "礼拜二"}, {2, "礼拜三"}, {3, "礼拜四"}, {4, "礼拜五"}, {5, "礼拜六"}, {6, "礼拜天"},
};

constexpr W kScale[] = {"千", "万", "萬", "零", "〇"};

constexpr NumberedWord kDayParts[] = {
    {0, "凌晨"}, {0, "早上"}, {0, "上午"}, {1, "下午"}, {2, "晚上"},
};

constexpr TimexRule kRules[] = {
    Date("{y}年{M}{dn}(日|号|號)"),
    Date("{M}{dn}(日|号|號)"),
    Date("{y}年{M}"),
    Date("{y}年"),
    Time("{t}"),
    Time("({p})?{H}(点|點)半", 30),
    Time("({p})?{H}(点|點)(钟|鐘)?"),
    Clock("T12", kHourGrain, "中午|正午"),
    Clock("T00", kHourGrain, "午夜|半夜"),
    Relative("+P2D", "后天|後天"),
    Relative("-P2D", "前天"),
    Relative("+P1D", "第二天|次日|翌日|明天|明日"),
    Relative("-P1D", "昨天|昨日|昨晚|昨夜|前一天|头一天"),
    Relative("+P0D", "今天|今日"),
    Relative("+P1W", "下周|下週|下星期|下个星期|下礼拜"),
    Relative("-P1W", "上周|上週|上星期|上个星期|上礼拜"),
    Relative("+P1M", "下个月|下個月|下月"),
    Relative("-P1M", "上个月|上個月|上月"),
    Relative("+P2Y", "后年|後年"),
    Relative("-P2Y", "前年"),
    Relative("+P1Y", "明年|第二年|次年|翌年"),
    Relative("-P1Y", "去年|前一年"),
    Shift(+1, "{n}{u}(之后|以后|之後|以後|后|後)"),
    Shift(+1, "(过了|過了){n}{u}"),
    Shift(-1, "{n}{u}(之前|以前|前)"),
    WeekdayShift(+1, "下(个|個)?{W}"),
    WeekdayShift(-1, "上(个|個)?{W}"),
    Vague("那天晚上|那一天|那天|那晚|那年|那时|那時|当时|當時|当天|當天|当晚|當晚"),
    Vague("有一天|有一次|有一年"),
    Vague("不久(以后|之后|以後|之後|后|後)?|很快|最近|从前|從前|很久以前"),
    Vague("(几|幾){u}(之后|以后|后|之後|以後|後|之前|以前|前)?"),
    Vague("{W}"),
    Duration("{n}{u}"),
};

constexpr TimexLocale kChinese{
    "zh",
    {kSecond, kMinute, kHourWords, kDay, kWeek, kMonth, kYear},
    {},
    kWeekdayExtras,
    "",
    kScale,
    {},
    kDayParts,
    kRules,
    chinese_number_words,
    false,
    false,
};

}  // namespace zh
}  // namespace

const TimexLocale& chinese_timex_locale() { return zh::kChinese; }

}  // namespace tolvo
