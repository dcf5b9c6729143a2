// The tables of a workbook the fuzzers read. A few bytes can name a cell at
// each corner of a full-size sheet, a used range the readers admit by
// design (up to the workbook cell bound) and the tables fill in full: under
// the sanitizers that is seconds and gigabytes per input, so such books stop
// after reading, where the readers' own bounds have already been exercised.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "relational/xlsx/workbook.h"

namespace tolvo {

inline void fuzz_workbook_tables(std::vector<WorkbookSheet> sheets) {
    constexpr std::uint64_t kMostCells = std::uint64_t{1} << 21;
    std::uint64_t area = 0;
    for (const WorkbookSheet& sheet : sheets) area += used_range_cells(sheet.cells);
    if (area <= kMostCells) (void)workbook_tables(std::move(sheets));
}

}  // namespace tolvo
