#include "text/annotation/token_class.h"

#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo {

TokenClass token_class(std::string_view text) {
    bool numeric = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t c = next_code_point(text, i);
        if (is_alphabetic(c)) return TokenClass::Word;
        if (!numeric && is_numeric(c)) numeric = true;
    }
    return numeric ? TokenClass::Number : TokenClass::Punct;
}

std::string_view token_class_name(TokenClass c) {
    switch (c) {
    case TokenClass::Word: return "word";
    case TokenClass::Number: return "number";
    case TokenClass::Punct: return "punct";
    }
    return "punct";
}

}  // namespace tolvo
