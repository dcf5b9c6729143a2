// The lexer: a query text into tokens and their spans.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/syntax/error.h"
#include "core/syntax/token.h"

namespace tolvo {

struct Tokens {
    std::vector<Token> tokens;
    // spans[i] belongs to tokens[i]; character indexes into the query.
    std::vector<TokenSpan> spans;
};

// Lexes the query text (UTF-8). Fails with the first lexing error, of kind
// Lex (or Unsupported for a character that is no operator), with no
// position. Invalid UTF-8 sequences are read as U+FFFD, one per bad byte.
std::expected<Tokens, TolvoError> tokenize(std::string_view query);

// tokenize without the spans.
std::expected<std::vector<Token>, TolvoError> tokenize_tokens(std::string_view query);

// A name character: alphanumeric (Unicode alphabetic or numeric category
// Nd, Nl, No), or one of * + - . _
bool is_name_char(char32_t c);

// '-' followed by an alphabetic character and then only alphanumerics, '-'
// and '_' (such as "-n" or "-name").
bool is_option_name(std::string_view text);

// Unicode White_Space.
bool is_query_space(char32_t c);

// Unicode alphabetic or numeric (Nd, Nl, No).
bool is_alphanumeric(char32_t c);

}  // namespace tolvo
