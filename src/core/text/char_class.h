#pragma once

#include <cstdint>

namespace tolvo {

// Letters of any script and numeric characters (digits, letter numbers and other numbers such
// as the superscript two); false for anything that is not a code point.
bool is_unicode_alphanumeric(std::int32_t code_point);

}  // namespace tolvo
