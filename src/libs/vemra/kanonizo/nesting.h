// The bound on how deeply the nodes of a document may nest. Documents made
// by importers reach the canonicaliser without passing the parser, so its
// recursive passes measure the tree first and refuse a deeper one cleanly.
#pragma once

#include <cstddef>
#include <expected>
#include <vector>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

inline constexpr std::size_t kMaxNesting = 64;

// Counts the containers around each node: sim blocks, stichoi blocks,
// diaphanes, englossis islands and axiomata, block or inline; paragraphs
// and lines of stichoi add no level. A container inside 64 others fails
// with "nesting deeper than 64 levels". Iterative, so any depth is safe.
std::expected<void, VemraError> check_nesting(const std::vector<ParaNode>& blocks);

}  // namespace tolvo::vemra
