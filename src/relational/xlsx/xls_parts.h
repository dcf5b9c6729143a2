// What the legacy workbook reader learns from the globals of a workbook
// stream and needs to read each worksheet's cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "relational/xlsx/biff_stream.h"
#include "relational/xlsx/workbook.h"

namespace tolvo::xls {

struct Globals {
    bool biff8 = true;
    bool date1904 = false;
    std::string encoding = "windows-1252";  // of 8-bit strings (BIFF5)
    std::vector<std::string> shared;        // the shared strings, UTF-8
    std::vector<NumberShow> xf_shows;       // for each XF, how its format shows a number
};

// Text of the workbook's strings as UTF-8: BIFF8's already is, BIFF5's
// bytes are in the workbook's code page.
std::string decoded(const std::string& raw, const Globals& globals);

// A string field of a cell record as UTF-8, in the form the version uses:
// BIFF8's flagged characters or BIFF5's code-page bytes.
std::optional<std::string> cell_string(biff::Cursor& cursor, const Globals& globals);

// The worksheet whose BOF record is at `offset` of the stream into `sheet`;
// `text_bytes` counts the text the workbook's cells hold so far, and `end`
// becomes the offset after the sheet's last record. A sheet whose offset
// does not lead to a worksheet BOF is unreadable; the failure, if any, ends
// the whole read.
std::optional<std::string> read_worksheet(std::string_view stream, std::uint64_t offset, const Globals& globals,
                                          WorkbookSheet& sheet, std::uint64_t& text_bytes, std::size_t& end);

// The most text the cells of one workbook may hold together: a shared
// string is copied into every cell that names it, so a small file could
// otherwise make cells of far more text than it holds.
inline constexpr std::uint64_t kMaxCellTextBytes = 1ULL << 30;

inline constexpr std::uint16_t kBof = 0x0809;
inline constexpr std::uint16_t kEof = 0x000A;

}  // namespace tolvo::xls
