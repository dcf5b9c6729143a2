// A workbook as its readers deliver it: sheets in workbook order, each with
// its non-empty cells by position, before they become tables.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "relational/model.h"
#include "relational/xlsx/number_format.h"

namespace tolvo {

enum class SheetCellKind : std::uint8_t { Empty, Number, Text, Bool, Serial, Elapsed, IsoText, Error };

// A cell, or a block of cells holding one value: `rows` rows from `row`
// down and `columns` columns from `column` across.
struct SheetCell {
    std::uint32_t row = 0;  // 0-based
    std::uint32_t column = 0;
    std::uint32_t rows = 1;
    std::uint32_t columns = 1;
    SheetCellKind kind = SheetCellKind::Empty;
    double number = 0;  // Number, Serial (already on the 1899-12-30 count), Elapsed (days), Bool (0 or 1)
    std::string text;   // Text, IsoText, Error
};

inline std::uint32_t last_row(const SheetCell& c) { return c.row + c.rows - 1; }
inline std::uint32_t last_column(const SheetCell& c) { return c.column + c.columns - 1; }

struct WorkbookSheet {
    std::string name;
    bool readable = true;  // false: the reader could not give its cells
    std::vector<SheetCell> cells;
};

// The most cells a workbook's used ranges may hold together.
inline constexpr std::uint64_t kMaxWorkbookCells = 50'000'000;

// Keeps the bounding box of a sheet's non-empty cells while a reader adds
// them, and refuses a box past the cell bound before its cells are made.
class UsedRange {
public:
    // An error message when a cell at (row, column) would make the range too large.
    std::optional<std::string> admit(std::string_view sheet, std::uint32_t row, std::uint32_t column);

private:
    bool any_ = false;
    std::uint32_t top_ = 0, bottom_ = 0, left_ = 0, right_ = 0;
};

// The cells of the rectangle from the first to the last of the cells: what
// the sheet's table will hold.
std::uint64_t used_range_cells(const std::vector<SheetCell>& cells);

// The refusal of a workbook whose sheets' used ranges pass the cell bound
// together, at the named sheet.
std::string workbook_cells_error(std::string_view sheet);

// A date-time serial of the workbook's own date system on the count of days
// from 1899-12-30: 1904 workbooks move by 1,462 days, and the 1900 system's
// serials before its phantom 29 February gain the day it inserts.
double serial_from_1899(double serial, bool date1904);

// A number cell as its format shows it: a plain number, a date-time serial
// of the workbook's date system, or a span of time in days.
SheetCell shown_number(double x, NumberShow show, bool date1904);

// The sheets as tables with their rows, or the first sheet that cannot be
// addressed.
std::expected<std::vector<std::pair<TableSpec, std::vector<FetchedRow>>>, std::string>
workbook_tables(std::vector<WorkbookSheet> sheets);

// The readers of the three formats: the workbook, or the reason it cannot be read.
std::expected<std::vector<WorkbookSheet>, std::string> read_xlsx_bytes(std::string bytes);
std::expected<std::vector<WorkbookSheet>, std::string> read_xlsx_file(const std::string& path);
std::expected<std::vector<WorkbookSheet>, std::string> read_ods_bytes(std::string bytes);
std::expected<std::vector<WorkbookSheet>, std::string> read_ods_file(const std::string& path);
std::expected<std::vector<WorkbookSheet>, std::string> read_xls_bytes(std::string bytes);
std::expected<std::vector<WorkbookSheet>, std::string> read_xls_file(const std::string& path);

}  // namespace tolvo
