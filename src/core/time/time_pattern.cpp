#include "core/time/time_pattern.h"

#include <initializer_list>
#include <limits>
#include <span>

#include "core/text/white_space.h"
#include "core/time/text_digits.h"

namespace tolvo {
namespace {

constexpr int64_t kTimePatternSecsPerDay = 86400;

// Zero-padded to at least two characters, a sign counted in the width: 05, -1.
void append_two(std::string& out, int64_t v) {
  if (v < 0) {
    out.push_back('-');
    append_padded(out, 0 - static_cast<uint64_t>(v), 1);
  } else {
    append_padded(out, static_cast<uint64_t>(v), 2);
  }
}

// At least four characters, the sign included: 2024, 0005, -002.
void append_pattern_year(std::string& out, int64_t year) { append_year(out, year, year < 0 ? 3 : 4); }

void append_decimal(std::string& out, int64_t v) {
  if (v < 0) out.push_back('-');
  append_padded(out, v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), 1);
}

bool writes_day_of_month(std::string_view pattern) {
  for (std::string_view d : {"%d", "%e", "%F", "%D"})
    if (pattern.find(d) != std::string_view::npos) return true;
  return false;
}

// What the text has told so far.
struct PatternFields {
  int64_t year = 1970;
  int64_t month = 1;
  int64_t day = 1;
  int64_t hour = 0;
  int64_t minute = 0;
  int64_t second = 0;
  std::optional<int16_t> offset;
  std::optional<int64_t> hour12;
  std::optional<bool> pm;
  std::optional<int64_t> century;
  std::optional<int64_t> epoch;
};

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void skip_ascii_space(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && is_ascii_space(text[pos])) ++pos;
}

bool read_field(std::string_view text, std::size_t& pos, std::size_t digits, int64_t& into, bool blank = false) {
  std::optional<int64_t> v = read_pattern_number(text, pos, digits, blank);
  if (!v) return false;
  into = *v;
  return true;
}

// A name from the full list, else from the abbreviated one.
std::optional<std::size_t> read_name(std::string_view text, std::size_t& pos, std::span<const NameEntry> full,
                                     std::span<const NameEntry> abbreviated) {
  std::optional<std::pair<std::size_t, std::size_t>> m = match_calendar_name(text.substr(pos), full);
  if (!m) m = match_calendar_name(text.substr(pos), abbreviated);
  if (!m) return std::nullopt;
  pos += m->second;
  return m->first;
}

bool read_offset(std::string_view text, std::size_t& pos, PatternFields& f) {
  if (pos >= text.size()) return false;
  const char c = text[pos];
  if (c == 'Z' || c == 'z') {
    ++pos;
    f.offset = 0;
    return true;
  }
  if (c != '+' && c != '-') return false;
  std::size_t p = pos + 1;
  std::optional<int64_t> hours = read_pattern_number(text, p, 2, false);
  if (!hours) return false;
  if (p < text.size() && text[p] == ':') ++p;
  std::optional<int64_t> minutes = read_pattern_number(text, p, 2, false);
  if (!minutes || *hours >= 24 || *minutes >= 60) return false;
  const int64_t total = *hours * 60 + *minutes;
  f.offset = static_cast<int16_t>(c == '-' ? -total : total);
  pos = p;
  return true;
}

bool read_pattern(std::string_view text, std::size_t& pos, std::string_view pattern, const CalendarNames& names,
                  PatternFields& f);

