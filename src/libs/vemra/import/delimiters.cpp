#include "libs/vemra/import/delimiters.h"

#include "unicode/properties.h"

namespace tolvo::vemra {

bool emphasis_can_open(std::u32string_view chars, std::size_t i) {
    if (i + 1 >= chars.size()) return false;
    if (i > 0) {
        char32_t before = chars[i - 1];
        bool opens_after = is_white_space(before) || before == '"' || before == '\'' || before == '(' ||
                           before == '[' || before == '{';
        if (!opens_after) return false;
    }
    char32_t after = chars[i + 1];
    return !is_white_space(after) && after != chars[i];
}

}  // namespace tolvo::vemra
