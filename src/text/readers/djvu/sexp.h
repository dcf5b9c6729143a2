// Reading the decoder's s-expressions: texts and numbers where a list
// holds them.
#pragma once

#include <string_view>

#include <libdjvu/miniexp.h>

namespace tolvo::djvu {

// The text of a string expression; empty for anything else.
inline std::string_view string_of(miniexp_t value) {
    if (!miniexp_stringp(value)) return {};
    const char* text = nullptr;
    const std::size_t length = miniexp_to_lstr(value, &text);
    return text ? std::string_view(text, length) : std::string_view{};
}

// The name of a symbol expression; empty for anything else.
inline std::string_view symbol_of(miniexp_t value) {
    if (!miniexp_symbolp(value)) return {};
    const char* name = miniexp_to_name(value);
    return name ? std::string_view(name) : std::string_view{};
}

}  // namespace tolvo::djvu
