// The decoders behind decode_with_encoding; internal to the core unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/encoding/encoding.h"
#include "core/text/utf8.h"

namespace tolvo::encoding_detail {

// Decodes all of `bytes` (no byte-order mark handling) and appends UTF-8 to
// `out`; each malformed sequence appends U+FFFD and adds 1 to `replaced`.
void decode_into(std::string_view bytes, const Encoding& encoding, std::string& out,
                 std::uint64_t& replaced);

// Length of the longest valid UTF-8 prefix of `bytes`.
std::size_t valid_utf8_prefix(std::string_view bytes);
// The same for a whole source, asking the interrupt every few milliseconds;
// on a stop, `stopped` and the length checked so far.
std::size_t valid_utf8_prefix_watched(std::string_view bytes, bool& stopped);
// The same for the bytes of a file's read-only mapping, a few megabytes at a time, each
// step's pages made present before it is checked; the pages of the last eighth are given
// back to the system after their step, so that the check and the reader of a large file
// never hold all of it at once (the reader brings those in again when it reaches them).
std::size_t valid_utf8_prefix_of_mapping(std::string_view bytes, bool& stopped);

// The code point that starts at `i`, advancing `i` past it; -1, advancing
// one byte, where the bytes there are not valid UTF-8.
std::int32_t next_code_point(std::string_view text, std::size_t& i);

// The first position at or after `pos` that is not Unicode White_Space.
std::size_t skip_white_space(std::string_view text, std::size_t pos);

// `text` without Unicode White_Space at its end.
std::string_view trim_end_white_space(std::string_view text);

// `text` without Unicode White_Space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace tolvo::encoding_detail
