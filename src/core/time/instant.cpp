#include "core/time/instant.h"

#include <limits>

#include "core/text/white_space.h"
#include "core/time/text_digits.h"

namespace tolvo {
namespace {

constexpr int64_t kSecsPerDay = 86400;

__int128 floor_div128(__int128 a, __int128 b) {
  __int128 q = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}

// The value of text[pos..pos+count] when all are ASCII digits, else -1.
int64_t digits_at(std::string_view text, std::size_t pos, std::size_t count) {
  if (pos + count > text.size()) return -1;
  int64_t v = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (!is_ascii_digit(text[i])) return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

struct Date {
  int64_t year;
  uint32_t month;
  uint32_t day;
};

Date civil_from_days(int64_t days) {
  // Era arithmetic over 400-year eras counted from 0000-03-01. days is at most
  // about 1.1e14 in magnitude, so nothing here comes near overflow.
  int64_t z = days + 719468;
  int64_t era = floor_div(z, 146097);
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  uint32_t day = static_cast<uint32_t>(doy - (153 * mp + 2) / 5 + 1);
  uint32_t month = static_cast<uint32_t>(mp < 10 ? mp + 3 : mp - 9);
  int64_t year = yoe + 400 * era + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

uint32_t weekday_of_days(int64_t days) { return static_cast<uint32_t>(floor_mod(days + 3, 7)) + 1; }

uint32_t weeks_in_year(int64_t year) {
  uint32_t jan1 = weekday_of_days(days_from_civil(year, 1, 1));
  return (jan1 == 4 || (jan1 == 3 && is_leap_year(year))) ? 53 : 52;
}

}  // namespace

bool is_leap_year(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint32_t days_in_month(int64_t year, uint32_t month) {
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    case 4: case 6: case 9: case 11: return 30;
    case 2: return is_leap_year(year) ? 29 : 28;
    default: return 0;
  }
}

int64_t days_from_civil(int64_t year, uint32_t month, uint32_t day) {
  // Worked in 128 bits because the arguments are not validated; a result
  // beyond 64 bits saturates.
  __int128 y = static_cast<__int128>(year) - (month <= 2 ? 1 : 0);
  __int128 era = floor_div128(y, 400);
  __int128 yoe = y - era * 400;
  __int128 mp = static_cast<__int128>((static_cast<uint64_t>(month) + 9) % 12);
  __int128 doy = (153 * mp + 2) / 5 + day - 1;
  __int128 doe = 365 * yoe + yoe / 4 - yoe / 100 + doy;
  __int128 r = era * 146097 + doe - 719468;
  if (r > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (r < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

CivilDateTime civil_from_secs(int64_t secs) {
  int64_t days = floor_div(secs, kSecsPerDay);
  int64_t sod = floor_mod(secs, kSecsPerDay);
  Date d = civil_from_days(days);
  CivilDateTime out;
  out.year = d.year;
  out.month = d.month;
  out.day = d.day;
  out.hour = static_cast<uint32_t>(sod / 3600);
  out.minute = static_cast<uint32_t>(sod % 3600 / 60);
  out.second = static_cast<uint32_t>(sod % 60);
  return out;
}

uint32_t iso_weekday(int64_t secs) { return weekday_of_days(floor_div(secs, kSecsPerDay)); }

IsoWeek iso_week(int64_t secs) {
  int64_t days = floor_div(secs, kSecsPerDay);
  Date d = civil_from_days(days);
  int64_t ordinal = days - days_from_civil(d.year, 1, 1) + 1;
  int64_t wd = weekday_of_days(days);
  int64_t week = (ordinal - wd + 10) / 7;
  if (week == 0) return {d.year - 1, weeks_in_year(d.year - 1)};
  if (week > weeks_in_year(d.year)) return {d.year + 1, 1};
  return {d.year, static_cast<uint32_t>(week)};
}

std::optional<Instant> parse_iso_instant(std::string_view text) {
  if (text.size() < 10) return std::nullopt;  // shorter than a date
  std::string_view s = trim_white_space(text);
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  int64_t year = digits_at(s, 0, 4);
  int64_t month = digits_at(s, 5, 2);
  int64_t day = digits_at(s, 8, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1) return std::nullopt;
  if (day > days_in_month(year, static_cast<uint32_t>(month))) return std::nullopt;
  Instant out;
  out.secs = days_from_civil(year, static_cast<uint32_t>(month), static_cast<uint32_t>(day)) * kSecsPerDay;
  if (s.size() == 10) return out;

  if (s[10] != ' ' && s[10] != 'T') return std::nullopt;
  std::string_view r = s.substr(11);
  if (r.size() < 5 || r[2] != ':') return std::nullopt;
  int64_t hour = digits_at(r, 0, 2);
  int64_t minute = digits_at(r, 3, 2);
  if (hour < 0 || minute < 0 || hour > 23 || minute > 59) return std::nullopt;
  out.secs += hour * 3600 + minute * 60;
  std::size_t p = 5;

  if (r.size() > 7 && r[5] == ':') {
    int64_t second = digits_at(r, 6, 2);
    // A leap second 60 counts as the first second of the next minute.
    if (second < 0 || second > 60) return std::nullopt;
    out.secs += second;
    p = 8;
    if (r.size() > 8 && r[8] == '.') {
      if (r.size() < 10) return std::nullopt;
      std::size_t q = 9;
      uint32_t nanos = 0;
      int taken = 0;
      while (q < r.size() && is_ascii_digit(r[q])) {
        if (taken < 9) {
          nanos = nanos * 10 + static_cast<uint32_t>(r[q] - '0');
          ++taken;
        }
        ++q;
      }
      if (taken == 0) return std::nullopt;
      for (int i = taken; i < 9; ++i) nanos *= 10;
      out.nanos = nanos;
      p = q;
    }
  }

  std::string_view t = r.substr(p);
  if (t.empty()) return out;
  if (t == "Z" || t == "z") {
    out.offset = 0;
    return out;
  }
  if (t[0] != '+' && t[0] != '-') return std::nullopt;
  int64_t hh = digits_at(t, 1, 2);
  int64_t mm = 0;
  if (t.size() == 3) {
    mm = 0;
  } else if (t.size() == 5) {
    mm = digits_at(t, 3, 2);
  } else if (t.size() == 6 && t[3] == ':') {
    mm = digits_at(t, 4, 2);
  } else {
    return std::nullopt;
  }
  if (hh < 0 || mm < 0 || hh > 23 || mm > 59) return std::nullopt;
  int64_t offset = (hh * 60 + mm) * (t[0] == '-' ? -1 : 1);
  out.offset = static_cast<int16_t>(offset);
  out.secs -= offset * 60;
  return out;
}

std::optional<Instant> parse_compact_instant(std::string_view text) {
  if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z') return std::nullopt;
  int64_t year = digits_at(text, 0, 4);
  int64_t month = digits_at(text, 4, 2);
  int64_t day = digits_at(text, 6, 2);
  int64_t hour = digits_at(text, 9, 2);
  int64_t minute = digits_at(text, 11, 2);
  int64_t second = digits_at(text, 13, 2);
  if (year < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  if (day > days_in_month(year, static_cast<uint32_t>(month))) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  Instant out;
  out.secs = days_from_civil(year, static_cast<uint32_t>(month), static_cast<uint32_t>(day)) * kSecsPerDay +
             hour * 3600 + minute * 60 + second;
  out.offset = 0;
  return out;
}

std::string format_instant(int64_t secs, uint32_t nanos, std::optional<int16_t> offset) {
  int64_t local = secs;
  if (offset) {
    int64_t shift = static_cast<int64_t>(*offset) * 60;
    if (__builtin_add_overflow(secs, shift, &local)) {
      local = shift > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
  }
  CivilDateTime c = civil_from_secs(local);
  std::string out;
  out.reserve(40);
  // At least four characters, the sign included: 0005, -001, 12345.
  append_year(out, c.year, c.year < 0 ? 3 : 4);
  out.push_back('-');
  append_two_digits(out, c.month);
  out.push_back('-');
  append_two_digits(out, c.day);
  if (!offset && c.hour == 0 && c.minute == 0 && c.second == 0 && nanos == 0) return out;
  out.push_back('T');
  append_two_digits(out, c.hour);
  out.push_back(':');
  append_two_digits(out, c.minute);
  out.push_back(':');
  append_two_digits(out, c.second);
  if (nanos != 0) append_nanos_fraction(out, nanos);
  if (offset) {
    int off = *offset;
    if (off == 0) {
      out.push_back('Z');
    } else {
      out.push_back(off > 0 ? '+' : '-');
      uint32_t a = static_cast<uint32_t>(off < 0 ? -off : off);
      append_padded(out, a / 60, 2);
      out.push_back(':');
      append_two_digits(out, a % 60);
    }
  }
  return out;
}

}  // namespace tolvo
