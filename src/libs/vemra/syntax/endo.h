// The inline (endo-context) level of the document parser: a run of text,
// such as a paragraph, a lemma or a hypograph, read into inline nodes. The
// run is decoded once into code points; positions and columns count them.
// The parser knows the dialektos but never reads a file.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/dialektos/dialektos.h"
#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

// Block and inline nesting share this bound; deeper documents are refused
// rather than recursed into.
inline constexpr std::uint64_t kNestingLimit = 64;
// The message of a document nested deeper than the bound.
std::string nesting_message();

struct EndoCursor {
    std::u32string chars;
    std::string source_name;
    // Per line of the run, the columns before the run's text on that line
    // of the source; a missing entry counts as 0.
    std::vector<std::uint64_t> column_offsets;
    std::uint64_t position = 0;
    std::uint64_t first_line = 0;  // 0-based line of the run's first line
    std::uint64_t depth = 0;
    bool backslash_sigil = false;
};

struct EpisimSuffix {
    std::optional<std::string> onym;
    Genoses genoses;
};

using EndoResult = std::expected<std::vector<EndoNode>, VemraError>;

// Reads until the end of the run or the first place where `terminator`
// begins (not consumed).
EndoResult parse_endo(EndoCursor& cursor, const Dialektos& dialektos, std::u32string_view terminator);
// `parse_endo` one level deeper, refused past the nesting bound.
EndoResult parse_endo_nested(EndoCursor& cursor, const Dialektos& dialektos, std::u32string_view terminator);

// The optional "(onym)", the ".genos" list and a final "|".
std::expected<EpisimSuffix, VemraError> parse_episim_suffix(EndoCursor& cursor);

// The raw text up to `terminator`, which is consumed; absent (the position
// at the end) when the run ends first.
std::optional<std::u32string> take_until_terminator(EndoCursor& cursor, std::u32string_view terminator);

Location cursor_location(const EndoCursor& cursor);
Location cursor_location_at(const EndoCursor& cursor, std::uint64_t position);

}  // namespace tolvo::vemra
