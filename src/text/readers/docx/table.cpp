// Tables: rows of cell texts, a first row marked as a header row becoming
// the header. A table inside a cell is read as more text of that cell, so
// the outer row keeps its cells.
#include "text/readers/docx/table.h"

#include "core/ooxml/wordml.h"
#include "formats/xml/helpers.h"
#include "text/readers/docx/parts.h"

namespace tolvo::docx {

namespace {

struct TableRow {
    bool header = false;
    std::vector<DraftCell> cells;
};

// Only the first row can be the header.
draft::Table finished(std::vector<TableRow> rows) {
    draft::Table table;
    std::size_t first = 0;
    if (!rows.empty() && rows.front().header) {
        table.header.emplace();
        for (DraftCell& c : rows.front().cells) table.header->push_back(std::move(c.text));
        first = 1;
    }
    for (std::size_t i = first; i < rows.size(); ++i) table.rows.push_back(std::move(rows[i].cells));
    return table;
}

}  // namespace

std::expected<std::optional<draft::Table>, DocxError> read_docx_table(xml::Reader& reader, std::string_view member) {
    std::vector<TableRow> rows;
    std::optional<TableRow> row;
    std::optional<std::string> cell;
    bool in_text = false;
    std::size_t skip = 0;
    std::size_t depth = 1;   // elements open since the table's start tag
    std::size_t tables = 1;  // the table and the tables nested in its cells
    xml::Event e;
    for (;;) {
        if (!reader.next(e)) return std::unexpected(xml_error(reader, member));
        if (e.kind == xml::EventKind::End) return std::nullopt;
        if (skip > 0) {
            if (e.kind == xml::EventKind::StartTag) ++skip, ++depth;
            else if (e.kind == xml::EventKind::EndTag) --skip, --depth;
            continue;
        }
        const std::string_view n = e.name;
        const bool outer = tables == 1;
        switch (e.kind) {
            case xml::EventKind::StartTag:
                ++depth;
                if (n == "w:del" || n == "w:moveFrom" || n == "w:instrText") skip = 1;
                else if (n == "w:tbl") ++tables;
                else if (n == "w:tr" && outer) row = TableRow{};
                else if (n == "w:tc" && outer) cell = std::string();
                else if (n == "w:t") in_text = true;
                break;
            case xml::EventKind::EndTag:
                if (--depth == 0) return finished(std::move(rows));
                if (n == "w:tbl") {
                    --tables;
                } else if (n == "w:t") {
                    in_text = false;
                } else if (n == "w:p" || (n == "w:tc" && !outer)) {
                    if (cell) *cell += ' ';
                } else if (n == "w:tc") {
                    if (row && cell) row->cells.push_back(DraftCell::plain(normalize_space(*cell)));
                    cell.reset();
                } else if (n == "w:tr" && outer) {
                    if (row) rows.push_back(std::move(*row));
                    row.reset();
                }
                break;
            case xml::EventKind::EmptyTag:
                if ((n == "w:tab" || n == "w:br" || n == "w:cr") && cell) *cell += ' ';
                else if (n == "w:tblHeader" && row && outer) row->header = ooxml::on_off_value(attr(reader, "w:val"));
                break;
            case xml::EventKind::Text:
                if (in_text && cell) xml::append_normalised_text(*cell, e.text);
                break;
            case xml::EventKind::Reference:
                if (in_text && cell) xml::append_reference(*cell, e);
                break;
            default: break;
        }
    }
}

}  // namespace tolvo::docx
