// The lexical rules of lusp texts: content keys, path segments, the header line and version
// tokens. The lexer, the compiler and the writer share them.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>
#include <vector>

#include "libs/lusp/error.h"

namespace tolvo::lusp {

// Data texts (every stream kind), type libraries, unit libraries.
enum class LexDialect : unsigned char { Lusp, Pusp, Busp };

// An ASCII letter or digit; any other code point, or a byte of a multibyte character, is not.
inline bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// An ASCII letter or "_", then ASCII letters, digits or "_".
bool is_identifier(std::string_view text);

// An optional "@", an optional ".", then a quoted name (at least one character between the
// quotes), a decimal number without a leading zero, or an identifier.
bool is_path_segment(std::string_view text);

// Splits at "/" outside double quotes; empty pieces stay.
std::vector<std::string_view> split_path_segments(std::string_view text);

// The key rules of content lines: no blank outside quotes and balanced quotes; an apostrophe
// outside quotes ends an inline annotation, which needs a leading "!"; the assignment sigil
// ("+:", ":", "+", ";") taken off the end, ":" only on a key that begins with "/" in data
// texts; the parts between "/" and "::" valid path segments (the first may be empty); with
// "+", ";" or "+:" the last part begins with "@". Definition files add their "&" and "?"
// forms and unit names. A failure is InvalidKey.
std::expected<void, LexError> check_content_key(std::string_view key, LexDialect dialect = LexDialect::Lusp);

// The position of the first "=" at or after `from` that stands outside double quotes (a doubled
// quote inside quotes is one quote), or npos.
std::size_t find_unquoted_assignment(std::string_view line, std::size_t from = 0);

// One to three dot-separated digit runs that say version 1 ("1", "1.0", "01.0.0").
bool is_version_one(std::string_view token);

// The position of the last "::" outside double quotes, or npos.
std::size_t last_field_separator(std::string_view text);

// The length of the field reference at the start of `text` (the text after "$"): letters, digits,
// "/", "_", "::", and "@" first or after "/"; trailing "/", ":" and "@" are left out.
std::size_t field_reference_length(std::string_view text);

// Drops leading blanks and, when the text then begins with a digit, its first token and the
// blanks after it.
std::string_view skip_version_token(std::string_view text);

// The number of the header line (1, or 2 after a "#!" line) when it declares the word.
std::expected<std::size_t, LexErrorAt> check_stream_header(std::string_view text, std::string_view word);

}  // namespace tolvo::lusp
