// The lexical rules of lusp texts that the writer relies on: content keys, path segments, the
// header line and version tokens.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "libs/lusp/error.h"

namespace tolvo::lusp {

// An ASCII letter or "_", then ASCII letters, digits or "_".
bool is_identifier(std::string_view text);

// An optional "@", an optional ".", then a quoted name (at least one character between the
// quotes), a decimal number without a leading zero, or an identifier.
bool is_path_segment(std::string_view text);

// The key rules of data texts: no blank outside quotes and balanced quotes; an apostrophe
// outside quotes ends an inline annotation, which needs a leading "!"; the assignment sigil
// ("+:", ":", "+", ";") taken off the end, ":" only on a key that begins with "/"; the parts
// between "/" and "::" valid path segments (the first may be empty); with "+", ";" or "+:"
// the last part begins with "@". A failure is InvalidKey.
std::expected<void, LexError> check_content_key(std::string_view key);

// One to three dot-separated digit runs that say version 1 ("1", "1.0", "01.0.0").
bool is_version_one(std::string_view token);

// The number of the header line (1, or 2 after a "#!" line) when it declares the word.
std::expected<std::size_t, LexErrorAt> check_stream_header(std::string_view text, std::string_view word);

}  // namespace tolvo::lusp
