#include "core/value/quantity.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <charconv>
#include <cstdint>

#include "core/time/text_digits.h"
#include "core/value/unit_table.h"
#include "core/text/char_class.h"
#include "core/text/white_space.h"

namespace tolvo {
namespace {

// The base names in byte order, which is the order of the canonical text.
constexpr std::array<std::string_view, 8> kBaseNames = {"A", "B", "K", "cd", "kg", "m", "mol", "s"};
using Exponents = std::array<int64_t, 8>;

constexpr int64_t kMaxExponent = 32;

int base_index(std::string_view name) {
  for (std::size_t i = 0; i < kBaseNames.size(); ++i) {
    if (kBaseNames[i] == name) return static_cast<int>(i);
  }
  return -1;
}

bool add_exponent(Exponents& exps, int index, int64_t delta) {
  return !__builtin_add_overflow(exps[static_cast<std::size_t>(index)], delta,
                                 &exps[static_cast<std::size_t>(index)]);
}

// Adds an expansion text, raised to k, to the exponents: pieces before the
// first "/" multiply, every piece after one divides.
bool apply_expansion(std::string_view expansion, int64_t k, Exponents& exps) {
  bool dividing = false;
  std::size_t i = 0;
  while (i <= expansion.size()) {
    std::size_t end = expansion.find_first_of("*/", i);
    if (end == std::string_view::npos) end = expansion.size();
    std::string_view piece = expansion.substr(i, end - i);
    std::size_t caret = piece.find('^');
    std::string_view name = piece.substr(0, caret);
    int64_t e = 1;
    if (caret != std::string_view::npos) {
      std::string_view digits = piece.substr(caret + 1);
      auto res = std::from_chars(digits.data(), digits.data() + digits.size(), e);
      if (res.ec != std::errc{} || res.ptr != digits.data() + digits.size()) return false;
    }
    if (name != "1") {
      int index = base_index(name);
      int64_t delta = 0;
      if (index < 0 || __builtin_mul_overflow(e, k, &delta)) return false;
      if (dividing && __builtin_sub_overflow(int64_t{0}, delta, &delta)) return false;
      if (!add_exponent(exps, index, delta)) return false;
    }
    if (end < expansion.size() && expansion[end] == '/') dividing = true;
    i = end + 1;
  }
  return true;
}

void append_power(std::string& out, std::string_view name, uint64_t power) {
  out.append(name);
  if (power != 1) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, power);
    out.push_back('^');
    out.append(buf, res.ptr);
  }
}

std::string canonical_text(const Exponents& exps) {
  std::string out;
  for (std::size_t i = 0; i < exps.size(); ++i) {
    if (exps[i] <= 0) continue;
    if (!out.empty()) out.push_back('*');
    append_power(out, kBaseNames[i], static_cast<uint64_t>(exps[i]));
  }
  if (out.empty()) out = "1";
  for (std::size_t i = 0; i < exps.size(); ++i) {
    if (exps[i] >= 0) continue;
    out.push_back('/');
    append_power(out, kBaseNames[i], 0 - static_cast<uint64_t>(exps[i]));
  }
  return out;
}

bool is_written_unit(std::string_view unit) {
  int32_t i = 0;
  const int32_t n = static_cast<int32_t>(unit.size());
  bool first = true;
  while (i < n) {
    UChar32 c = 0;
    U8_NEXT(unit.data(), i, n, c);
    if (c < 0) return false;
    if (first && !u_isUAlphabetic(c)) return false;
    first = false;
    if (c == '*' || c == '/' || c == '^') continue;
    if (!is_unicode_alphanumeric(c)) return false;
  }
  return !first;
}

}  // namespace

std::optional<UnitReading> read_unit_expr(std::string_view text) {
  double factor = 1.0;
  Exponents exps{};
  char op = '*';
  std::size_t i = 0;
  const std::size_t n = text.size();
  for (;;) {
    // One factor: a name or the digit 1, then an optional exponent.
    std::string_view name;
    if (i < n && is_ascii_letter(text[i])) {
      std::size_t start = i;
      while (i < n && is_ascii_letter(text[i])) ++i;
      name = text.substr(start, i - start);
    } else if (i < n && text[i] == '1') {
      ++i;
    } else {
      return std::nullopt;
    }
    int64_t power = 1;
    if (i < n && text[i] == '^') {
      ++i;
      bool negative = i < n && text[i] == '-';
      if (negative) ++i;
      std::size_t start = i;
      while (i < n && is_ascii_digit(text[i])) ++i;
      if (i == start) return std::nullopt;
      auto res = std::from_chars(text.data() + start, text.data() + i, power);
      if (res.ec != std::errc{} || power > kMaxExponent) return std::nullopt;
      if (negative) power = -power;
    }
    int64_t k = op == '*' ? power : -power;
    if (!name.empty()) {
      std::optional<UnitEntry> entry = lookup_unit_name(name);
      if (!entry) return std::nullopt;
      factor *= integer_power(entry->factor, k);
      if (!apply_expansion(entry->expansion, k, exps)) return std::nullopt;
    }
    if (i == n) break;
    if (text[i] != '*' && text[i] != '/') return std::nullopt;
    op = text[i];
    ++i;
  }
  return UnitReading{factor, canonical_text(exps)};
}

std::optional<UnitReading> normalize_unit_expr(std::string_view text) {
  std::optional<UnitReading> reading = read_unit_expr(text);
  // A pure time is a duration, never a quantity unit.
  if (reading && reading->second == "s") return std::nullopt;
  return reading;
}

std::optional<QuantityReading> parse_quantity(std::string_view text, const UnitReader& unit_reader) {
  // A quantity starts with its number: never with a letter.
  if (!text.empty() && ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) return std::nullopt;
  std::string_view s = trim_white_space(text);
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t start = i;
  while (i < s.size() && (is_ascii_digit(s[i]) || s[i] == '.')) ++i;
  if (i == start) return std::nullopt;
  std::optional<double> number = parse_plain_decimal(s.substr(0, i));
  if (!number) return std::nullopt;
  std::string_view written = trim_leading_white_space(s.substr(i));
  if (written.empty() || !is_written_unit(written) || !unit_reader) return std::nullopt;
  std::optional<UnitReading> unit = unit_reader(written);
  if (!unit || unit->second == "s" || unit->second == "1") return std::nullopt;
  QuantityReading out;
  out.magnitude = unit->first * *number;
  out.unit = std::move(unit->second);
  out.number = *number;
  out.written_unit = std::string(written);
  return out;
}

Quantity quantity_from_reading(QuantityReading reading) {
  Quantity q;
  q.magnitude = reading.magnitude;
  q.unit = std::move(reading.unit);
  q.written = QuantityWritten{reading.number, std::move(reading.written_unit)};
  return q;
}

}  // namespace tolvo
