// HWPX tables: rows of cells, each reduced to its paragraphs' text, with
// column spans as empty cells and a first row of header cells as labels.
#include "core/text/white_space.h"
#include "text/readers/hwpx/hwpx_section.h"

namespace tolvo::hwp {

namespace {

using HwpxTableKind = HwpxCursor::Kind;

struct TableRow {
    bool all_header = true;
    std::vector<DraftCell> cells;
};

std::expected<void, HwpxError> read_cell(SectionReading& reading, HwpxCursor& cursor, std::vector<TableRow>& rows,
                                         std::vector<piece::NoteRef>& cell_notes) {
    const bool is_header = cursor.attribute("header") == "1";
    std::uint64_t span = 1;
    std::string text;
    HwpxCursor::Node node;
    while (true) {
        if (!cursor.next(node)) return std::unexpected(section_error(cursor.error_text()));
        if (node.kind == HwpxTableKind::End || (node.kind == HwpxTableKind::EndTag && node.name == "tc")) break;
        if (node.kind == HwpxTableKind::Start && node.name == "p") {
            std::expected<HwpParagraphRead, HwpxError> read = read_hwpx_paragraph(reading, cursor, ParaStyle{0, 0, kNoStyle});
            if (!read) return std::unexpected(std::move(read.error()));
            take_note_refs(read->paragraph.pieces, cell_notes);
            for (HwpBlock& table : read->tables) take_note_refs(table.pieces, cell_notes);
            const std::string_view part = trim_white_space(read->paragraph.text);
            if (part.empty()) continue;
            if (!text.empty()) text += ' ';
            text += part;
        } else if ((node.kind == HwpxTableKind::Start || node.kind == HwpxTableKind::Empty) && node.name == "cellSpan") {
            const std::optional<std::string> written = cursor.attribute("colSpan");
            span = written ? hwpx_unsigned(*written, UINT64_MAX).value_or(1) : 1;
        }
    }
    if (rows.empty()) return {};
    span = std::min(span == 0 ? 1 : span, kMaxSpan);
    if (!reading.emitter.budget.spend(span - 1)) return std::unexpected(section_error("tables past the reader's bound"));
    TableRow& row = rows.back();
    if (!is_header) row.all_header = false;
    row.cells.push_back(DraftCell::plain(text));
    for (std::uint64_t i = 1; i < span; ++i) row.cells.push_back(DraftCell::plain(""));
    return {};
}

}  // namespace

std::expected<piece::Table, HwpxError> read_hwpx_table(SectionReading& reading, HwpxCursor& cursor) {
    std::vector<TableRow> rows;
    piece::Table table;
    HwpxCursor::Node node;
    while (true) {
        if (!cursor.next(node)) return std::unexpected(section_error(cursor.error_text()));
        if (node.kind == HwpxTableKind::End || (node.kind == HwpxTableKind::EndTag && node.name == "tbl")) break;
        if (node.kind != HwpxTableKind::Start) continue;
        if (node.name == "tr") {
            rows.emplace_back();
        } else if (node.name == "tc") {
            if (auto read = read_cell(reading, cursor, rows, table.cell_notes); !read) return std::unexpected(std::move(read.error()));
        }
    }
    std::size_t first_body = 0;
    if (rows.size() >= 2 && !rows[0].cells.empty() && rows[0].all_header) {
        table.header.emplace();
        for (DraftCell& cell : rows[0].cells) table.header->push_back(std::move(cell.text));
        first_body = 1;
    }
    for (std::size_t i = first_body; i < rows.size(); ++i) table.rows.push_back(std::move(rows[i].cells));
    return table;
}

}  // namespace tolvo::hwp
