// The plain texts of document nodes as the tree shows them: inline text
// joined without separators, blocks and verse lines joined with line feeds.
#pragma once

#include <string>
#include <vector>

#include "libs/vemra/model/document.h"

namespace tolvo::vemra {

std::string endo_text(const std::vector<EndoNode>& nodes);
std::string blocks_text(const std::vector<ParaNode>& blocks);
std::string sim_block_text(const para::SimBlock& block);
std::string stichoi_text(const para::StichoiBlock& block);

}  // namespace tolvo::vemra
