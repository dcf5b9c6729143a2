#include "libs/lusp/units.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/text/white_space.h"

namespace tolvo::lusp {
namespace {

bool is_symbol_char(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }

bool is_currency_code(std::string_view symbol) {
  if (symbol.size() != 4 || symbol[0] != '~') return false;
  for (char c : symbol.substr(1))
    if (c < 'A' || c > 'Z') return false;
  return true;
}

struct NamedUnit {
  std::string_view symbol;
  double scale;
  std::string_view base;
  bool prefixable;
};

constexpr std::array<NamedUnit, 44> kNamedUnits = {{
    {"A", 1, "A", true},
    {"B", 8, "b", false},
    {"C", 1, "A*s", true},
    {"F", 1, "A^2*s^4/kg/m^2", true},
    {"H", 1, "kg*m^2/A^2/s^2", true},
    {"J", 1, "kg*m^2/s^2", true},
    {"K", 1, "K", true},
    {"L", 0.001, "m^3", true},
    {"N", 1, "kg*m/s^2", true},
    {"S", 1, "A^2*s^3/kg/m^2", true},
    {"T", 1, "kg/A/s^2", true},
    {"V", 1, "kg*m^2/A/s^3", true},
    {"W", 1, "kg*m^2/s^3", true},
    {"b", 1, "b", false},
    {"d", 86400, "s", false},
    {"g", 0.001, "kg", true},
    {"h", 3600, "s", false},
    {"m", 1, "m", true},
    {"s", 1, "s", true},
    {"t", 1000, "kg", false},
    {"kg", 1, "kg", false},
    {"cd", 1, "cd", true},
    {"sr", 1, "1", true},
    {"Hz", 1, "1/s", true},
    {"Bq", 1, "1/s", true},
    {"Pa", 1, "kg/m/s^2", true},
    {"Wb", 1, "kg*m^2/A/s^2", true},
    {"lm", 1, "cd", true},
    {"lx", 1, "cd/m^2", true},
    {"Gy", 1, "m^2/s^2", true},
    {"Sv", 1, "m^2/s^2", true},
    {"in", 0.0254, "m", false},
    {"ft", 0.3048, "m", false},
    {"yd", 0.9144, "m", false},
    {"mi", 1609.344, "m", false},
    {"lb", 0.45359237, "kg", false},
    {"oz", 0.028349523125, "kg", false},
    {"mol", 1, "mol", true},
    {"rad", 1, "1", true},
    {"ohm", 1, "kg*m^2/A^2/s^3", true},
    {"kat", 1, "mol/s", true},
    {"min", 60, "s", false},
    {"nmi", 1852, "m", false},
    {"gal", 0.003785411784, "m^3", false},
}};

struct Prefix {
  std::string_view text;
  std::int32_t power;
};

constexpr std::array<Prefix, 20> kPrefixes = {{
    {"da", 1},  {"Y", 24}, {"Z", 21}, {"E", 18}, {"P", 15},  {"T", 12},  {"G", 9},   {"M", 6},   {"k", 3},   {"h", 2},
    {"d", -1},  {"c", -2}, {"m", -3}, {"u", -6}, {"n", -9},  {"p", -12}, {"f", -15}, {"a", -18}, {"z", -21}, {"y", -24},
}};

const NamedUnit* named_unit(std::string_view symbol) {
  if (symbol.empty() || symbol.size() > 3) return nullptr;
  for (const NamedUnit& unit : kNamedUnits)
    if (unit.symbol == symbol) return &unit;
  return nullptr;
}

// Repeated squaring; the reciprocal for a negative exponent.
double integer_power(double base, std::int64_t exponent) {
  std::uint64_t n = exponent < 0 ? 0 - static_cast<std::uint64_t>(exponent) : static_cast<std::uint64_t>(exponent);
  double result = 1.0;
  double factor = base;
  while (n != 0) {
    if (n & 1u) result *= factor;
    factor *= factor;
    n >>= 1;
  }
  return exponent < 0 ? 1.0 / result : result;
}

struct BitByteMultiple {
  std::uint64_t multiplier;
  std::int32_t power;
  char unit;
};

std::optional<BitByteMultiple> bit_byte_multiple(std::string_view symbol) {
  static constexpr std::string_view kLetters = "kMGTP";
  if (symbol.size() == 2 && (symbol[1] == 'b' || symbol[1] == 'B')) {
    const std::size_t at = kLetters.find(symbol[0]);
    if (at == std::string_view::npos) return std::nullopt;
    return BitByteMultiple{1, static_cast<std::int32_t>(3 * (at + 1)), symbol[1]};
  }
  if (symbol.size() == 3 && symbol[1] == 'i' && (symbol[2] == 'b' || symbol[2] == 'B')) {
    static constexpr std::string_view kBinary = "KMGTP";
    const std::size_t at = kBinary.find(symbol[0]);
    if (at == std::string_view::npos) return std::nullopt;
    return BitByteMultiple{std::uint64_t{1} << (10 * (at + 1)), 0, symbol[2]};
  }
  return std::nullopt;
}

struct SymbolReading {
  double scale = 1.0;
  UnitExponents base;
};

std::optional<SymbolReading> read_builtin(const NamedUnit& unit, double scale) {
  std::optional<UnitExponents> base = tokenize_unit_expr(unit.base);
  if (!base) return std::nullopt;
  return SymbolReading{scale, std::move(*base)};
}

std::optional<SymbolReading> resolve_symbol(std::string_view symbol, const UnitTable& definitions, int depth);

std::optional<SymbolReading> resolve_unit_expr(std::string_view text, const UnitTable& definitions, int depth) {
  if (depth > 8) return std::nullopt;
  std::optional<UnitExponents> symbols = tokenize_unit_expr(text);
  if (!symbols) return std::nullopt;
  SymbolReading out;
  for (const auto& [symbol, exponent] : *symbols) {
    std::optional<SymbolReading> reading = resolve_symbol(symbol, definitions, depth);
    if (!reading) return std::nullopt;
    if (exponent < std::numeric_limits<std::int32_t>::min() || exponent > std::numeric_limits<std::int32_t>::max())
      return std::nullopt;
    out.scale *= integer_power(reading->scale, exponent);
    for (const auto& [base, e] : reading->base) {
      std::int64_t product = 0;
      if (__builtin_mul_overflow(e, exponent, &product)) return std::nullopt;
      std::int64_t& entry = out.base[base];
      if (__builtin_add_overflow(entry, product, &entry)) return std::nullopt;
    }
  }
  std::erase_if(out.base, [](const auto& entry) { return entry.second == 0; });
  return out;
}

std::optional<double> read_double(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<SymbolReading> resolve_symbol(std::string_view symbol, const UnitTable& definitions, int depth) {
  if (const NamedUnit* unit = named_unit(symbol)) return read_builtin(*unit, unit->scale);
  for (const Prefix& prefix : kPrefixes) {
    if (!symbol.starts_with(prefix.text)) continue;
    const NamedUnit* unit = named_unit(symbol.substr(prefix.text.size()));
    if (unit == nullptr || !unit->prefixable) continue;
    return read_builtin(*unit, integer_power(10.0, prefix.power) * unit->scale);
  }
  if (std::optional<BitByteMultiple> multiple = bit_byte_multiple(symbol)) {
    const double unit_scale = multiple->unit == 'B' ? 8.0 : 1.0;
    SymbolReading out;
    out.scale = static_cast<double>(multiple->multiplier) * unit_scale * integer_power(10.0, multiple->power);
    out.base["b"] = 1;
    return out;
  }
  std::string_view name = symbol;
  const UnitDefinition* definition = nullptr;
  for (int steps = 0;; ++steps) {
    const auto found = definitions.find(name);
    if (found == definitions.end()) return std::nullopt;
    definition = &found->second;
    if (!definition->alias || steps >= 8) break;
    name = *definition->alias;
  }
  if (!definition->factor) return std::nullopt;
  const std::string_view factor_text = trim_white_space(*definition->factor);
  std::optional<double> factor;
  if (const std::size_t slash = factor_text.find('/'); slash != std::string_view::npos) {
    std::optional<double> numerator = read_double(factor_text.substr(0, slash));
    std::optional<double> denominator = read_double(factor_text.substr(slash + 1));
    if (!numerator || !denominator) return std::nullopt;
    factor = *numerator / *denominator;
  } else {
    factor = read_double(factor_text);
  }
  if (!factor) return std::nullopt;
  std::optional<SymbolReading> inner = resolve_unit_expr(definition->expr, definitions, depth + 1);
  if (!inner) return std::nullopt;
  inner->scale = *factor * inner->scale;
  return inner;
}

bool is_digit_run(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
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

std::optional<ResolvedUnit> parse_lusp_unit(std::string_view text, const UnitTable& definitions) {
  std::optional<SymbolReading> reading = resolve_unit_expr(text, definitions, 0);
  if (!reading) return std::nullopt;
  return ResolvedUnit{reading->scale, format_unit_exponents(reading->base)};
}

std::optional<std::string> rewrite_unit_aliases(std::string_view text,
                                                const std::map<std::string, std::string, std::less<>>& aliases) {
  std::optional<UnitExponents> symbols = tokenize_unit_expr(bit_rate_alias(text));
  if (!symbols) return std::nullopt;
  UnitExponents rewritten;
  bool changed = false;
  for (const auto& [symbol, exponent] : *symbols) {
    const auto found = aliases.find(symbol);
    const std::string& target = found == aliases.end() ? symbol : found->second;
    changed = changed || found != aliases.end();
    std::int64_t& entry = rewritten[target];
    if (__builtin_add_overflow(entry, exponent, &entry)) return std::nullopt;
  }
  if (!changed) return std::nullopt;
  std::erase_if(rewritten, [](const auto& entry) { return entry.second == 0; });
  return format_unit_exponents(rewritten);
}

bool is_known_unit_symbol(std::string_view symbol) {
  if (symbol.empty() || symbol.starts_with('~')) return false;
  if (named_unit(symbol) != nullptr || bit_byte_multiple(symbol)) return true;
  for (const Prefix& prefix : kPrefixes) {
    if (!symbol.starts_with(prefix.text)) continue;
    const NamedUnit* unit = named_unit(symbol.substr(prefix.text.size()));
    if (unit != nullptr && unit->prefixable) return true;
  }
  return false;
}

bool is_unit_name(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80)) return false;
  }
  return true;
}

bool is_decimal_number(std::string_view text) {
  const std::size_t e = text.find_first_of("eE");
  std::string_view mantissa = text.substr(0, e);
  if (const std::size_t dot = mantissa.find('.'); dot != std::string_view::npos) {
    if (!is_digit_run(mantissa.substr(0, dot)) || !is_digit_run(mantissa.substr(dot + 1))) return false;
  } else if (!is_digit_run(mantissa)) {
    return false;
  }
  if (e == std::string_view::npos) return true;
  std::string_view exponent = text.substr(e + 1);
  if (exponent.starts_with('+') || exponent.starts_with('-')) exponent.remove_prefix(1);
  return is_digit_run(exponent);
}

std::optional<DimensionLine> parse_dimension_line(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') ++pos;
    if (pos > start) tokens.push_back(text.substr(start, pos - start));
  }
  if (tokens.empty() || tokens.size() > 2) return std::nullopt;
  const bool currency = tokens[0] == "$";
  if (!currency && !canonical_unit_text(tokens[0])) return std::nullopt;
  DimensionLine line{std::string(tokens[0]), std::nullopt, std::nullopt};
  if (tokens.size() == 1) {
    if (!currency) return std::nullopt;
    return line;
  }
  const std::string_view second = tokens[1];
  if (second.starts_with('@')) {
    if (!currency || second.size() < 2) return std::nullopt;
    line.reference = std::string(second.substr(1));
    return line;
  }
  if (currency) return std::nullopt;
  if (const std::size_t slash = second.find('/'); slash != std::string_view::npos) {
    if (!is_decimal_number(second.substr(0, slash)) || !is_decimal_number(second.substr(slash + 1)))
      return std::nullopt;
  } else if (!is_decimal_number(second)) {
    return std::nullopt;
  }
  line.factor = std::string(second);
  return line;
}

bool is_known_unit_expr(std::string_view expr, const std::set<std::string, std::less<>>& extra) {
  std::optional<UnitExponents> symbols = tokenize_unit_expr(bit_rate_alias(expr));
  if (!symbols) return false;
  for (const auto& [symbol, exponent] : *symbols)
    if (!symbol.starts_with('~') && !is_known_unit_symbol(symbol) && !extra.contains(symbol)) return false;
  return true;
}

}  // namespace tolvo::lusp
