// A table's cell texts, the first row of its header rows as the header;
// covered cells keep their place as empty cells. A cell's paragraphs are
// read as paragraphs, so that their notes move to the end linked to callouts
// in the cell, and a table in a cell is a table of that cell.
#include <algorithm>

#include "core/text/white_space.h"
#include "formats/xml/helpers.h"
#include "text/model/table_bounds.h"
#include "text/readers/odt/parts.h"

namespace tolvo::odt {

namespace {

struct Row {
    bool header = false;
    std::vector<DraftCell> cells;
};

bool is_cell(std::string_view name) { return name == "table:table-cell" || name == "table:covered-table-cell"; }

// The paragraph's text joins the cell's, its note references with it.
void add_paragraph(DraftCell& cell, const OdtParagraph& p) {
    const std::string_view text = trim_white_space(p.text);
    if (!text.empty() && !cell.text.empty()) cell.text += ' ';
    const auto base = static_cast<std::uint32_t>(cell.text.size());
    cell.text += text;
    for (const ParagraphItem& it : p.items) {
        const auto* n = std::get_if<item::NoteRef>(&it);
        if (n == nullptr) continue;
        const std::uint32_t at = base + std::min<std::uint32_t>(n->offset, static_cast<std::uint32_t>(text.size()));
        cell.callouts.push_back(draft::Callout{static_cast<std::uint8_t>(n->endnote ? 1 : 0), false, at, n->id});
    }
}

// The table up to its end tag; none when the text ends inside it.
std::expected<std::optional<draft::Table>, OdtError> read_table(OdtBuilder& builder, xml::Reader& reader,
                                                               unsigned nesting) {
    std::size_t depth = 1;
    std::size_t skip_depth = 0;
    std::size_t flat = 0;  // tables open past the nesting bound, whose rows and cells are not read
    bool in_header_rows = false;
    std::optional<Row> row;
    std::optional<DraftCell> cell;
    std::vector<Row> rows;
    xml::Event e;
    while (depth > 0) {
        if (!reader.next(e)) return std::unexpected(xml_error(reader, kContent));
        switch (e.kind) {
        case xml::EventKind::End: return std::optional<draft::Table>();
        case xml::EventKind::StartTag:
            if (skip_depth > 0 || is_skipped_element(e.name) || e.name == "text:note-citation" ||
                (e.name == "table:table" && !cell)) {
                ++skip_depth;
                break;
            }
            if (cell && (e.name == "text:p" || e.name == "text:h")) {
                // The paragraph reader takes the element up to its end tag.
                std::expected<OdtParagraph, OdtError> p = read_odt_paragraph(builder, reader, e.name, 0);
                if (!p) return std::unexpected(std::move(p.error()));
                add_paragraph(*cell, *p);
                break;
            }
            if (e.name == "table:table" && nesting >= kMaxNestedTables) {
                ++flat;
                ++depth;
                break;
            }
            if (e.name == "table:table") {
                std::expected<std::optional<draft::Table>, OdtError> inner = read_table(builder, reader, nesting + 1);
                if (!inner) return std::unexpected(std::move(inner.error()));
                if (!*inner) return std::optional<draft::Table>();
                if ((*inner)->header || !(*inner)->rows.empty()) nest_table(*cell, std::move(**inner));
                break;
            }
            ++depth;
            if (flat > 0) break;
            if (e.name == "table:table-row") row = Row{in_header_rows, {}};
            else if (is_cell(e.name)) cell = DraftCell::plain("");
            else if (e.name == "table:table-header-rows") in_header_rows = true;
            break;
        case xml::EventKind::EndTag:
            if (skip_depth > 0) {
                --skip_depth;
                break;
            }
            if (flat > 0) {
                if (e.name == "table:table") --flat;
            } else if (e.name == "table:table-row") {
                if (row) rows.push_back(std::move(*row));
                row.reset();
            } else if (is_cell(e.name)) {
                if (row && cell) {
                    fold_cell_text(*cell);
                    row->cells.push_back(std::move(*cell));
                }
                cell.reset();
            } else if (e.name == "table:table-header-rows") {
                in_header_rows = false;
            }
            --depth;
            break;
        case xml::EventKind::EmptyTag:
            if (skip_depth > 0) break;
            if (e.name == "text:s" || e.name == "text:tab" || e.name == "text:line-break") {
                if (cell) cell->text.push_back(' ');
            } else if (is_cell(e.name) && row && flat == 0) {
                row->cells.push_back(DraftCell::plain(""));
            }
            break;
        case xml::EventKind::Text:
            // The cell's paragraphs are read whole above: white space between them lays the XML
            // out and is no text, which would also move the callouts' places in the cell's text.
            if (skip_depth == 0 && cell && !trim_white_space(e.text).empty()) cell->text.append(e.text);
            break;
        case xml::EventKind::Reference:
            if (skip_depth == 0 && cell) xml::append_reference(cell->text, e);
            break;
        case xml::EventKind::CData: break;
        }
    }
    draft::Table table;
    if (!rows.empty() && rows.front().header && draft::take_header(table, rows.front().cells)) rows.erase(rows.begin());
    for (Row& r : rows) table.rows.push_back(std::move(r.cells));
    return std::optional<draft::Table>(std::move(table));
}

}  // namespace

std::expected<std::optional<draft::Table>, OdtError> read_odt_table(OdtBuilder& builder, xml::Reader& reader) {
    std::expected<std::optional<draft::Table>, OdtError> table = read_table(builder, reader, 1);
    if (table && *table && !(*table)->header && (*table)->rows.empty()) return std::optional<draft::Table>();
    return table;
}

}  // namespace tolvo::odt
