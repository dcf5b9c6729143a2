#include "core/value/number.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "core/text/ascii_case.h"
#include "core/text/white_space.h"
#include "core/time/text_digits.h"
#include "core/value/exact_decimal.h"

namespace tolvo {
namespace {

// Length of a digit-group separator at the start of `s`, else 0.
size_t separator_at(std::string_view s, char group_mark) {
  if (s.empty()) return 0;
  char c = s[0];
  if (c == group_mark || c == ' ' || c == '\'') return 1;
  if (s.starts_with("\xC2\xA0")) return 2;       // no-break space
  if (s.starts_with("\xE2\x80\x99")) return 3;   // right single quotation mark
  if (s.starts_with("\xE2\x80\xAF")) return 3;   // narrow no-break space
  return 0;
}

// Reads an out-of-range plain number far enough to tell overflow from
// underflow: true when its decimal magnitude is above 1.
bool plain_overflows(std::string_view plain) {
  size_t i = 0;
  if (i < plain.size() && (plain[i] == '+' || plain[i] == '-')) ++i;
  // Position of the first significant digit relative to the point.
  int64_t lead = 0;
  bool seen = false, in_fraction = false;
  int64_t int_digits = 0, zero_fraction = 0;
  for (; i < plain.size() && plain[i] != 'e' && plain[i] != 'E'; ++i) {
    if (plain[i] == '.') { in_fraction = true; continue; }
    if (!in_fraction) {
      if (seen || plain[i] != '0') { seen = true; ++int_digits; }
    } else if (!seen) {
      if (plain[i] == '0') ++zero_fraction; else seen = true;
    }
  }
  lead = int_digits > 0 ? int_digits : -zero_fraction;
  int64_t exponent = 0;
  if (i < plain.size()) {
    ++i;
    bool negative = false;
    if (i < plain.size() && (plain[i] == '+' || plain[i] == '-')) negative = plain[i++] == '-';
    for (; i < plain.size(); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (plain[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return lead + exponent > 0;
}

// Whether the text is an optional sign, digits, and a point with digits after it or nothing:
// the form most numbers in data take, which normalising leaves as it is and which holds no
// white space to trim.
bool plain_decimal(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const size_t digits = i;
  while (i < t.size() && is_ascii_digit(t[i])) ++i;
  if (i == digits) return false;
  if (i == t.size()) return true;
  if (t[i] != '.') return false;
  const size_t fraction = ++i;
  while (i < t.size() && is_ascii_digit(t[i])) ++i;
  return i == t.size() && i > fraction;
}

// A plain decimal with a point and at most 15 digits ("-370.89"), read
// without the general reader: its digits make an integer below 2^53.
std::optional<double> short_decimal(std::string_view t) {
  const bool negative = !t.empty() && t[0] == '-';
  std::uint64_t digits = 0;
  std::size_t count = 0;
  std::size_t point = 0;
  for (std::size_t i = negative ? 1 : 0; i < t.size(); ++i) {
    if (t[i] == '.' && point == 0 && count > 0) {
      point = count;
      continue;
    }
    if (!is_ascii_digit(t[i]) || ++count > 15) return std::nullopt;
    digits = digits * 10 + static_cast<std::uint64_t>(t[i] - '0');
  }
  if (point == 0 || point == count) return std::nullopt;
  return exact_decimal(digits, -static_cast<int>(count - point), negative);
}

}  // namespace

std::optional<std::string> normalize_number_text(std::string_view t, bool decimal_comma) {
  const char mark = decimal_comma ? ',' : '.';
  const char group_mark = decimal_comma ? '.' : ',';
  std::string out;
  out.reserve(t.size() + 1);
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) out.push_back(t[i++]);

  bool integer_part = false;
  if (i < t.size() && is_ascii_digit(t[i])) {
    integer_part = true;
    bool grouped = false, first_group = true, bad_group = false;
    size_t group_digits = 0;
    bool last_was_separator = false;
    while (i < t.size()) {
      if (is_ascii_digit(t[i])) {
        out.push_back(t[i++]);
        ++group_digits;
        last_was_separator = false;
        continue;
      }
      size_t sep = separator_at(t.substr(i), group_mark);
      if (sep == 0) break;
      if (last_was_separator) return std::nullopt;
      // Close the current group.
      if (first_group ? (group_digits < 1 || group_digits > 3) : group_digits != 3) bad_group = true;
      first_group = false;
      grouped = true;
      group_digits = 0;
      last_was_separator = true;
      i += sep;
    }
    if (grouped && (bad_group || group_digits != 3)) return std::nullopt;
  } else if (separator_at(t.substr(i), group_mark) != 0) {
    return std::nullopt;
  }

  if (!integer_part && !(i < t.size() && t[i] == mark)) return std::nullopt;

  if (i < t.size() && t[i] == mark) {
    ++i;
    size_t start = i;
    while (i < t.size() && is_ascii_digit(t[i])) ++i;
    if (i > start) {
      if (!integer_part) out.push_back('0');
      out.push_back('.');
      out.append(t.substr(start, i - start));
    } else {
      if (!integer_part) return std::nullopt;
      out.push_back('.');
    }
  }

  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    out.push_back('e');
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) out.push_back(t[i++]);
    size_t start = i;
    while (i < t.size() && is_ascii_digit(t[i])) ++i;
    if (i == start) return std::nullopt;
    out.append(t.substr(start, i - start));
  }

  if (i != t.size()) return std::nullopt;
  return out;
}

std::optional<Value> parse_number_value(std::string_view text, bool decimal_comma) {
  if (!decimal_comma)
    if (std::optional<double> quick = short_decimal(text)) return Value::make_float(*quick);
  std::optional<std::string> plain;
  std::string_view p = text;
  // Under the decimal comma a point groups digits, so only the other convention reads the
  // plain form as it stands.
  if (decimal_comma || !plain_decimal(text)) {
    // A text that starts with a letter is a number only as inf or nan.
    if (!text.empty() && ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z')) &&
        text[0] != 'i' && text[0] != 'n')
      return std::nullopt;
    std::string_view t = trim_white_space(text);
    if (t == "-inf") return Value::make_float(-std::numeric_limits<double>::infinity());
    if (t == "nan") return Value::make_float(std::numeric_limits<double>::quiet_NaN());
    if (t == "inf") return Value::make_float(std::numeric_limits<double>::infinity());
    // Past its sign, a number starts with a digit or the decimal mark.
    const std::size_t lead = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (lead >= t.size() || (!is_ascii_digit(t[lead]) && t[lead] != (decimal_comma ? ',' : '.'))) return std::nullopt;
    plain = normalize_number_text(t, decimal_comma);
    if (!plain) return std::nullopt;
    p = *plain;
  }
  std::string_view unsigned_part = p;
  if (!p.empty() && p[0] == '+') unsigned_part.remove_prefix(1);
  else if (!p.empty() && p[0] == '-') unsigned_part.remove_prefix(1);
  std::string_view signed_part = (!p.empty() && p[0] == '+') ? p.substr(1) : p;

  if (unsigned_part.find_first_not_of("0123456789") == std::string_view::npos) {
    int64_t n = 0;
    auto r = std::from_chars(signed_part.data(), signed_part.data() + signed_part.size(), n);
    if (r.ec == std::errc() && r.ptr == signed_part.data() + signed_part.size())
      return Value::make_int(n);
  }

  double d = 0;
  auto r = std::from_chars(signed_part.data(), signed_part.data() + signed_part.size(), d);
  if (r.ec == std::errc::result_out_of_range) {
    if (plain_overflows(signed_part)) return std::nullopt;
    return Value::make_float(signed_part[0] == '-' ? -0.0 : 0.0);
  }
  if (r.ec != std::errc() || r.ptr != signed_part.data() + signed_part.size()) return std::nullopt;
  return Value::make_float(d);
}

namespace {

// Optional sign, digits with an optional point (one digit at least), and an
// optional exponent of "e" or "E", an optional sign and digits.
bool is_plain_decimal(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  for (; i < t.size() && is_ascii_digit(t[i]); ++i) ++digits;
  if (i < t.size() && t[i] == '.')
    for (++i; i < t.size() && is_ascii_digit(t[i]); ++i) ++digits;
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const size_t first = i;
    while (i < t.size() && is_ascii_digit(t[i])) ++i;
    if (i == first) return false;
  }
  return i == t.size();
}

}  // namespace

std::optional<double> nearest_double(std::string_view plain) {
  if (!is_plain_decimal(plain)) return std::nullopt;
  // from_chars takes no "+".
  const std::string_view digits = plain.starts_with('+') ? plain.substr(1) : plain;
  double d = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), d, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    const bool negative = digits[0] == '-';
    if (plain_overflows(digits))
      return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return negative ? -0.0 : 0.0;
  }
  if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return std::nullopt;
  return d;
}