bool read_directive(std::string_view text, std::size_t& pos, char d, const CalendarNames& names,
                    PatternFields& f) {
  switch (d) {
    case 'Y': return read_field(text, pos, 4, f.year);
    case 'C': {
      int64_t c = 0;
      if (!read_field(text, pos, 2, c)) return false;
      f.century = c;
      return true;
    }
    case 'y': {
      int64_t y = 0;
      if (!read_field(text, pos, 2, y)) return false;
      f.year = y < 69 ? 2000 + y : 1900 + y;
      return true;
    }
    case 'm': return read_field(text, pos, 2, f.month);
    case 'd': return read_field(text, pos, 2, f.day);
    case 'e': return read_field(text, pos, 2, f.day, true);
    case 'H': return read_field(text, pos, 2, f.hour);
    case 'I': {
      int64_t h = 0;
      if (!read_field(text, pos, 2, h)) return false;
      f.hour12 = h;
      return true;
    }
    case 'M': return read_field(text, pos, 2, f.minute);
    case 'S': return read_field(text, pos, 2, f.second);
    case 'p': {
      std::optional<std::pair<std::size_t, std::size_t>> m = match_calendar_name(text.substr(pos), am_pm_words());
      if (!m) return false;
      pos += m->second;
      f.pm = m->first == 1;
      return true;
    }
    case 'A':
    case 'a': return read_name(text, pos, names.weekdays, names.abbreviated_weekdays).has_value();
    case 'B':
    case 'b': {
      std::optional<std::size_t> m = read_name(text, pos, names.months, names.abbreviated_months);
      if (!m) return false;
      f.month = static_cast<int64_t>(*m) + 1;
      return true;
    }
    case 'D': return read_pattern(text, pos, "%m/%d/%y", names, f);
    case 'F': return read_pattern(text, pos, "%Y-%m-%d", names, f);
    case 'R': return read_pattern(text, pos, "%H:%M", names, f);
    case 'T': return read_pattern(text, pos, "%H:%M:%S", names, f);
    case 's': {
      std::size_t p = pos;
      const bool negative = p < text.size() && text[p] == '-';
      if (negative) ++p;
      std::optional<int64_t> v = read_pattern_number(text, p, 19, false);
      if (!v) return false;
      f.epoch = negative ? -*v : *v;
      pos = p;
      return true;
    }
    case 'z': return read_offset(text, pos, f);
    case 'n':
    case 't': skip_ascii_space(text, pos); return true;
    case '%':
      if (pos >= text.size() || text[pos] != '%') return false;
      ++pos;
      return true;
    default: return false;
  }
}

bool read_pattern(std::string_view text, std::size_t& pos, std::string_view pattern, const CalendarNames& names,
                  PatternFields& f) {
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (std::size_t ws = white_space_prefix(pattern.substr(i))) {
      skip_ascii_space(text, pos);
      i += ws;
      continue;
    }
    if (pattern[i] == '%') {
      if (i + 1 >= pattern.size()) return false;
      if (!read_directive(text, pos, pattern[i + 1], names, f)) return false;
      i += 2;
      continue;
    }
    if (pos >= text.size() || text[pos] != pattern[i]) return false;
    ++pos;
    ++i;
  }
  return true;
}

}  // namespace

std::optional<int64_t> read_pattern_number(std::string_view text, std::size_t& pos, std::size_t most_digits,
                                           bool blank_allowed) {
  std::size_t p = pos;
  if (blank_allowed && p < text.size() && text[p] == ' ') ++p;
  const std::size_t start = p;
  int64_t value = 0;
  while (p < text.size() && p - start < most_digits && is_ascii_digit(text[p])) {
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, text[p] - '0', &value))
      return std::nullopt;
    ++p;
  }
  if (p == start) return std::nullopt;
  pos = p;
  return value;
}

