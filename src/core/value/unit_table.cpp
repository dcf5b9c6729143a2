#include "core/value/unit_table.h"

#include <cstdint>

namespace tolvo {
namespace {

struct NamedUnit {
  std::string_view name;
  double factor;
  std::string_view expansion;
  // 0: takes no prefix; 1: any prefix; 2: only prefixes of non-negative power.
  int prefixes;
};

constexpr NamedUnit kUnits[] = {
    {"A", 1, "A", 1},
    {"B", 1, "B", 2},
    {"C", 1, "A*s", 1},
    {"F", 1, "A^2*s^4/kg/m^2", 1},
    {"H", 1, "kg*m^2/A^2/s^2", 1},
    {"J", 1, "kg*m^2/s^2", 1},
    {"K", 1, "K", 1},
    {"L", 0.001, "m^3", 1},
    {"N", 1, "kg*m/s^2", 1},
    {"s", 1, "s", 1},
    {"S", 1, "A^2*s^3/kg/m^2", 1},
    {"T", 1, "kg/A/s^2", 1},
    {"V", 1, "kg*m^2/A/s^3", 1},
    {"W", 1, "kg*m^2/s^3", 1},
    {"b", 0.125, "B", 2},
    {"d", 86400, "s", 0},
    {"g", 0.001, "kg", 1},
    {"h", 3600, "s", 0},
    {"m", 1, "m", 1},
    {"t", 1000, "kg", 0},
    {"kg", 1, "kg", 0},
    {"cd", 1, "cd", 1},
    {"Hz", 1, "1/s", 1},
    {"Bq", 1, "1/s", 1},
    {"Pa", 1, "kg/m/s^2", 1},
    {"Wb", 1, "kg*m^2/A/s^2", 1},
    {"lm", 1, "cd", 1},
    {"lb", 0.45359237, "kg", 0},
    {"lx", 1, "cd/m^2", 1},
    {"Gy", 1, "m^2/s^2", 1},
    {"Sv", 1, "m^2/s^2", 1},
    {"in", 0.0254, "m", 0},
    {"ft", 0.3048, "m", 0},
    {"yd", 0.9144, "m", 0},
    {"mi", 1609.344, "m", 0},
    {"oz", 0.028349523125, "kg", 0},
    {"mol", 1, "mol", 1},
    {"ohm", 1, "kg*m^2/A^2/s^3", 1},
    {"kat", 1, "mol/s", 1},
    {"min", 60, "s", 0},
    {"nmi", 1852, "m", 0},
    {"gal", 0.003785411784, "m^3", 0},
    {"KiB", 1024.0, "B", 0},
    {"MiB", 1048576.0, "B", 0},
    {"GiB", 1073741824.0, "B", 0},
    {"TiB", 1099511627776.0, "B", 0},
    {"PiB", 1125899906842624.0, "B", 0},
    {"EiB", 1152921504606846976.0, "B", 0},
};

struct Prefix {
  std::string_view text;
  int power;
};

// In the order they are tried: "da" before "d".
constexpr Prefix kPrefixes[] = {
    {"da", 1},  {"Y", 24}, {"Z", 21}, {"E", 18},  {"P", 15},  {"T", 12},  {"G", 9},
    {"M", 6},   {"k", 3},  {"h", 2},  {"d", -1},  {"c", -2},  {"m", -3},  {"u", -6},
    {"n", -9},  {"p", -12}, {"f", -15}, {"a", -18}, {"z", -21}, {"y", -24},
};

const NamedUnit* find_named(std::string_view name) {
  for (const NamedUnit& u : kUnits) {
    if (u.name == name) return &u;
  }
  return nullptr;
}

}  // namespace

double integer_power(double x, int64_t n) {
  uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  double r = (u & 1) ? x : 1.0;
  for (;;) {
    u >>= 1;
    if (u == 0) break;
    x = x * x;
    if (u & 1) r = r * x;
  }
  return n < 0 ? 1.0 / r : r;
}

std::optional<UnitEntry> lookup_unit_name(std::string_view name) {
  if (const NamedUnit* u = find_named(name)) return UnitEntry{u->factor, u->expansion};
  for (const Prefix& p : kPrefixes) {
    if (name.size() <= p.text.size() || !name.starts_with(p.text)) continue;
    const NamedUnit* u = find_named(name.substr(p.text.size()));
    if (u == nullptr || u->prefixes == 0) continue;
    // A bit or byte with a sub-unit prefix is no unit, and no later prefix
    // gets a chance at the name.
    if (u->prefixes == 2 && p.power < 0) return std::nullopt;
    return UnitEntry{integer_power(10.0, p.power) * u->factor, u->expansion};
  }
  return std::nullopt;
}

}  // namespace tolvo
