// OpenDocument spreadsheets: content.xml holds every table; rows and cells
// carry repeat counts, and a cell's value type says how to read its value.
#include <charconv>

#include "formats/zip/reader.h"
#include "relational/xlsx/workbook.h"
#include "relational/xlsx/xml_walk.h"

namespace tolvo {

namespace {

using workbook_xml::append_text;
using workbook_xml::failure;
using workbook_xml::qualified_attribute;

constexpr std::uint64_t kContentLimit = 256ULL << 20;
// Rows and columns past these are refused rather than counted on.
constexpr std::uint64_t kMaxOdsRows = 1ULL << 24;
constexpr std::uint64_t kMaxOdsColumns = 1ULL << 20;

std::uint64_t repeat_count(const xml::Reader& reader, std::string_view name) {
    std::optional<std::string> v = qualified_attribute(reader, name);
    std::uint64_t n = 1;
    if (!v) return 1;
    const auto [end, error] = std::from_chars(v->data(), v->data() + v->size(), n);
    if (error != std::errc() || end != v->data() + v->size() || n == 0) return 1;
    return n;
}

std::optional<double> office_number(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    double x = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), x);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return x;
}

struct PendingCell {
    SheetCell cell;
    std::uint64_t repeat = 1;
    bool text_from_paragraphs = false;  // a string cell without office:string-value
    std::size_t paragraphs = 0;
};

// The cell's kind and value from its attributes; text comes from its paragraphs.
PendingCell start_cell(const xml::Reader& reader) {
    PendingCell p;
    p.repeat = repeat_count(reader, "table:number-columns-repeated");
    const std::string type = qualified_attribute(reader, "office:value-type").value_or("");
    SheetCell& cell = p.cell;
    if (qualified_attribute(reader, "calcext:value-type").value_or("") == "error") {
        cell.kind = SheetCellKind::Error;
        p.text_from_paragraphs = true;
    } else if (type == "float" || type == "percentage" || type == "currency") {
        std::optional<double> x = office_number(qualified_attribute(reader, "office:value"));
        if (x) cell.kind = SheetCellKind::Number, cell.number = *x;
    } else if (type == "boolean") {
        cell.kind = SheetCellKind::Bool;
        cell.number = qualified_attribute(reader, "office:boolean-value").value_or("") == "true" ? 1 : 0;
    } else if (type == "date" || type == "time") {
        std::optional<std::string> iso =
            qualified_attribute(reader, type == "date" ? "office:date-value" : "office:time-value");
        if (iso) cell.kind = SheetCellKind::IsoText, cell.text = std::move(*iso);
    } else if (std::optional<std::string> s = qualified_attribute(reader, "office:string-value")) {
        cell.kind = SheetCellKind::Text;
        cell.text = std::move(*s);
    } else {
        // A string cell, or a cell without a type that may still hold text.
        p.text_from_paragraphs = true;
        if (type == "string") cell.kind = SheetCellKind::Text;
    }
    return p;
}

// What a cell holds besides its own paragraphs: a comment, a drawn shape or
// an image anchored in it, or a table of its own.
bool not_cell_text(std::string_view name) {
    return name == "office:annotation" || name.starts_with("draw:") || name == "table:table";
}

class ContentReader {
public:
    explicit ContentReader(std::string_view text) : reader_(text) {}

    std::expected<std::vector<WorkbookSheet>, std::string> read() {
        xml::Event event;
        while (workbook_xml::next_event(reader_, event)) {
            if (event.kind == xml::EventKind::End) return std::move(sheets_);
            std::optional<std::string> failed;
            switch (event.kind) {
            case xml::EventKind::StartTag:
            case xml::EventKind::EmptyTag: failed = start(event); break;
            case xml::EventKind::EndTag: failed = end(event); break;
            default: failed = text(event);
            }
            if (failed) return std::unexpected(std::move(*failed));
        }
        return std::unexpected(failure("content.xml", reader_));
    }

private:
    std::optional<std::string> fail(const std::string& message, std::size_t at) {
        reader_.fail(message, at);
        return failure("content.xml", reader_);
    }

    std::optional<std::string> start(const xml::Event& event) {
        const bool empty = event.kind == xml::EventKind::EmptyTag;
        if (aside_depth_ != 0) return std::nullopt;
        if (cell_ && not_cell_text(event.name)) {
            aside_depth_ = empty ? 0 : reader_.depth();
            return std::nullopt;
        }
        if (event.name == "table:table") {
            if (table_depth_ != 0) return std::nullopt;  // a table inside a cell's content is not a sheet
            WorkbookSheet& sheet = sheets_.emplace_back();
            sheet.name = qualified_attribute(reader_, "table:name").value_or("");
            range_ = UsedRange();
            row_ = 0;
            table_depth_ = empty ? 0 : reader_.depth();
        } else if (table_depth_ == 0) {
            return std::nullopt;
        } else if (event.name == "table:table-row") {
            row_repeat_ = repeat_count(reader_, "table:number-rows-repeated");
            row_cells_.clear();
            column_ = 0;
            if (empty) return finish_row(event.at);
        } else if (event.name == "table:table-cell" || event.name == "table:covered-table-cell") {
            cell_ = start_cell(reader_);
            if (empty) return finish_cell(event.at);
        } else if (cell_ && event.name == "text:p") {
            if (cell_->paragraphs++ != 0 && cell_->text_from_paragraphs) cell_->cell.text.push_back('\n');
            in_paragraph_ = !empty;
        } else if (cell_ && in_paragraph_ && cell_->text_from_paragraphs) {
            if (event.name == "text:s") {
                const std::uint64_t n = repeat_count(reader_, "text:c");
                if (n > kContentLimit) return fail("too many spaces", event.at);
                cell_->cell.text.append(n, ' ');
            } else if (event.name == "text:tab") {
                cell_->cell.text.push_back('\t');
            } else if (event.name == "text:line-break") {
                cell_->cell.text.push_back('\n');
            }
        }
        return std::nullopt;
    }

