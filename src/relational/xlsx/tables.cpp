#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <unordered_set>

#include "core/text/white_space.h"
#include "core/time/duration.h"
#include "core/time/instant.h"
#include "relational/xlsx/workbook.h"

namespace tolvo {

std::uint64_t used_range_cells(const std::vector<SheetCell>& cells) {
    if (cells.empty()) return 0;
    std::uint64_t top = cells.front().row, bottom = top, left = cells.front().column, right = left;
    for (const SheetCell& c : cells) {
        top = std::min<std::uint64_t>(top, c.row), bottom = std::max<std::uint64_t>(bottom, last_row(c));
        left = std::min<std::uint64_t>(left, c.column), right = std::max<std::uint64_t>(right, last_column(c));
    }
    return (bottom - top + 1) * (right - left + 1);
}

std::optional<std::string> UsedRange::admit(std::string_view sheet, std::uint32_t row, std::uint32_t column) {
    if (!any_) {
        any_ = true;
        top_ = bottom_ = row;
        left_ = right_ = column;
        return std::nullopt;
    }
    const std::uint32_t top = std::min(top_, row), bottom = std::max(bottom_, row);
    const std::uint32_t left = std::min(left_, column), right = std::max(right_, column);
    const std::uint64_t cells = (std::uint64_t{bottom} - top + 1) * (std::uint64_t{right} - left + 1);
    if (cells > kMaxWorkbookCells)
        return "sheet '" + std::string(sheet) + "': its used range exceeds " + std::to_string(kMaxWorkbookCells) +
               " cells";
    top_ = top, bottom_ = bottom, left_ = left, right_ = right;
    return std::nullopt;
}

std::string workbook_cells_error(std::string_view sheet) {
    return "sheet '" + std::string(sheet) + "': the used ranges of the sheets up to it exceed " +
           std::to_string(kMaxWorkbookCells) + " cells";
}

double serial_from_1899(double serial, bool date1904) {
    if (date1904) return serial + 1462;
    return serial < 60 ? serial + 1 : serial;
}

SheetCell shown_number(double x, NumberShow show, bool date1904) {
    SheetCell cell;
    cell.number = x;
    cell.kind = SheetCellKind::Number;
    if (show == NumberShow::DateTime) cell.kind = SheetCellKind::Serial, cell.number = serial_from_1899(x, date1904);
    else if (show == NumberShow::Elapsed) cell.kind = SheetCellKind::Elapsed;
    return cell;
}

namespace {

// Whole numbers without a fraction, others in their shortest digits, never
// with an exponent.
std::string number_text(double x) {
    char buf[400];
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    if (error != std::errc()) return {};
    return std::string(buf, end);
}

Instant instant_of_serial(double serial) {
    const double t = (serial - 25569) * 86400;
    if (std::isnan(t)) return Instant{};
    const double whole = std::floor(t);
    Instant out;
    if (whole >= 9.2233720368547758e18) out.secs = std::numeric_limits<std::int64_t>::max();
    else if (whole <= -9.2233720368547758e18) out.secs = std::numeric_limits<std::int64_t>::min();
    else out.secs = static_cast<std::int64_t>(whole);
    const double nanos = std::isfinite(t) ? (t - whole) * 1e9 : 0;
    out.nanos = static_cast<std::uint32_t>(std::clamp(nanos, 0.0, 999'999'999.0));
    return out;
}

// Days as a span of time, to the nearest microsecond: a day fraction's float
// noise lies far below it, and truncating would turn 30 hours into 29:59:59.999.
Duration duration_of_days(double days) {
    const double micros = std::nearbyint(days * 86'400'000'000.0);
    if (!(std::fabs(micros) < 9e18)) return split_float_seconds(days * 86400).value_or(Duration{});
    const auto whole = static_cast<std::int64_t>(micros);
    const std::int64_t secs = whole / 1'000'000 - (whole % 1'000'000 < 0 ? 1 : 0);
    return Duration{secs, static_cast<std::uint32_t>((whole - secs * 1'000'000) * 1000)};
}

Value cell_value(const SheetCell& cell) {
    switch (cell.kind) {
    case SheetCellKind::Empty: return Value::null();
    case SheetCellKind::Number:
        if (std::fabs(cell.number) < 9e15 && std::trunc(cell.number) == cell.number)
            return Value::make_int(static_cast<std::int64_t>(cell.number));
        return Value::make_float(cell.number);
    case SheetCellKind::Bool: return Value::make_bool(cell.number != 0);
    case SheetCellKind::Serial: return Value::make_instant(instant_of_serial(cell.number));
    case SheetCellKind::Elapsed: return Value::make_duration(duration_of_days(cell.number));
    case SheetCellKind::Text:
    case SheetCellKind::IsoText:
    case SheetCellKind::Error: return Value::make_text(cell.text);
    }
    return Value::null();
}

std::optional<std::string> header_candidate(const SheetCell* cell) {
    if (cell == nullptr) return std::nullopt;
    switch (cell->kind) {
    case SheetCellKind::Empty: return std::nullopt;
    case SheetCellKind::Text: return std::string(trim_white_space(cell->text));
    case SheetCellKind::Number:
    case SheetCellKind::Serial:
    case SheetCellKind::Elapsed: return number_text(cell->number);
    case SheetCellKind::Bool: return std::string(cell->number != 0 ? "true" : "false");
    case SheetCellKind::IsoText:
    case SheetCellKind::Error: return cell->text;
    }
    return std::nullopt;
}

std::pair<TableSpec, std::vector<FetchedRow>> sheet_table(WorkbookSheet& sheet) {
    std::pair<TableSpec, std::vector<FetchedRow>> out;
    out.first.name = std::move(sheet.name);
    std::vector<SheetCell>& cells = sheet.cells;
    std::erase_if(cells, [](const SheetCell& c) { return c.kind == SheetCellKind::Empty; });
    if (cells.empty()) return out;
    std::stable_sort(cells.begin(), cells.end(), [](const SheetCell& a, const SheetCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    std::uint32_t left = cells.front().column, right = left;
    for (const SheetCell& c : cells) left = std::min(left, c.column), right = std::max<std::uint64_t>(right, last_column(c));
    const std::uint32_t top = cells.front().row;
    const std::uint32_t width = right - left + 1;

    std::vector<const SheetCell*> header(width, nullptr);
    std::size_t at = 0;
    for (; at < cells.size() && cells[at].row == top; ++at)
        for (std::uint32_t k = 0; k < cells[at].columns; ++k) header[cells[at].column + k - left] = &cells[at];
    std::unordered_set<std::string> given;
    for (std::uint32_t n = 0; n < width; ++n) {
        std::optional<std::string> candidate = header_candidate(header[n]);
        if (!candidate || candidate->empty() || given.contains(*candidate)) {
            out.first.columns.push_back("c" + std::to_string(n + 1));
        } else {
            given.insert(*candidate);
            out.first.columns.push_back(std::move(*candidate));
        }
    }
    if (width > 4095) return out;  // refused by the schema check before any row is made

    // Rows that repeat, and the empty rows between filled ones, go to the
    // model as one row standing for them all.
    auto emit = [&](std::uint32_t row, std::uint32_t count, std::span<const SheetCell> filled) {
        if (count == 0) return;
        FetchedRow& fetched = out.second.emplace_back();
        fetched.rowid = std::int64_t{row} - top + 1;
        fetched.repeat = count;
        fetched.cells.assign(width, Value::null());
        for (const SheetCell& cell : filled) {
            const Value value = cell_value(cell);
            for (std::uint32_t k = 0; k < cell.columns; ++k) fetched.cells[cell.column + k - left] = value;
        }
    };
    const std::span<const SheetCell> all(cells);
    emit(top + 1, cells.front().rows - 1, all.first(at));
    std::uint32_t next = top + cells.front().rows;  // the first sheet row not yet given
    while (at < cells.size()) {
        const std::size_t from = at;
        const std::uint32_t row = cells[from].row;
        while (at < cells.size() && cells[at].row == row) ++at;
        emit(next, row > next ? row - next : 0, {});
        emit(row, cells[from].rows, all.subspan(from, at - from));
        next = std::max(next, row + cells[from].rows);
    }
    return out;
}

}  // namespace

std::expected<std::vector<std::pair<TableSpec, std::vector<FetchedRow>>>, std::string>
workbook_tables(std::vector<WorkbookSheet> sheets) {
    // Each range becomes a table of that many cells: the bound holds for
    // the whole workbook, before any table is made.
    std::uint64_t cells = 0;
    for (const WorkbookSheet& sheet : sheets) {
        if (!sheet.readable) continue;
        cells += used_range_cells(sheet.cells);
        if (cells > kMaxWorkbookCells) return std::unexpected(workbook_cells_error(sheet.name));
    }
    std::vector<std::pair<TableSpec, std::vector<FetchedRow>>> tables;
    for (WorkbookSheet& sheet : sheets) {
        if (!sheet.readable) continue;
        tables.push_back(sheet_table(sheet));
        if (std::optional<std::string> wide = unaddressable_schema(std::span(&tables.back().first, 1)))
            return std::unexpected(std::move(*wide));
        sheet.cells = {};
    }
    std::vector<TableSpec> specs;
    for (const auto& t : tables) specs.push_back(t.first);
    if (std::optional<std::string> many = unaddressable_schema(specs)) return std::unexpected(std::move(*many));
    return tables;
}

}  // namespace tolvo
