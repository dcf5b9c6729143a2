// Unit expressions of lusp points ('kg*m/s^2', 'km/h', '1/s', '~EUR'): the syntax and the
// canonical text, without resolving the symbols.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::lusp {

// Symbols as written, with their summed exponents; keys in byte order.
using UnitExponents = std::map<std::string, std::int64_t>;

// "bps", "kbps", "Mbps", "Gbps", "Tbps" as a whole become "b/s", "kb/s", ...
std::string bit_rate_alias(std::string_view text);

// Factors (a symbol, or "1") joined by "*" and "/", each with an optional "^" and a non-zero
// exponent; "/" binds to the one factor after it. None when the text breaks the syntax.
std::optional<UnitExponents> tokenize_unit_expr(std::string_view text);

// Positive exponents joined with "*" (or "1"), then each negative one as "/sym" or "/sym^n".
std::string format_unit_exponents(const UnitExponents& exponents);

// The normal form of a well-formed expression; none otherwise.
std::optional<std::string> canonical_unit_text(std::string_view text);

}  // namespace tolvo::lusp
