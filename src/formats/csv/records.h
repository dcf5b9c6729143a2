// The record reader of delimited tables: one pass over the text, every cell
// kept as an (offset, length) pair into one arena.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "formats/csv/options.h"

namespace tolvo {

struct CsvCell {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// The header's cells first, then those of each data record; every record has
// `columns` cells. A text without any record has no columns.
struct CsvRecords {
    std::string arena;
    std::vector<CsvCell> cells;
    std::size_t columns = 0;

    std::string_view text(const CsvCell& cell) const { return {arena.data() + cell.offset, cell.length}; }
};

// Fields are separated by `delimiter` and may be quoted with '"', a doubled
// quote standing for one; records end at LF, CR or CR LF, and empty lines
// between records are skipped. A quoted part ends at its closing quote, and
// what follows up to the next delimiter is kept as it stands; a quote left
// open runs to the end of the text. A record whose field count differs from
// the header's fails with its position.
std::expected<CsvRecords, CsvError> read_csv_records(std::string_view text, char delimiter);

}  // namespace tolvo
