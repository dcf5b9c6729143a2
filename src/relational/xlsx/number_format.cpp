#include "relational/xlsx/number_format.h"

namespace tolvo {

bool builtin_date_format(std::uint32_t id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

bool custom_date_format(std::string_view code) {
    bool quoted = false, bracket = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            quoted = c != '"';
        } else if (bracket) {
            if (c == ']') bracket = false;
            else if (c == 'h' || c == 'H' || c == 'm' || c == 'M' || c == 's' || c == 'S') {
                // [h], [mm], [ss]: elapsed time
                if (i > 0 && code[i - 1] == '[') return true;
            }
        } else if (c == '"') quoted = true;
        else if (c == '[') bracket = true;
        else if (c == '\\' || c == '_' || c == '*') ++i;
        else if (c == ';') return false;
        else if (std::string_view("dDmMyYhHsS").find(c) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace tolvo
