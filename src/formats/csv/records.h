// The record reader of delimited tables: one pass over the text, the cells'
// texts kept one after the other in one arena, each found by where it ends.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/io/read_file.h"
#include "formats/csv/options.h"
#include "core/value/pod_array.h"

namespace tolvo {

// The header's cells first, then those of each data record; every record has
// `columns` cells. A text without any record has no columns. Cell k is the
// arena's bytes from the end of cell k-1 (0 for the first) to where it ends.
// A record's cells end at `record_ends`; each cell but its last, one byte
// from the record's start in `cell_ends` when the record's cells take fewer
// than `kWide` bytes (as most do), else `kWide` there and four bytes in
// `wide_ends`. So a table's index costs four bytes a record and one a cell.
// The arena is the text itself, the cells' bytes written over those they were
// read from (a cell never needs more room than it took in the text), or an
// arena of the table's own written from the text as it is read.
struct CsvRecords {
    static constexpr std::uint8_t kWide = 0xFF;

    std::string arena;
    json::PodArray<std::uint32_t> record_ends;
    json::PodArray<std::uint8_t> cell_ends;     // columns - 1 a record
    std::vector<std::uint32_t> wide_records;    // ascending
    json::PodArray<std::uint32_t> wide_ends;    // columns - 1 a wide record
    std::size_t columns = 0;

    std::size_t cell_count() const { return record_ends.size() * columns; }
    std::string_view cell(std::size_t k) const { return cell(k / columns, k % columns); }
    std::string_view cell(std::size_t record, std::size_t column) const {
        const std::uint32_t start = record == 0 ? 0 : record_ends[record - 1];
        const std::uint32_t begin = column == 0 ? start : inner_end(record, column - 1, start);
        const std::uint32_t end = column + 1 == columns ? record_ends[record] : inner_end(record, column, start);
        return begin == end ? std::string_view() : std::string_view(arena.data() + begin, end - begin);
    }

private:
    // Where the record's cell `column` (not its last) ends in the arena.
    std::uint32_t inner_end(std::size_t record, std::size_t column, std::uint32_t start) const {
        const std::uint8_t near = cell_ends[record * (columns - 1) + column];
        return near != kWide ? start + near : wide_end(record, column);
    }
    std::uint32_t wide_end(std::size_t record, std::size_t column) const;
};

// Fields are separated by `delimiter` and may be quoted with '"', a doubled
// quote standing for one; records end at LF, CR or CR LF, and empty lines
// between records are skipped. A quoted part ends at its closing quote, and
// what follows up to the next delimiter is kept as it stands; a quote left
// open runs to the end of the text. A record whose field count differs from
// the header's fails with its position.
// With `owner`, the bytes that hold `text` and that their holder gives up: the
// records take their string as their arena, so the text is not copied, or
// read a mapping's text into an arena of their own, handing the pages they
// have passed back as they go; without it (or when the text lies outside it)
// the cells are read into an arena of their own.
std::expected<CsvRecords, CsvError> read_csv_records(std::string_view text, char delimiter,
                                                     SourceBytes* owner = nullptr);

}  // namespace tolvo
