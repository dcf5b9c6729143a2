// A decimal read as a double without the general float reader, where one
// rounding gives the right answer: digits at most 2^53 and a power of ten at
// most 10^22 are both exact doubles, so the one rounding of their product or
// quotient is the correctly rounded reading. The readers' hot paths call it
// for short numbers and take the general reader for the rest.
#pragma once

#include <cstdint>
#include <optional>

namespace tolvo {

inline constexpr std::uint64_t kExactDecimalDigits = std::uint64_t{1} << 53;
inline constexpr int kExactDecimalScale = 22;

// digits × 10^scale, negated when asked; none where one rounding may not give it.
inline std::optional<double> exact_decimal(std::uint64_t digits, int scale, bool negative) {
    static constexpr double kPowersOfTen[kExactDecimalScale + 1] = {
        1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (digits > kExactDecimalDigits || scale < -kExactDecimalScale || scale > kExactDecimalScale)
        return std::nullopt;
    double d = static_cast<double>(digits);
    d = scale < 0 ? d / kPowersOfTen[-scale] : d * kPowersOfTen[scale];
    return negative ? -d : d;
}

}  // namespace tolvo
