// Legacy binary workbooks through libfreexl, which gives each cell typed and
// dates as text already moved by the workbook's date mode.
#include <freexl.h>

#include <charconv>

#include "relational/xlsx/workbook.h"
#include "time/instant.h"

namespace tolvo {

namespace {

std::string freexl_message(int code) {
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return "the file cannot be opened";
    case FREEXL_INSUFFICIENT_MEMORY: return "not enough memory to read the workbook";
    case FREEXL_BIFF_PASSWORD: return "the workbook is protected by a password";
    default: return "not a readable xls workbook (freexl error " + std::to_string(code) + ")";
    }
}

bool digits(std::string_view text, std::size_t at, std::size_t n, std::uint32_t& out) {
    if (at + n > text.size()) return false;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + n, out);
    return error == std::errc() && end == text.data() + at + n;
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS" (on 1899-12-30) as seconds from 1970.
std::optional<std::int64_t> seconds_of(std::string_view text, int type) {
    std::uint32_t year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
    std::size_t at = 0;
    if (type != FREEXL_CELL_TIME) {
        if (!digits(text, 0, 4, year) || !digits(text, 5, 2, month) || !digits(text, 8, 2, day)) return std::nullopt;
        at = 11;
    }
    if (type != FREEXL_CELL_DATE &&
        (!digits(text, at, 2, hour) || !digits(text, at + 3, 2, minute) || !digits(text, at + 6, 2, second)))
        return std::nullopt;
    return days_from_civil(year, month, day) * 86400 + std::int64_t{hour} * 3600 + minute * 60 + second;
}

struct Handle {
    const void* handle = nullptr;
    ~Handle() {
        if (handle != nullptr) freexl_close(handle);
    }
};

}  // namespace

std::expected<std::vector<WorkbookSheet>, std::string> read_xls_file(const std::string& path) {
    Handle xls;
    if (int code = freexl_open(path.c_str(), &xls.handle); code != FREEXL_OK) {
        xls.handle = nullptr;
        return std::unexpected(freexl_message(code));
    }
    unsigned int count = 0;
    if (int code = freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &count); code != FREEXL_OK)
        return std::unexpected(freexl_message(code));
    std::vector<WorkbookSheet> out;
    std::uint64_t cells = 0;
    for (unsigned int index = 0; index < count && index <= 0xFFFF; ++index) {
        WorkbookSheet& sheet = out.emplace_back();
        const char* name = nullptr;
        const auto at = static_cast<unsigned short>(index);
        if (freexl_get_worksheet_name(xls.handle, at, &name) == FREEXL_OK && name != nullptr) sheet.name = name;
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(xls.handle, at) != FREEXL_OK ||
            freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK) {
            sheet.readable = false;
            continue;
        }
        UsedRange range;
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(xls.handle, r, c, &value) != FREEXL_OK) continue;
                SheetCell cell;
                switch (value.type) {
                case FREEXL_CELL_INT: cell.kind = SheetCellKind::Number, cell.number = value.value.int_value; break;
                case FREEXL_CELL_DOUBLE: cell.kind = SheetCellKind::Number, cell.number = value.value.double_value; break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    cell.kind = SheetCellKind::Text;
                    cell.text = value.value.text_value != nullptr ? value.value.text_value : "";
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: {
                    const std::string text = value.value.text_value != nullptr ? value.value.text_value : "";
                    if (std::optional<std::int64_t> secs = seconds_of(text, value.type)) {
                        cell.kind = SheetCellKind::Seconds;
                        cell.number = static_cast<double>(*secs);
                    } else {
                        cell.kind = SheetCellKind::IsoText;
                        cell.text = text;
                    }
                    break;
                }
                default: continue;
                }
                if (std::optional<std::string> big = range.admit(sheet.name, r, c)) return std::unexpected(std::move(*big));
                cell.row = r;
                cell.column = c;
                sheet.cells.push_back(std::move(cell));
                if (++cells > kMaxWorkbookCells)
                    return std::unexpected("sheet '" + sheet.name + "': its used range exceeds " +
                                           std::to_string(kMaxWorkbookCells) + " cells");
            }
        }
    }
    return out;
}

}  // namespace tolvo
