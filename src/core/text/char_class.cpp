#include "core/text/char_class.h"

#include <unicode/uchar.h>

namespace tolvo {

bool is_unicode_alphanumeric(std::int32_t code_point) {
    if (code_point < 0 || code_point > 0x10FFFF) return false;
    const UChar32 c = static_cast<UChar32>(code_point);
    if (u_isUAlphabetic(c)) return true;
    const std::int8_t type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace tolvo
