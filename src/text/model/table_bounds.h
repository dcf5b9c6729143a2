// The bounds every reader holds a table to: the cells and rows that spans
// may add in one table, which keeps a small file from asking for an
// enormous table, and the columns or rows one cell may span.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvo {

inline constexpr std::uint64_t kTableCellBudget = 1'000'000;
inline constexpr std::uint64_t kMaxSpan = 1'000;
// How deep tables nest in cells: a reader reads a table nested deeper as
// text of the deepest cell, which also bounds the building of nested tables.
inline constexpr std::size_t kMaxNestedTables = 32;

}  // namespace tolvo
