// The block (para-context) level of the document parser: the lines of a
// document read into blocks. Every run of inline text goes to the inline
// level; block and inline nesting share one depth bound.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/dialektos/dialektos.h"
#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

struct BlockState {
    std::vector<std::string> lines;  // without line ends
    std::size_t line = 0;            // the line being read
    std::string source_name;
    std::string base_dir;  // where englossis dialektoi are resolved
    bool backslash = false;
    std::uint64_t depth = 0;
    // Per line, the first line from it on that holds the comment closer
    // (the line count when none); made on first use.
    std::vector<std::size_t> next_closer;
};

// Blocks from the current line up to a line that begins with `terminator`
// (not consumed; an empty terminator reads to the end).
std::expected<std::vector<ParaNode>, VemraError> parse_blocks(BlockState& state, const Dialektos& dialektos,
                                                              std::string_view terminator);

}  // namespace tolvo::vemra