std::string format_time_pattern(std::string_view pattern, int64_t secs, uint32_t /*nanos*/,
                                std::optional<int16_t> offset, const CalendarNames& names) {
  int64_t local = secs;
  if (offset && __builtin_add_overflow(secs, static_cast<int64_t>(*offset) * 60, &local))
    local = *offset > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  const CivilDateTime c = civil_from_secs(local);
  // The day of the year and the weekday are worked out only for the directives that write them.
  auto day_of_year = [&] { return days_from_civil(c.year, c.month, c.day) - days_from_civil(c.year, 1, 1) + 1; };
  auto weekday = [&] { return iso_weekday(local); };
  const bool with_day = writes_day_of_month(pattern);
  const uint32_t hour12 = c.hour % 12 == 0 ? 12 : c.hour % 12;

  std::string out;
  out.reserve(pattern.size() + 16);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out.push_back(pattern[i]);
      continue;
    }
    if (i + 1 == pattern.size()) {
      out.push_back('%');
      break;
    }
    const char d = pattern[++i];
    switch (d) {
      case 'Y': append_pattern_year(out, c.year); break;
      case 'C': append_two(out, floor_div(c.year, 100)); break;
      case 'y': append_two(out, floor_mod(c.year, 100)); break;
      case 'm': append_two(out, c.month); break;
      case 'd': append_two(out, c.day); break;
      case 'e':
        if (c.day < 10) out.push_back(' ');
        append_padded(out, c.day, 1);
        break;
      case 'j': append_padded(out, static_cast<uint64_t>(day_of_year()), 3); break;
      case 'H': append_two(out, c.hour); break;
      case 'I': append_two(out, hour12); break;
      case 'M': append_two(out, c.minute); break;
      case 'S': append_two(out, c.second); break;
      case 'p': out.append(c.hour < 12 ? "AM" : "PM"); break;
      case 'F':
        append_pattern_year(out, c.year);
        out.push_back('-');
        append_two(out, c.month);
        out.push_back('-');
        append_two(out, c.day);
        break;
      case 'D':
        append_two(out, c.month);
        out.push_back('/');
        append_two(out, c.day);
        out.push_back('/');
        append_two(out, floor_mod(c.year, 100));
        break;
      case 'R':
      case 'T':
        append_two(out, c.hour);
        out.push_back(':');
        append_two(out, c.minute);
        if (d == 'T') {
          out.push_back(':');
          append_two(out, c.second);
        }
        break;
      case 's': append_decimal(out, secs); break;
      case 'u': append_padded(out, weekday(), 1); break;
      case 'w': append_padded(out, weekday() % 7, 1); break;
      case 'V': append_two(out, iso_week(local).week); break;
      case 'G': append_pattern_year(out, iso_week(local).year); break;
      case 'g': append_two(out, floor_mod(iso_week(local).year, 100)); break;
      case 'A': out.append(names.weekdays[weekday() - 1].forms[0]); break;
      case 'a': out.append(names.abbreviated_weekdays[weekday() - 1].forms[0]); break;
      case 'B': out.append(names.months[c.month - 1].written_form(with_day)); break;
      case 'b': out.append(names.abbreviated_months[c.month - 1].written_form(with_day)); break;
      case 'Z':
        if (!offset || *offset == 0) out.append("UTC");
        break;
      case 'z': {
        const int64_t minutes = offset ? *offset : 0;
        const int64_t magnitude = minutes < 0 ? -minutes : minutes;
        out.push_back(minutes < 0 ? '-' : '+');
        append_two(out, magnitude / 60);
        append_two(out, magnitude % 60);
        break;
      }
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case '%': out.push_back('%'); break;
      default:
        out.push_back('%');
        out.push_back(d);
        break;
    }
  }
  return out;
}

std::optional<Instant> parse_time_pattern(std::string_view text, std::string_view pattern,
                                          const CalendarNames& names) {
  PatternFields f;
  std::size_t pos = 0;
  if (!read_pattern(text, pos, pattern, names, f)) return std::nullopt;
  skip_ascii_space(text, pos);
  if (pos != text.size()) return std::nullopt;

  if (f.epoch) {
    // 0000-01-01T00:00:00Z up to, not including, 10000-01-01T00:00:00Z.
    if (*f.epoch < -62167219200 || *f.epoch >= 253402300800) return std::nullopt;
    return Instant{*f.epoch, 0, f.offset};
  }
  if (f.century) f.year = *f.century * 100 + floor_mod(f.year, 100);
  if (f.hour12) {
    const int64_t h = *f.hour12;
    if (h < 1 || h > 12) return std::nullopt;
    if (!f.pm) f.hour = h;
    else if (*f.pm) f.hour = h == 12 ? 12 : h + 12;
    else f.hour = h == 12 ? 0 : h;
  }
  if (f.month < 1 || f.month > 12) return std::nullopt;
  if (f.day < 1 || f.day > days_in_month(f.year, static_cast<uint32_t>(f.month))) return std::nullopt;
  if (f.hour > 23 || f.minute > 59 || f.second > 60) return std::nullopt;
  int64_t s = days_from_civil(f.year, static_cast<uint32_t>(f.month), static_cast<uint32_t>(f.day)) * kTimePatternSecsPerDay +
              f.hour * 3600 + f.minute * 60 + f.second;
  if (f.offset) s -= static_cast<int64_t>(*f.offset) * 60;
  return Instant{s, 0, f.offset};
}

}  // namespace tolvo
