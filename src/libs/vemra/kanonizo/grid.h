// Laying the cells of a table's rows out on its grid. Inside the table pass.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/vemra/kanonizo/tables.h"

namespace tolvo::vemra {

// Places the cells of each row at the first columns no vspan from above
// covers and pads the row's uncovered columns with empty cells; every cell's
// spans are ones `cell_spans` has already accepted. The work grows with the
// cells, the padding and the vspans, not with the width.
std::expected<void, VemraError> lay_out_grid(std::string_view table_sim, std::vector<ParaNode>& rows,
                                             std::uint64_t width, const TableSims& sims,
                                             std::uint64_t& padding_left);

}  // namespace tolvo::vemra
