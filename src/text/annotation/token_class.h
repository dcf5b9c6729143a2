// The class of a token's text: a word when it holds a letter, a number when
// it holds a digit and no letter, punctuation otherwise.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvo {

enum class TokenClass : std::uint8_t { Word = 0, Number = 1, Punct = 2 };

TokenClass token_class(std::string_view text);

// "word", "number", "punct".
std::string_view token_class_name(TokenClass c);

}  // namespace tolvo
