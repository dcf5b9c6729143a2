#pragma once
// The tokens of a jq filter.

#include "translate/translation.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

enum class JqTokenKind {
    Dot, DotDot, Pipe, LBracket, RBracket, LParen, RParen, Colon, Question, Minus,
    Op, And, Or, Not, Number, Str, Ident, Var,
};

struct JqToken {
    JqTokenKind kind = JqTokenKind::Dot;
    std::string text;   // Op, Number, Str (decoded), Ident and Var (without "$")
    bool call = false;  // Ident directly followed by "("
    bool field = false; // Ident glued to the "." before it: a key, never a word
    std::size_t offset = 0;

    std::string display() const;
};

Translated<std::vector<JqToken>> tokenize_jq(std::string_view source);

}  // namespace tolvo
