#pragma once
// The tokens of an XPath 1.0 expression.

#include "translate/translation.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

enum class XpathTokenKind {
    Slash, SlashSlash, Pipe, LBracket, RBracket, LParen, RParen, At, Comma, Dot, DotDot, Star, Minus,
    Op, Number, Str, Name, AxisName,
};

struct XpathToken {
    XpathTokenKind kind = XpathTokenKind::Slash;
    std::string text;   // Op, Number (as written), Str (between the quotes), Name, AxisName (without "::")
    bool call = false;  // a Name directly followed by "("
    std::size_t offset = 0;

    // The token as messages show it: a literal between single quotes, an
    // axis with its "::", a call name without its parenthesis.
    std::string display() const;
};

Translated<std::vector<XpathToken>> tokenize_xpath(std::string_view source);

}  // namespace tolvo