    std::optional<std::string> end(const xml::Event& event) {
        if (aside_depth_ != 0) {
            if (reader_.depth() + 1 == aside_depth_) aside_depth_ = 0;
            return std::nullopt;
        }
        if (table_depth_ == 0) return std::nullopt;
        if (event.name == "table:table" && reader_.depth() + 1 == table_depth_) {
            table_depth_ = 0;
        } else if (event.name == "table:table-row") {
            return finish_row(event.at);
        } else if (event.name == "table:table-cell" || event.name == "table:covered-table-cell") {
            return finish_cell(event.at);
        } else if (event.name == "text:p") {
            in_paragraph_ = false;
        }
        return std::nullopt;
    }

    std::optional<std::string> text(const xml::Event& event) {
        if (!cell_ || !in_paragraph_ || !cell_->text_from_paragraphs || aside_depth_ != 0) return std::nullopt;
        if (!append_text(cell_->cell.text, event))
            return fail("undeclared entity '" + std::string(event.name) + "'", event.at);
        return std::nullopt;
    }

    std::optional<std::string> finish_cell(std::size_t at) {
        if (!cell_) return std::nullopt;
        PendingCell p = std::move(*cell_);
        cell_.reset();
        in_paragraph_ = false;
        if (p.text_from_paragraphs && p.cell.kind == SheetCellKind::Empty && p.paragraphs != 0)
            p.cell.kind = SheetCellKind::Text;
        const std::uint64_t first = column_;
        if (p.repeat > kMaxOdsColumns - column_) return fail("the sheet has more than 1048576 columns", at);
        column_ += p.repeat;
        if (p.cell.kind == SheetCellKind::Empty) return std::nullopt;
        WorkbookSheet& sheet = sheets_.back();
        if (auto big = range_.admit(sheet.name, static_cast<std::uint32_t>(row_), static_cast<std::uint32_t>(first)))
            return big;
        if (auto big = range_.admit(sheet.name, static_cast<std::uint32_t>(row_), static_cast<std::uint32_t>(column_ - 1)))
            return big;
        p.cell.row = static_cast<std::uint32_t>(row_);
        p.cell.column = static_cast<std::uint32_t>(first);
        p.cell.columns = static_cast<std::uint32_t>(p.repeat);
        row_cells_.push_back(std::move(p.cell));
        return std::nullopt;
    }

    std::optional<std::string> finish_row(std::size_t at) {
        if (row_repeat_ > kMaxOdsRows - row_) return fail("the sheet has more than 16777216 rows", at);
        row_ += row_repeat_;
        if (row_cells_.empty()) return std::nullopt;
        WorkbookSheet& sheet = sheets_.back();
        if (auto big = range_.admit(sheet.name, static_cast<std::uint32_t>(row_ - 1), last_column(row_cells_.back())))
            return big;
        // A repeated row is kept once, as cells standing for every copy.
        for (SheetCell& cell : row_cells_) {
            cell.rows = static_cast<std::uint32_t>(row_repeat_);
            sheet.cells.push_back(std::move(cell));
        }
        row_cells_.clear();
        return std::nullopt;
    }

    xml::Reader reader_;
    std::vector<WorkbookSheet> sheets_;
    std::size_t table_depth_ = 0;
    std::size_t aside_depth_ = 0;  // of the element inside a cell whose content is not the cell's text
    UsedRange range_;
    std::uint64_t row_ = 0, column_ = 0, row_repeat_ = 1;
    std::vector<SheetCell> row_cells_;
    std::optional<PendingCell> cell_;
    bool in_paragraph_ = false;
};

std::expected<std::vector<WorkbookSheet>, std::string> read_ods_archive(zip::ZipReader& zip) {
    std::optional<std::size_t> index = zip.find("content.xml");
    if (!index) return std::unexpected(std::string("not an OpenDocument spreadsheet: content.xml is missing"));
    std::expected<std::string, zip::ZipError> content = zip.read(*index, kContentLimit);
    if (!content) return std::unexpected("content.xml: " + content.error().message);
    return ContentReader(*content).read();
}

}  // namespace

std::expected<std::vector<WorkbookSheet>, std::string> read_ods_bytes(std::string bytes) {
    std::expected<zip::ZipReader, zip::ZipError> zip = zip::ZipReader::open_bytes(std::move(bytes));
    if (!zip) return std::unexpected(std::move(zip.error().message));
    return read_ods_archive(*zip);
}

std::expected<std::vector<WorkbookSheet>, std::string> read_ods_file(const std::string& path) {
    std::expected<zip::ZipReader, zip::ZipError> zip = zip::ZipReader::open_file(path);
    if (!zip) return std::unexpected(std::move(zip.error().message));
    return read_ods_archive(*zip);
}

}  // namespace tolvo
