// The cells of one worksheet substream: the value records, each at its row
// and column, numbers whose cell style shows a date made date serials, and
// formulas by the result the workbook last computed.
#include "core/encoding/encoding.h"
#include "formats/cfb/little_endian.h"
#include "relational/xlsx/xls_parts.h"

namespace tolvo::xls {

namespace {

constexpr std::uint32_t kMaxRows = 65'536;
constexpr std::uint32_t kMaxColumns = 256;

enum : std::uint16_t {
    kFormula = 0x0006,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
};

// The text of an error code; none for a code no error has.
std::optional<std::string_view> error_text(std::uint32_t code) {
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return std::nullopt;
    }
}

class SheetBuilder {
public:
    SheetBuilder(const Globals& globals, WorkbookSheet& sheet, std::uint64_t& text_bytes)
        : globals_(globals), sheet_(sheet), text_bytes_(text_bytes) {}

    std::optional<std::string> number(std::uint32_t row, std::uint32_t column, std::uint32_t xf, double x) {
        const NumberShow show = xf < globals_.xf_shows.size() ? globals_.xf_shows[xf] : NumberShow::Number;
        return add(row, column, shown_number(x, show, globals_.date1904));
    }

    std::optional<std::string> text(std::uint32_t row, std::uint32_t column, std::string text) {
        text_bytes_ += text.size();
        if (text_bytes_ > kMaxCellTextBytes)
            return "sheet '" + sheet_.name + "': the cells' texts exceed " + std::to_string(kMaxCellTextBytes) +
                   " bytes";
        SheetCell cell;
        cell.kind = SheetCellKind::Text;
        cell.text = std::move(text);
        return add(row, column, std::move(cell));
    }

    std::optional<std::string> boolean(std::uint32_t row, std::uint32_t column, bool value) {
        SheetCell cell;
        cell.kind = SheetCellKind::Bool;
        cell.number = value ? 1 : 0;
        return add(row, column, std::move(cell));
    }

    std::optional<std::string> error(std::uint32_t row, std::uint32_t column, std::uint32_t code) {
        const std::optional<std::string_view> text = error_text(code);
        if (!text) return std::nullopt;
        SheetCell cell;
        cell.kind = SheetCellKind::Error;
        cell.text = std::string(*text);
        return add(row, column, std::move(cell));
    }

private:
    std::optional<std::string> add(std::uint32_t row, std::uint32_t column, SheetCell cell) {
        if (row >= kMaxRows || column >= kMaxColumns)
            return "sheet '" + sheet_.name + "': the cell at row " + std::to_string(row) + ", column " +
                   std::to_string(column) + " is outside the sheet";
        if (std::optional<std::string> big = range_.admit(sheet_.name, row, column)) return big;
        cell.row = row;
        cell.column = column;
        sheet_.cells.push_back(std::move(cell));
        return std::nullopt;
    }

    const Globals& globals_;
    WorkbookSheet& sheet_;
    std::uint64_t& text_bytes_;
    UsedRange range_;
};

// A formula whose cached result is a string, which the STRING record after it holds.
struct PendingString {
    std::uint32_t row = 0, column = 0;
};

}  // namespace

std::string decoded(const std::string& raw, const Globals& globals) {
    if (globals.biff8) return raw;
    return decode_with_label(raw, globals.encoding).value_or(raw);
}

std::optional<std::string> cell_string(biff::Cursor& cursor, const Globals& globals) {
    if (globals.biff8) return biff::unicode_string(cursor, biff::CountWidth::Word, false);
    std::optional<std::string> raw = biff::byte_string(cursor, biff::CountWidth::Word);
    if (!raw) return std::nullopt;
    return decoded(*raw, globals);
}

