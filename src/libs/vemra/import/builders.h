// Node builders and list operations that every importer shares. Sims are
// built the importers' way: no genoses, no onym, brackets mirrored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/model/document.h"

namespace tolvo::vemra {

// A paragraph holding one sim over the children (headings and the like).
ParaNode paragraph_with_sim(std::string_view sim, std::vector<EndoNode> children,
                            std::optional<std::string> onym);

// Moves the nodes of `more`, in order, onto the end of `nodes`.
std::vector<EndoNode>& append_endo_nodes(std::vector<EndoNode>& nodes, std::vector<EndoNode> more);
std::vector<ParaNode>& extend_para_nodes(std::vector<ParaNode>& nodes, std::vector<ParaNode> more);

// Blank texts removed from both ends of the run, then the white space of the
// outer ends of the first and last node when they are texts; nodes of other
// kinds and inner texts stay as they are.
void trim_endo_nodes(std::vector<EndoNode>& nodes);

}  // namespace tolvo::vemra
