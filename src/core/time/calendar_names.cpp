#include "core/time/calendar_names.h"

#include "core/text/ascii_case.h"
#include "core/text/white_space.h"
#include "unicode/case.h"
#include "unicode/utf8_text.h"

namespace tolvo {
namespace {

constexpr NameEntry E(std::string_view a, std::string_view b = {}, std::string_view c = {},
                      std::string_view d = {}) {
  return NameEntry{{a, b, c, d}};
}

// Three forms: the letters with a period (twice) and the letters alone.
constexpr NameEntry Dotted(std::string_view dotted, std::string_view bare) { return E(dotted, dotted, bare); }

constexpr CalendarNames kEnglish{
    "en",
    {E("January"), E("February"), E("March"), E("April"), E("May"), E("June"), E("July"), E("August"),
     E("September"), E("October"), E("November"), E("December")},
    {E("Jan"), E("Feb"), E("Mar"), E("Apr"), E("May"), E("Jun"), E("Jul"), E("Aug"), E("Sep", "Sep", "Sept"),
     E("Oct"), E("Nov"), E("Dec")},
    {E("Monday"), E("Tuesday"), E("Wednesday"), E("Thursday"), E("Friday"), E("Saturday"), E("Sunday")},
    {E("Mon"), E("Tue"), E("Wed"), E("Thu"), E("Fri"), E("Sat"), E("Sun")},
};

constexpr CalendarNames kChinese{
    "zh",
    {E("一月", "一月", "1月"), E("二月", "二月", "2月"), E("三月", "三月", "3月"), E("四月", "四月", "4月"),
     E("五月", "五月", "5月"), E("六月", "六月", "6月"), E("七月", "七月", "7月"), E("八月", "八月", "8月"),
     E("九月", "九月", "9月"), E("十月", "十月", "10月"), E("十一月", "十一月", "11月"),
     E("十二月", "十二月", "12月")},
    {E("1月"), E("2月"), E("3月"), E("4月"), E("5月"), E("6月"), E("7月"), E("8月"), E("9月"), E("10月"),
     E("11月"), E("12月")},
    {E("星期一"), E("星期二"), E("星期三"), E("星期四"), E("星期五"), E("星期六"), E("星期日", "星期天")},
    {E("周一"), E("周二"), E("周三"), E("周四"), E("周五"), E("周六"), E("周日")},
};

constexpr CalendarNames kSpanish{
    "es",
    {E("enero"), E("febrero"), E("marzo"), E("abril"), E("mayo"), E("junio"), E("julio"), E("agosto"),
     E("septiembre", "septiembre", "setiembre"), E("octubre"), E("noviembre"), E("diciembre")},
    {E("ene"), E("feb"), E("mar"), E("abr"), E("may"), E("jun"), E("jul"), E("ago"), E("sept", "sept", "sep"),
     E("oct"), E("nov"), E("dic")},
    {E("lunes"), E("martes"), E("miércoles"), E("jueves"), E("viernes"), E("sábado"), E("domingo")},
    {E("lun"), E("mar"), E("mié"), E("jue"), E("vie"), E("sáb"), E("dom")},
};

constexpr CalendarNames kArabic{
    "ar",
    {E("يناير", "يناير", "كانون الثاني"), E("فبراير", "فبراير", "شباط"), E("مارس", "مارس", "آذار"),
     E("أبريل", "أبريل", "نيسان", "ابريل"), E("مايو", "مايو", "أيار"), E("يونيو", "يونيو", "حزيران"),
     E("يوليو", "يوليو", "تموز"), E("أغسطس", "أغسطس", "آب", "اغسطس"), E("سبتمبر", "سبتمبر", "أيلول"),
     E("أكتوبر", "أكتوبر", "تشرين الأول", "اكتوبر"), E("نوفمبر", "نوفمبر", "تشرين الثاني"),
     E("ديسمبر", "ديسمبر", "كانون الأول")},
    {E("يناير"), E("فبراير"), E("مارس"), E("أبريل"), E("مايو"), E("يونيو"), E("يوليو"), E("أغسطس"),
     E("سبتمبر"), E("أكتوبر"), E("نوفمبر"), E("ديسمبر")},
    {E("الاثنين"), E("الثلاثاء"), E("الأربعاء"), E("الخميس"), E("الجمعة"), E("السبت"), E("الأحد")},
    {E("الاثنين"), E("الثلاثاء"), E("الأربعاء"), E("الخميس"), E("الجمعة"), E("السبت"), E("الأحد")},
};

constexpr CalendarNames kPortuguese{
    "pt",
    {E("janeiro"), E("fevereiro"), E("março"), E("abril"), E("maio"), E("junho"), E("julho"), E("agosto"),
     E("setembro"), E("outubro"), E("novembro"), E("dezembro")},
    {Dotted("jan.", "jan"), Dotted("fev.", "fev"), Dotted("mar.", "mar"), Dotted("abr.", "abr"),
     Dotted("mai.", "mai"), Dotted("jun.", "jun"), Dotted("jul.", "jul"), Dotted("ago.", "ago"),
     Dotted("set.", "set"), Dotted("out.", "out"), Dotted("nov.", "nov"), Dotted("dez.", "dez")},
    {E("segunda-feira"), E("terça-feira"), E("quarta-feira"), E("quinta-feira"), E("sexta-feira"), E("sábado"),
     E("domingo")},
    {Dotted("seg.", "seg"), Dotted("ter.", "ter"), Dotted("qua.", "qua"), Dotted("qui.", "qui"),
     Dotted("sex.", "sex"), Dotted("sáb.", "sáb"), Dotted("dom.", "dom")},
};

constexpr CalendarNames kRussian{
    "ru",
    {E("января", "январь"), E("февраля", "февраль"), E("марта", "март"), E("апреля", "апрель"), E("мая", "май"),
     E("июня", "июнь"), E("июля", "июль"), E("августа", "август"), E("сентября", "сентябрь"),
     E("октября", "октябрь"), E("ноября", "ноябрь"), E("декабря", "декабрь")},
    {E("янв.", "янв.", "янв"), E("февр.", "февр.", "февр", "фев"), E("мар.", "март", "мар"),
     E("апр.", "апр.", "апр"), E("мая", "май"), E("июн.", "июнь", "июн"), E("июл.", "июль", "июл"),
     E("авг.", "авг.", "авг"), E("сент.", "сент.", "сент", "сен"), E("окт.", "окт.", "окт"),
     E("нояб.", "нояб.", "нояб", "ноя"), E("дек.", "дек.", "дек")},
    {E("понедельник"), E("вторник"), E("среда"), E("четверг"), E("пятница"), E("суббота"), E("воскресенье")},
    {E("пн"), E("вт"), E("ср"), E("чт"), E("пт"), E("сб"), E("вс")},
};

constexpr CalendarNames kJapanese{
    "ja",
    {E("1月"), E("2月"), E("3月"), E("4月"), E("5月"), E("6月"), E("7月"), E("8月"), E("9月"), E("10月"),
     E("11月"), E("12月")},
    {E("1月"), E("2月"), E("3月"), E("4月"), E("5月"), E("6月"), E("7月"), E("8月"), E("9月"), E("10月"),
     E("11月"), E("12月")},
    {E("月曜日"), E("火曜日"), E("水曜日"), E("木曜日"), E("金曜日"), E("土曜日"), E("日曜日")},
    {E("月"), E("火"), E("水"), E("木"), E("金"), E("土"), E("日")},
};

constexpr CalendarNames kGerman{
    "de",
    {E("Januar"), E("Februar"), E("März"), E("April"), E("Mai"), E("Juni"), E("Juli"), E("August"),
     E("September"), E("Oktober"), E("November"), E("Dezember")},
    {Dotted("Jan.", "Jan"), Dotted("Feb.", "Feb"), E("März", "März", "Mär."), Dotted("Apr.", "Apr"), E("Mai"),
     E("Juni", "Juni", "Jun."), E("Juli", "Juli", "Jul."), Dotted("Aug.", "Aug"), E("Sept.", "Sept.", "Sep."),
     Dotted("Okt.", "Okt"), Dotted("Nov.", "Nov"), Dotted("Dez.", "Dez")},
    {E("Montag"), E("Dienstag"), E("Mittwoch"), E("Donnerstag"), E("Freitag"), E("Samstag", "Sonnabend"),
     E("Sonntag")},
    {E("Mo.", "Mo"), E("Di.", "Di"), E("Mi.", "Mi"), E("Do.", "Do"), E("Fr.", "Fr"), E("Sa.", "Sa"),
     E("So.", "So")},
};

constexpr CalendarNames kFrench{
    "fr",
    {E("janvier"), E("février"), E("mars"), E("avril"), E("mai"), E("juin"), E("juillet"), E("août"),
     E("septembre"), E("octobre"), E("novembre"), E("décembre")},
    {Dotted("janv.", "janv"), Dotted("févr.", "févr"), E("mars"), Dotted("avr.", "avr"), E("mai"), E("juin"),
     Dotted("juil.", "juil"), E("août"), Dotted("sept.", "sept"), Dotted("oct.", "oct"), Dotted("nov.", "nov"),
     Dotted("déc.", "déc")},
    {E("lundi"), E("mardi"), E("mercredi"), E("jeudi"), E("vendredi"), E("samedi"), E("dimanche")},
    {E("lun.", "lun"), E("mar.", "mar"), E("mer.", "mer"), E("jeu.", "jeu"), E("ven.", "ven"), E("sam.", "sam"),
     E("dim.", "dim")},
};

constexpr CalendarNames kTurkish{
    "tr",
    {E("ocak"), E("şubat"), E("mart"), E("nisan"), E("mayıs"), E("haziran"), E("temmuz"), E("ağustos"),
     E("eylül"), E("ekim"), E("kasım"), E("aralık")},
    {E("Oca"), E("Şub"), E("Mar"), E("Nis"), E("May"), E("Haz"), E("Tem"), E("Ağu"), E("Eyl"), E("Eki"),
     E("Kas"), E("Ara")},
    {E("pazartesi"), E("salı"), E("çarşamba"), E("perşembe"), E("cuma"), E("cumartesi"), E("pazar")},
    {E("Pzt"), E("Sal"), E("Çar"), E("Per"), E("Cum"), E("Cmt"), E("Paz")},
};

constexpr CalendarNames kItalian{
    "it",
    {E("gennaio"), E("febbraio"), E("marzo"), E("aprile"), E("maggio"), E("giugno"), E("luglio"), E("agosto"),
     E("settembre"), E("ottobre"), E("novembre"), E("dicembre")},
    {E("gen"), E("feb"), E("mar"), E("apr"), E("mag"), E("giu"), E("lug"), E("ago"), E("set"), E("ott"),
     E("nov"), E("dic")},
    {E("lunedì"), E("martedì"), E("mercoledì"), E("giovedì"), E("venerdì"), E("sabato"), E("domenica")},
    {E("lun"), E("mar"), E("mer"), E("gio"), E("ven"), E("sab"), E("dom")},
};

constexpr std::array<const CalendarNames*, 11> kLanguages = {
    &kEnglish, &kChinese, &kSpanish, &kArabic, &kPortuguese, &kRussian,
    &kJapanese, &kGerman, &kFrench, &kTurkish, &kItalian};

constexpr std::array<NameEntry, 2> kAmPm = {E("AM"), E("PM")};

// A name is at most a few words; the text is lowered no further than this,
// which is enough because each character is lowered on its own.
constexpr std::size_t kLoweredChars = 64;

struct Lowered {
  std::string text;
  std::size_t chars = 0;
};

// The text of at most `limit` characters, each lowered on its own.
Lowered lower_prefix(std::string_view text, std::size_t limit) {
  Lowered out;
  std::size_t i = 0;
  for (std::size_t taken = 0; i < text.size() && taken < limit; ++taken)
    append_lower_mapping(next_code_point(text, i), out.text);
  out.chars = code_point_count(out.text);
  return out;
}

// The byte length of the first `chars` characters of the text.
std::size_t prefix_bytes(std::string_view text, std::size_t chars) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < chars && i < text.size(); ++k) next_code_point(text, i);
  return i;
}

}  // namespace

