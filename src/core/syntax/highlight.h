// The terminal colouring of a query text. It scans the text with its own
// small scanner rather than the lexer, so any text, an incomplete or invalid
// query included, comes back coloured and otherwise unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

enum class HighlightClass : std::uint8_t {
    Keyword = 0,    // built-in names and the keywords
    Quoted = 1,     // quoted strings
    Numeral = 2,    // numbers, with a unit suffix
    Operator = 3,   // operator spellings and the word "__"
    Separator = 4,  // path separators
    Accessor = 5,   // a '.', '$', '%' or '@' with the name after it
    Plain = 255,
};

struct HighlightSpan {
    HighlightClass cls;
    std::string_view text;  // a slice of the highlighted text
};

// Spans that cover the text completely, in order, without overlap.
std::vector<HighlightSpan> highlight_spans(std::string_view query);

// The text with every span but the plain ones written between its ANSI
// escape and the reset.
std::string highlight_query(std::string_view query);

}  // namespace tolvo
