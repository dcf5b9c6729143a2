// A table's cell texts, the first row of its header rows as the header;
// covered cells keep their place as empty cells.
#include "formats/xml/helpers.h"
#include "text/readers/odt/parts.h"

namespace tolvo::odt {

namespace {

struct Row {
    bool header = false;
    std::vector<DraftCell> cells;
};

bool is_cell(std::string_view name) { return name == "table:table-cell" || name == "table:covered-table-cell"; }

}  // namespace

std::expected<std::optional<draft::Table>, OdtError> read_odt_table(OdtBuilder&, xml::Reader& reader) {
    std::size_t depth = 1;
    std::size_t skip_depth = 0;
    bool in_header_rows = false;
    std::optional<Row> row;
    std::optional<std::string> cell;
    std::vector<Row> rows;
    xml::Event e;
    while (depth > 0) {
        if (!reader.next(e)) return std::unexpected(xml_error(reader, kContent));
        switch (e.kind) {
        case xml::EventKind::End: return std::optional<draft::Table>();
        case xml::EventKind::StartTag:
            if (skip_depth > 0 || is_skipped_element(e.name) || e.name == "text:note-citation") {
                ++skip_depth;
                break;
            }
            ++depth;
            if (e.name == "table:table-row") row = Row{in_header_rows, {}};
            else if (is_cell(e.name)) cell.emplace();
            else if (e.name == "table:table-header-rows") in_header_rows = true;
            break;
        case xml::EventKind::EndTag:
            if (skip_depth > 0) {
                --skip_depth;
                break;
            }
            if (e.name == "text:p" || e.name == "text:h") {
                if (cell) cell->push_back(' ');
            } else if (e.name == "table:table-row") {
                if (row) rows.push_back(std::move(*row));
                row.reset();
            } else if (is_cell(e.name)) {
                if (row && cell) row->cells.push_back(DraftCell::plain(normalize_space(*cell)));
                cell.reset();
            } else if (e.name == "table:table-header-rows") {
                in_header_rows = false;
            }
            --depth;
            break;
        case xml::EventKind::EmptyTag:
            if (skip_depth > 0) break;
            if (e.name == "text:s" || e.name == "text:tab" || e.name == "text:line-break") {
                if (cell) cell->push_back(' ');
            } else if (is_cell(e.name) && row) {
                row->cells.push_back(DraftCell::plain(""));
            }
            break;
        case xml::EventKind::Text:
            if (skip_depth == 0 && cell) cell->append(e.text);
            break;
        case xml::EventKind::Reference:
            if (skip_depth == 0 && cell) xml::append_reference(*cell, e);
            break;
        case xml::EventKind::CData: break;
        }
    }
    draft::Table table;
    if (!rows.empty() && rows.front().header) {
        std::vector<std::string> header;
        for (DraftCell& c : rows.front().cells) header.push_back(std::move(c.text));
        table.header = std::move(header);
        rows.erase(rows.begin());
    }
    for (Row& r : rows) table.rows.push_back(std::move(r.cells));
    if (!table.header && table.rows.empty()) return std::optional<draft::Table>();
    return std::optional<draft::Table>(std::move(table));
}

}  // namespace tolvo::odt