std::optional<std::string> read_worksheet(std::string_view stream, std::uint64_t offset, const Globals& globals,
                                          WorkbookSheet& sheet, std::uint64_t& text_bytes, std::size_t& end) {
    end = static_cast<std::size_t>(offset);
    if (offset >= stream.size() || cfb::le_u16(stream, offset) != kBof ||
        cfb::le_u16(stream, offset + 6) != 0x0010) {
        sheet.readable = false;
        return std::nullopt;
    }
    biff::RecordReader records(stream, static_cast<std::size_t>(offset));
    biff::Record record;
    SheetBuilder builder(globals, sheet, text_bytes);
    std::optional<PendingString> pending;
    std::size_t depth = 0;  // substreams (embedded charts) open inside the sheet's own
    auto failure = [&](std::string_view what) {
        return "sheet '" + sheet.name + "': " + std::string(what) + " at offset " + std::to_string(record.offset);
    };
    while (records.next(record)) {
        if (record.type == kBof) {
            ++depth;
            continue;
        }
        if (record.type == kEof) {
            if (--depth == 0) {
                end = records.position();
                return std::nullopt;
            }
            continue;
        }
        if (depth != 1) continue;
        biff::Cursor cursor(record);
        const std::uint32_t row = cursor.u16().value_or(0);
        const std::uint32_t column = cursor.u16().value_or(0);
        const std::optional<std::uint32_t> xf = cursor.u16();
        if (record.type == kString) {
            if (!pending) continue;
            biff::Cursor text_cursor(record);
            std::optional<std::string> text = cell_string(text_cursor, globals);
            if (!text) return failure("a formula's string is cut short");
            const PendingString at = *pending;
            pending.reset();
            if (std::optional<std::string> failed = builder.text(at.row, at.column, std::move(*text))) return failed;
            continue;
        }
        // Only these may stand between a formula and the STRING record of its result.
        if (record.type != 0x04BC && record.type != 0x0221 && record.type != 0x0236) pending.reset();
        std::optional<std::string> failed;
        switch (record.type) {
        case kNumber: {
            const std::optional<double> x = cursor.f64();
            if (!xf || !x) return failure("a NUMBER record is cut short");
            failed = builder.number(row, column, *xf, *x);
            break;
        }
        case kRk: {
            const std::optional<std::uint32_t> rk = cursor.u32();
            if (!xf || !rk) return failure("an RK record is cut short");
            failed = builder.number(row, column, *xf, biff::rk_number(*rk));
            break;
        }
        case kMulRk: {
            // (style, number) pairs from the first column on, then the last
            // column, which the pairs' own count decides, not that field.
            const std::string_view data = record.parts.front();
            if (data.size() < 6) return failure("a MULRK record is cut short");
            const std::size_t pairs = (data.size() - 6) / 6;
            for (std::size_t i = 0; i < pairs && !failed; ++i) {
                const std::uint32_t style = cfb::le_u16(data, 4 + 6 * i);
                const std::uint32_t rk = cfb::le_u32(data, 6 + 6 * i);
                failed = builder.number(row, column + static_cast<std::uint32_t>(i), style, biff::rk_number(rk));
            }
            break;
        }
        case kLabelSst: {
            const std::optional<std::uint32_t> index = cursor.u32();
            if (!xf || !index) return failure("a LABELSST record is cut short");
            if (*index >= globals.shared.size())
                return "sheet '" + sheet.name + "': shared string " + std::to_string(*index) + " does not exist";
            failed = builder.text(row, column, globals.shared[*index]);
            break;
        }
        case kLabel:
        case kRString: {
            if (!xf) return failure("a LABEL record is cut short");
            std::optional<std::string> text = cell_string(cursor, globals);
            if (!text) return failure("a LABEL record is cut short");
            failed = builder.text(row, column, std::move(*text));
            break;
        }
        case kBoolErr: {
            const std::optional<std::uint32_t> value = cursor.u8(), is_error = cursor.u8();
            if (!xf || !is_error) return failure("a BOOLERR record is cut short");
            failed = *is_error != 0 ? builder.error(row, column, *value) : builder.boolean(row, column, *value != 0);
            break;
        }
        case kFormula: {
            char result[8];
            if (!xf || !cursor.bytes(8, result)) return failure("a FORMULA record is cut short");
            const std::string_view r(result, 8);
            if (cfb::le_u16(r, 6) != 0xFFFF) {
                failed = builder.number(row, column, *xf, biff::Cursor(r).f64().value_or(0));
                break;
            }
            switch (cfb::le_u8(r, 0)) {
            case 0: pending = PendingString{row, column}; break;
            case 1: failed = builder.boolean(row, column, cfb::le_u8(r, 2) != 0); break;
            case 2: failed = builder.error(row, column, cfb::le_u8(r, 2)); break;
            case 3: failed = builder.text(row, column, ""); break;
            default: break;
            }
            break;
        }
        default: break;
        }
        if (failed) return failed;
    }
    if (records.cut_short()) return "sheet '" + sheet.name + "': a record runs past the end of the workbook stream";
    // A stream that ends without the sheet's EOF keeps the cells it gave.
    end = stream.size();
    return std::nullopt;
}

}  // namespace tolvo::xls
