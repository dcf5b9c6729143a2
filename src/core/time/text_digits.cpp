#include "core/time/text_digits.h"

#include <charconv>
#include <limits>

namespace tolvo {

void append_two_digits(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

void append_padded(std::string& out, uint64_t v, std::size_t min_digits) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  std::size_t len = static_cast<std::size_t>(res.ptr - buf);
  if (len < min_digits) out.append(min_digits - len, '0');
  out.append(buf, len);
}

void append_year(std::string& out, int64_t year, std::size_t min_digits) {
  if (year < 0) out.push_back('-');
  append_padded(out, year < 0 ? 0 - static_cast<uint64_t>(year) : static_cast<uint64_t>(year), min_digits);
}

void append_nanos_fraction(std::string& out, uint32_t nanos) {
  char buf[9];
  uint32_t n = nanos % 1'000'000'000U;
  for (int i = 8; i >= 0; --i) {
    buf[i] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  std::size_t len = 9;
  while (len > 0 && buf[len - 1] == '0') --len;
  out.push_back('.');
  out.append(buf, len);
}

std::optional<double> parse_plain_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  bool any_digit = false;
  bool nonzero_before_point = false;
  bool seen_point = false;
  for (char c : text) {
    if (is_ascii_digit(c)) {
      any_digit = true;
      if (!seen_point && c != '0') nonzero_before_point = true;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!any_digit) return std::nullopt;
  double v = 0.0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  if (res.ec == std::errc::result_out_of_range) {
    // Out of range in a text without an exponent: a whole part that is not
    // zero overflows, a pure fraction underflows.
    v = nonzero_before_point ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (res.ec != std::errc{} || res.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

}  // namespace tolvo
