// The record reader of delimited tables: one pass over the text, the cells'
// texts kept one after the other in one arena, each found by where it ends.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/io/read_file.h"
#include "formats/csv/options.h"
#include "core/value/pod_array.h"

namespace tolvo {

// The header's cells first, then those of each data record; every record has
// `columns` cells. A text without any record has no columns. Cell k is the
// arena's bytes from the end of cell k-1 (0 for the first) to `ends[k]`, so a
// cell costs its own bytes and four more. The arena is the text itself, the
// cells' bytes written over those they were read from (a cell never needs
// more room than it took in the text), so the table keeps no second copy.
struct CsvRecords {
    std::string arena;
    json::PodArray<std::uint32_t> ends;
    std::size_t columns = 0;

    std::size_t cell_count() const { return ends.size(); }
    std::string_view cell(std::size_t k) const {
        const std::uint32_t begin = k == 0 ? 0 : ends[k - 1];
        return begin == ends[k] ? std::string_view() : std::string_view(arena.data() + begin, ends[k] - begin);
    }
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
