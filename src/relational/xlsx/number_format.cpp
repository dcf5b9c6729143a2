#include "relational/xlsx/number_format.h"

namespace tolvo {

namespace {

char lower_letter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// [h], [hh], [m], [mm], [s], [ss]: one unit letter, repeated.
bool elapsed_field(std::string_view inside) {
    if (inside.empty() || std::string_view("hms").find(lower_letter(inside.front())) == std::string_view::npos)
        return false;
    for (char c : inside)
        if (lower_letter(c) != lower_letter(inside.front())) return false;
    return true;
}

}  // namespace

NumberShow builtin_format_show(std::uint32_t id) {
    if (id == 46) return NumberShow::Elapsed;  // [h]:mm:ss
    const bool date = (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
                      (id >= 50 && id <= 58);
    return date ? NumberShow::DateTime : NumberShow::Number;
}

NumberShow custom_format_show(std::string_view code) {
    bool date = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"' || c == '[') {
            const std::size_t end = code.find(c == '"' ? '"' : ']', i + 1);
            if (end == std::string_view::npos) break;
            if (c == '[' && elapsed_field(code.substr(i + 1, end - i - 1))) return NumberShow::Elapsed;
            i = end;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == ';') {
            break;
        } else if (std::string_view("dDmMyYhHsS").find(c) != std::string_view::npos) {
            date = true;
        }
    }
    return date ? NumberShow::DateTime : NumberShow::Number;
}

}  // namespace tolvo
