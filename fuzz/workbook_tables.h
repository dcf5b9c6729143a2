// The tables of a workbook the fuzzers read. A few bytes can name a cell at
// each corner of a full-size sheet, a used range the readers admit by
// design (up to the workbook cell bound) and the tables fill in full: under
// the sanitizers that is seconds and gigabytes per input, so such books stop
// after reading, where the readers' own bounds have already been exercised.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "relational/xlsx/workbook.h"

namespace tolvo {

inline void fuzz_workbook_tables(std::vector<WorkbookSheet> sheets) {
    constexpr std::uint64_t kMostCells = std::uint64_t{1} << 21;
    std::uint64_t area = 0;
    for (const WorkbookSheet& sheet : sheets) {
        if (sheet.cells.empty()) continue;
        std::uint32_t top = UINT32_MAX, bottom = 0, left = UINT32_MAX, right = 0;
        for (const SheetCell& cell : sheet.cells) {
            top = std::min(top, cell.row), bottom = std::max(bottom, cell.row);
            left = std::min(left, cell.column), right = std::max(right, cell.column);
        }
        area += (std::uint64_t{bottom - top} + 1) * (std::uint64_t{right - left} + 1);
    }
    if (area <= kMostCells) (void)workbook_tables(std::move(sheets));
}

}  // namespace tolvo
