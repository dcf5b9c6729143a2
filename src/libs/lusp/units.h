// Unit expressions of lusp points ('kg*m/s^2', 'km/h', '1/s', '~EUR'): the syntax, the canonical
// text, the built-in units and prefixes, resolution into base units with a scale, and the
// dimension lines of unit libraries.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tolvo::lusp {

// Symbols as written, with their summed exponents; keys in byte order.
using UnitExponents = std::map<std::string, std::int64_t>;

// One unit of a unit library: the dimension's expression ("$" for a currency), its factor and
// reference as written, and for an alias the name of its immediate target.
struct UnitDefinition {
  std::string expr;
  std::optional<std::string> factor;
  std::optional<std::string> reference;
  std::optional<std::string> alias;
};

struct DimensionLine {
  std::string expr;
  std::optional<std::string> factor;
  std::optional<std::string> reference;
};

using UnitTable = std::map<std::string, UnitDefinition, std::less<>>;

// How many base units one unit of the expression is, and the base units' canonical text ("1"
// for a dimensionless unit).
struct ResolvedUnit {
  double scale = 1.0;
  std::string base;
};

// "bps", "kbps", "Mbps", "Gbps", "Tbps" as a whole become "b/s", "kb/s", ...
std::string bit_rate_alias(std::string_view text);

// Factors (a symbol, or "1") joined by "*" and "/", each with an optional "^" and a non-zero
// exponent; "/" binds to the one factor after it. None when the text breaks the syntax.
std::optional<UnitExponents> tokenize_unit_expr(std::string_view text);

// Positive exponents joined with "*" (or "1"), then each negative one as "/sym" or "/sym^n".
std::string format_unit_exponents(const UnitExponents& exponents);

// The normal form of a well-formed expression; none otherwise.
std::optional<std::string> canonical_unit_text(std::string_view text);

// Resolves an expression over the built-in units and the table's definitions.
std::optional<ResolvedUnit> parse_lusp_unit(std::string_view text, const UnitTable& definitions);

// The expression with mapped symbols replaced, in canonical form; none when it is not
// well-formed, when nothing was replaced, or when merged exponents leave the 64-bit range.
std::optional<std::string> rewrite_unit_aliases(std::string_view text,
                                                const std::map<std::string, std::string, std::less<>>& aliases);

// A built-in unit, a bit or byte multiple, or a prefixed built-in unit.
bool is_known_unit_symbol(std::string_view symbol);

// Non-empty, every character an ASCII letter or a non-ASCII character.
bool is_unit_name(std::string_view text);

// "N", "N.N", either with an exponent ("2.54e-2").
bool is_decimal_number(std::string_view text);

// "EXPR FACTOR", "$" or "$ @REF"; none for any other text.
std::optional<DimensionLine> parse_dimension_line(std::string_view text);

// Well-formed, and every factor "1", a currency, a known symbol or one of the extra names.
bool is_known_unit_expr(std::string_view expr, const std::set<std::string, std::less<>>& extra);

}  // namespace tolvo::lusp
