// The bounds every reader holds a table to: the cells and rows that spans
// may add in one table, which keeps a small file from asking for an
// enormous table, and the columns or rows one cell may span.
#pragma once

#include <cstdint>

namespace tolvo {

inline constexpr std::uint64_t kTableCellBudget = 1'000'000;
inline constexpr std::uint64_t kMaxSpan = 1'000;

}  // namespace tolvo
