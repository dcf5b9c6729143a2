#include "libs/lusp/units.h"

#include <charconv>

namespace tolvo::lusp {
namespace {

bool is_symbol_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

bool is_currency_code(std::string_view symbol) {
  if (symbol.size() != 4 || symbol[0] != '~') return false;
  for (char c : symbol.substr(1))
    if (c < 'A' || c > 'Z') return false;
  return true;
}

}  // namespace

std::string bit_rate_alias(std::string_view text) {
  for (std::string_view prefix : {"", "k", "M", "G", "T"})
    if (text.size() == prefix.size() + 3 && text.starts_with(prefix) && text.ends_with("bps"))
      return std::string(prefix) + "b/s";
  return std::string(text);
}

std::optional<UnitExponents> tokenize_unit_expr(std::string_view text) {
  if (text.empty()) return std::nullopt;
  UnitExponents exponents;
  bool divide = false;
  std::size_t pos = 0;
  for (;;) {
    std::string_view symbol;
    if (pos < text.size() && text[pos] == '1') {
      symbol = text.substr(pos, 1);
      ++pos;
    } else {
      const std::size_t start = pos;
      if (pos < text.size() && text[pos] == '~') ++pos;
      while (pos < text.size() && is_symbol_char(static_cast<unsigned char>(text[pos]))) ++pos;
      symbol = text.substr(start, pos - start);
      if (symbol.empty() || symbol == "~") return std::nullopt;
      if (symbol == "KB" || symbol == "Kb") return std::nullopt;
      if (symbol.starts_with('~') && !is_currency_code(symbol)) return std::nullopt;
    }
    std::int64_t exponent = 1;
    if (pos < text.size() && text[pos] == '^') {
      ++pos;
      const bool negative = pos < text.size() && text[pos] == '-';
      if (negative) ++pos;
      const std::size_t start = pos;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
      if (pos == start) return std::nullopt;
      auto [end, ec] = std::from_chars(text.data() + start, text.data() + pos, exponent);
      if (ec != std::errc() || end != text.data() + pos || exponent == 0) return std::nullopt;
      if (negative) exponent = -exponent;
    }
    if (symbol != "1") {
      std::int64_t& entry = exponents[std::string(symbol)];
      if (__builtin_add_overflow(entry, divide ? -exponent : exponent, &entry)) return std::nullopt;
    }
    if (pos == text.size()) return exponents;
    if (text[pos] != '*' && text[pos] != '/') return std::nullopt;
    divide = text[pos] == '/';
    ++pos;
  }
}

std::string format_unit_exponents(const UnitExponents& exponents) {
  std::string out;
  for (const auto& [symbol, exponent] : exponents) {
    if (exponent <= 0) continue;
    if (!out.empty()) out += '*';
    out += symbol;
    if (exponent != 1) out += "^" + std::to_string(exponent);
  }
  if (out.empty()) out = "1";
  for (const auto& [symbol, exponent] : exponents) {
    if (exponent >= 0) continue;
    const std::uint64_t magnitude = 0 - static_cast<std::uint64_t>(exponent);
    out += '/';
    out += symbol;
    if (magnitude != 1) out += "^" + std::to_string(magnitude);
  }
  return out;
}

std::optional<std::string> canonical_unit_text(std::string_view text) {
  std::optional<UnitExponents> exponents = tokenize_unit_expr(bit_rate_alias(text));
  if (!exponents) return std::nullopt;
  return format_unit_exponents(*exponents);
}

}  // namespace tolvo::lusp
