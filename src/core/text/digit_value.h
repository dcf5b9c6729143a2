#pragma once

namespace tolvo {

// The value of an ASCII digit of base 10, or of base 16 where `hex` (either case); -1 for any
// other character.
constexpr int digit_value(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace tolvo
