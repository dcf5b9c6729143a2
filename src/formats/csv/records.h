// The record reader of delimited tables: one pass over the text, every cell
// kept as an (offset, length) pair into one arena.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "formats/csv/options.h"
#include "core/value/pod_array.h"

namespace tolvo {

struct CsvCell {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// The header's cells first, then those of each data record; every record has
// `columns` cells. A text without any record has no columns.
// Both arrays come from the arenas of the document readers, which a large
// table fills without copying as it grows.
struct CsvRecords {
    json::PodArray<char> arena;
    json::PodArray<CsvCell> cells;
    std::size_t columns = 0;

    std::string_view text(const CsvCell& cell) const {
        return cell.length == 0 ? std::string_view() : std::string_view(arena.data() + cell.offset, cell.length);
    }
};

// Fields are separated by `delimiter` and may be quoted with '"', a doubled
// quote standing for one; records end at LF, CR or CR LF, and empty lines
// between records are skipped. A quoted part ends at its closing quote, and
// what follows up to the next delimiter is kept as it stands; a quote left
// open runs to the end of the text. A record whose field count differs from
// the header's fails with its position.
std::expected<CsvRecords, CsvError> read_csv_records(std::string_view text, char delimiter);

}  // namespace tolvo