std::optional<std::int64_t> signed_digits_value(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const std::uint64_t limit = negative ? kMax + 1 : kMax;
  std::uint64_t n = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (limit - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  // Negated in unsigned arithmetic, so that the most negative value is exact.
  return negative ? static_cast<std::int64_t>(0 - n) : static_cast<std::int64_t>(n);
}

std::optional<double> float_word_value(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  const std::string word = ascii_lower(text);
  if (word == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (word == "inf" || word == "infinity")
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  return std::nullopt;
}

DecimalConvention locale_decimal_comma(std::string_view tag) {
  // A POSIX locale name carries its code set and modifier after "." and "@"
  // (en_ZA.UTF-8, de_CH@euro); they say nothing of the decimal mark.
  tag = tag.substr(0, tag.find_first_of(".@"));
  std::string t(tag);
  for (char& c : t) {
    if (c == '_') c = '-';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::string_view whole_point[] = {"de-ch", "de-li", "fr-ch",
                                                                  "it-ch", "es-mx", "es-us"};
  static constexpr std::string_view whole_comma[] = {"en-za", "pt-mz", "fr-ca"};
  for (auto w : whole_point)
    if (t == w) return DecimalConvention::DecimalPoint;
  for (auto w : whole_comma)
    if (t == w) return DecimalConvention::DecimalComma;

  std::string_view primary = std::string_view(t).substr(0, t.find('-'));
  static constexpr std::string_view point[] = {
      "fil", "en", "ja", "zh", "ko", "th", "hi", "he", "ms", "sw", "ga", "cy", "mt", "ur", "ta",
      "te",  "kn", "ml", "bn", "gu", "mr", "pa", "my", "km", "lo", "si", "ne", "ar", "fa"};
  static constexpr std::string_view comma[] = {
      "ru", "uk", "be", "bg", "sr", "hr", "bs", "sl", "mk", "cs", "sk", "pl", "hu", "ro",
      "de", "fr", "it", "es", "pt", "nl", "da", "sv", "nb", "nn", "no", "fi", "is", "et",
      "lv", "lt", "el", "tr", "az", "kk", "ky", "uz", "tg", "mn", "ka", "hy", "sq", "ca",
      "eu", "gl", "af", "id", "vi", "lb", "fo", "fy", "rm", "br", "oc", "sc", "co"};
  for (auto w : point)
    if (primary == w) return DecimalConvention::DecimalPoint;
  for (auto w : comma)
    if (primary == w) return DecimalConvention::DecimalComma;
  return DecimalConvention::NoConvention;
}

}  // namespace tolvo
