#include "core/text/char_class.h"

#include "unicode/properties.h"

namespace tolvo {

bool is_unicode_alphanumeric(std::int32_t code_point) {
    if (code_point < 0 || code_point > 0x10FFFF) return false;
    const auto c = static_cast<char32_t>(code_point);
    return is_alphabetic(c) || is_numeric(c);
}

}  // namespace tolvo
