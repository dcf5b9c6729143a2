// The JATS converters of body content: blocks and inline runs, which call
// each other for nested elements and hold one nesting level each. The
// footnote counter runs through the whole document.
#pragma once

#include "libs/vemra/import/jats/shared.h"

namespace tolvo::vemra::jats {

VemraError jats_error(std::string detail);

// Blocks up to the end tag `end`; `depth` names the sections met.
Result<BlocksAt> convert_jats_blocks(Tokens tokens, std::size_t start, std::string_view end, std::uint32_t depth,
                                     std::uint64_t& counter);
Result<RunAt> convert_jats_inline(Tokens tokens, std::size_t start, std::string_view end, std::uint64_t& counter);

// A person's name from its parts, trimmed: the whole text when not empty,
// else the surname alone when there are no given names, else both joined by
// `separator`, the given names first unless `surname_first`.
std::string person_name(std::string_view whole, std::string_view surname, std::string_view given,
                        std::string_view separator, bool surname_first);

// The back matter after its start tag: one entry per "ref".
Result<std::size_t> read_jats_back(Tokens tokens, std::size_t start, std::vector<ParaNode>& entries);

}  // namespace tolvo::vemra::jats