std::size_t NameEntry::form_count() const {
  std::size_t n = 0;
  while (n < forms.size() && !forms[n].empty()) ++n;
  return n;
}

std::string_view NameEntry::written_form(bool with_day) const {
  if (with_day || forms[1].empty()) return forms[0];
  return forms[1];
}

std::span<const NameEntry> am_pm_words() { return kAmPm; }

std::string locale_language(std::string_view tag) {
  std::string_view s = trim_white_space(tag);
  s = s.substr(0, s.find_first_of("-.@_"));
  return ascii_lower(s);
}

const CalendarNames* calendar_names(std::string_view tag) {
  const std::string language = locale_language(tag);
  if (language.empty()) return &kEnglish;
  for (const CalendarNames* names : kLanguages)
    if (names->language == language) return names;
  return nullptr;
}

std::optional<std::pair<std::size_t, std::size_t>> match_calendar_name(std::string_view text,
                                                                        std::span<const NameEntry> entries) {
  const Lowered lowered = lower_prefix(text, kLoweredChars);
  std::optional<std::size_t> best_entry;
  std::size_t best_chars = 0;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const NameEntry& entry = entries[e];
    for (std::size_t f = 0; f < entry.form_count(); ++f) {
      const Lowered form = lower_prefix(entry.forms[f], kLoweredChars);
      if (form.text.empty() || !lowered.text.starts_with(form.text)) continue;
      if (!best_entry || form.chars > best_chars) {
        best_entry = e;
        best_chars = form.chars;
      }
    }
  }
  if (!best_entry) return std::nullopt;
  return std::pair{*best_entry, prefix_bytes(text, best_chars)};
}

}  // namespace tolvo
