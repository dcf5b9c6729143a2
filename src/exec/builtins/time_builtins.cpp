#include "exec/builtins/time_builtins.h"

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "core/time/calendar_names.h"
#include "core/time/duration.h"
#include "core/time/instant.h"
#include "core/time/period.h"
#include "core/time/text_digits.h"
#include "core/time/time_pattern.h"
#include "core/value/read.h"
#include "exec/builtins/args.h"
#include "exec/run/frame.h"

namespace tolvo {
namespace {

constexpr int64_t kSecsPerDay = 86400;
constexpr std::string_view kDefaultPattern = "%Y-%m-%dT%H:%M:%S";
constexpr std::array<std::string_view, 6> kGrainWords = {"year", "month", "day", "hour", "minute", "second"};

struct Moment {
  int64_t secs;
  uint32_t nanos;
};

// The instant reading: numbers count seconds since the epoch, texts are ISO
// instants, instants and periods give their seconds; no offset is kept.
std::optional<Moment> instant_reading(const Value& topic) {
  std::optional<std::pair<int64_t, uint32_t>> t = value_as_timestamp(topic);
  if (!t) return std::nullopt;
  return Moment{t->first, t->second};
}

Value component(std::string_view name, const Moment& m) {
  const CivilDateTime c = civil_from_secs(m.secs);
  if (name == "year") return Value::make_int(c.year);
  if (name == "month") return Value::make_int(c.month);
  if (name == "day") return Value::make_int(c.day);
  if (name == "hour") return Value::make_int(c.hour);
  if (name == "minute") return Value::make_int(c.minute);
  return Value::make_int(c.second);
}

// Date texts pad the year to four digits, after the sign of a year before 0.
Value iso_text(std::string_view name, const Moment& m) {
  std::string out;
  if (name == "isoweek") {
    const IsoWeek w = iso_week(m.secs);
    append_year(out, w.year, 4);
    out.append("-W");
    append_two_digits(out, w.week);
    return Value::make_text(std::move(out));
  }
  const CivilDateTime c = civil_from_secs(m.secs);
  append_year(out, c.year, 4);
  out.push_back('-');
  append_two_digits(out, c.month);
  if (name == "isodate") {
    out.push_back('-');
    append_two_digits(out, c.day);
  }
  return Value::make_text(std::move(out));
}

// The instant in full, with its time of day even at midnight.
Value isoformat(const Moment& m) {
  std::string text = format_instant(m.secs, m.nanos, std::nullopt);
  if (text.find('T') == std::string::npos) text.append("T00:00:00");
  return Value::make_text(std::move(text));
}

// The midnight UTC that starts the instant's day; none when that midnight
// lies before the first representable second.
Value day_start(const Moment& m) {
  const int64_t rem = m.secs % kSecsPerDay;
  const int64_t back = rem < 0 ? rem + kSecsPerDay : rem;
  int64_t start = 0;
  if (__builtin_sub_overflow(m.secs, back, &start)) return Value::null();
  return Value::make_instant(Instant{start, 0, std::nullopt});
}

int64_t unit_seconds(std::string_view name) {
  if (name == "minutes") return 60;
  if (name == "hours") return 3600;
  if (name == "days") return kSecsPerDay;
  return 1;
}

// A duration as a count of the unit, or a count of the unit as a duration.
Value duration_unit(std::string_view name, const Value& topic) {
  const double unit = static_cast<double>(unit_seconds(name));
  if (topic.is_duration()) {
    const Duration& d = topic.as_duration();
    const double x = (static_cast<double>(d.secs) + static_cast<double>(d.nanos) / 1e9) / unit;
    if (x == std::trunc(x) && std::fabs(x) < 1e15) return Value::make_int(static_cast<int64_t>(x));
    return Value::make_float(x);
  }
  std::optional<double> n = value_as_f64(topic);
  if (!n) return Value::null();
  std::optional<Duration> d = split_float_seconds(*n * unit);
  return d ? Value::make_duration(*d) : Value::null();
}

// The names of the locale argument (argument 2), or none after the message.
const CalendarNames* locale_names(const Command& call) {
  const std::string locale = text_argument(call, 1, "");
  const CalendarNames* names = calendar_names(locale);
  if (!names)
    record_run_error(call.name + ": no month and weekday names for locale " + locale + " (shipped: " +
                     std::string(kShippedCalendarLanguages) + ")");
  return names;
}

Value format_pattern(const Command& call, const Value& topic) {
  const CalendarNames* names = locale_names(call);
  if (!names) return Value::null();
  const std::string pattern = text_argument(call, 0, kDefaultPattern);
  if (topic.is_instant()) {
    const Instant& i = topic.as_instant();
    return Value::make_text(format_time_pattern(pattern, i.secs, i.nanos, i.offset, *names));
  }
  std::optional<Moment> m = instant_reading(topic);
  if (!m) return Value::null();
  return Value::make_text(format_time_pattern(pattern, m->secs, m->nanos, std::nullopt, *names));
}

Value parse_pattern(const Command& call, const Value& topic) {
  const CalendarNames* names = locale_names(call);
  if (!names) return Value::null();
  const std::string pattern = text_argument(call, 0, kDefaultPattern);
  const std::string* text = topic.if_text();
  if (!text) return Value::null();
  std::optional<Instant> i = parse_time_pattern(*text, pattern, *names);
  return i ? Value::make_instant(*i) : Value::null();
}

Value period_value(const Command& call, const Value& topic) {
  std::optional<Period> p = value_as_instant(topic);
  if (!p) return Value::null();
  if (call.args.empty()) return Value::make_period(*p);
  const ArgLiteral* lit = call.args.front().as<ArgLiteral>();
  if (!lit || !lit->value.is_text()) return Value::null();
  const std::string& word = lit->value.as_text();
  for (std::size_t g = 0; g < kGrainWords.size(); ++g) {
    if (word != kGrainWords[g]) continue;
    std::optional<Period> cut = truncate_to_grain(*p, static_cast<Grain>(g));
    return cut ? Value::make_period(*cut) : Value::null();
  }
  record_run_error("period: " + word + " is not a grain (year, month, day, hour, minute, second)");
  return Value::null();
}

Value datetime_value(const Value& topic) {
  if (topic.is_instant()) return topic;
  if (const std::string* text = topic.if_text()) {
    std::optional<Instant> i = parse_iso_instant(*text);
    return i ? Value::make_instant(*i) : Value::null();
  }
  std::optional<Moment> m = instant_reading(topic);
  return m ? Value::make_instant(Instant{m->secs, m->nanos, std::nullopt}) : Value::null();
}

}  // namespace

bool is_time_builtin(std::string_view name) {
  return name_in(name, {"datetime", "epoch", "isoformat", "year", "month", "day", "hour", "minute", "second",
                        "weekday", "date", "isodate", "isomonth", "isoweek", "seconds", "minutes", "hours", "days",
                        "duration", "td", "strptime", "tp", "strftime", "tfmt", "period", "grain"});
}

Value eval_time_builtin(const Command& call, const Value& topic, const UnitReader& unit_reader) {
  const std::string& name = call.name;
  if (name == "datetime") return datetime_value(topic);
  if (name == "strftime" || name == "tfmt") return format_pattern(call, topic);
  if (name == "strptime" || name == "tp") return parse_pattern(call, topic);
  if (name == "period") return period_value(call, topic);
  if (name == "grain") {
    if (!topic.is_period()) return Value::null();
    return Value::make_text(kGrainWords[static_cast<std::size_t>(topic.as_period().grain)]);
  }
  if (name == "duration" || name == "td") {
    std::optional<Duration> d = duration_reading(topic, unit_reader);
    return d ? Value::make_duration(*d) : Value::null();
  }
  if (name_in(name, {"seconds", "minutes", "hours", "days"})) return duration_unit(name, topic);

  std::optional<Moment> m = instant_reading(topic);
  if (!m) return Value::null();
  if (name == "epoch") return Value::make_int(m->secs);
  if (name == "isoformat") return isoformat(*m);
  if (name == "weekday") return Value::make_int(iso_weekday(m->secs));
  if (name == "date") return day_start(*m);
  if (name_in(name, {"isodate", "isomonth", "isoweek"})) return iso_text(name, *m);
  return component(name, *m);
}

}  // namespace tolvo
