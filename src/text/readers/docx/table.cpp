// Tables: rows of cell texts, a first row marked as a header row becoming
// the header. A table inside a cell is a table of that cell; past a bound
// on nesting, deeper tables are read as more text of the deepest cell. A
// note reference in a cell is a callout of that cell, and a link (a
// hyperlink, or a HYPERLINK field) a link of that cell, as in a paragraph.
// A text box in a cell is more text of the cell, read from one of its
// alternatives.
#include "text/readers/docx/table.h"

#include "core/ooxml/wordml.h"
#include "core/text/white_space.h"
#include "formats/xml/helpers.h"
#include "text/model/table_bounds.h"
#include "text/readers/docx/parts.h"

namespace tolvo::docx {

namespace {

struct TableRow {
    bool header = false;
    std::vector<DraftCell> cells;
};

// One table being read, with its open row and cell.
struct TableLevel {
    std::vector<TableRow> rows;
    std::optional<TableRow> row;
    std::optional<DraftCell> cell;
};

// The links being read in a cell: a hyperlink, a simple field and a complex field's result.
struct CellLinks {
    std::optional<PendingLink> hyperlink;
    std::optional<PendingLink> simple;
    std::optional<PendingLink> field;
    std::string instruction;
    bool in_instruction = false;

    static void open(std::optional<PendingLink>& pending, std::optional<LinkTarget> target, const DraftCell& cell) {
        if (target) pending = PendingLink{std::move(*target), cell.text.size()};
    }
    // The link's text is the cell's text since it opened.
    static void finish(std::optional<PendingLink>& pending, DraftCell& cell) {
        if (!pending) return;
        std::optional<std::string> text;
        if (pending->start <= cell.text.size()) {
            const std::string_view shown = trim_white_space(std::string_view(cell.text).substr(pending->start));
            if (!shown.empty()) text = std::string(shown);
        }
        cell.refs.push_back(draft::Ref{static_cast<std::uint8_t>(pending->target.internal ? 1 : 0), std::move(text),
                                       std::move(pending->target.target)});
        pending.reset();
    }
    // A field's mark: a HYPERLINK field's result, from its separate mark to its end, is its text.
    void field_mark(std::string_view type, DraftCell& cell) {
        if (type == "begin") {
            instruction.clear();
            field.reset();
        } else if (type == "separate") {
            open(field, parse_link_field(instruction), cell);
            instruction.clear();
        } else if (type == "end") {
            if (!field) open(field, parse_link_field(instruction), cell);
            finish(field, cell);
            instruction.clear();
        }
    }
};

// Only the first row can be the header.
draft::Table finished(std::vector<TableRow> rows) {
    draft::Table table;
    std::size_t first = 0;
    if (!rows.empty() && rows.front().header && draft::take_header(table, rows.front().cells)) first = 1;
    for (std::size_t i = first; i < rows.size(); ++i) table.rows.push_back(std::move(rows[i].cells));
    return table;
}

}  // namespace

std::expected<std::optional<draft::Table>, DocxError> read_docx_table(xml::Reader& reader, std::string_view member,
                                                                      const RelationshipTable& relationships) {
    std::vector<TableLevel> levels(1);
    CellLinks links;
    bool in_text = false;
    std::size_t skip = 0;
    std::size_t depth = 1;  // elements open since the table's start tag
    std::size_t flat = 0;   // tables past the nesting bound, read as text
    std::vector<ooxml::AlternateContent> alternates;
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
        TableLevel& level = levels.back();
        std::optional<DraftCell>& cell = level.cell;
        switch (e.kind) {
            case xml::EventKind::StartTag:
                ++depth;
                if (n == "w:del" || n == "w:moveFrom") skip = 1;
                else if (n == "w:instrText") links.in_instruction = true;
                else if (n == "w:hyperlink" && cell) CellLinks::open(links.hyperlink, hyperlink_target(reader, relationships), *cell);
                else if (n == "w:fldSimple" && cell)
                    CellLinks::open(links.simple, parse_link_field(attr(reader, "w:instr").value_or("")), *cell);
                else if (n == "mc:AlternateContent") alternates.emplace_back();
                else if (n == "mc:Choice" || n == "mc:Fallback") {
                    if (!alternates.empty() && !alternates.back().takes(n, attr(reader, "Requires"))) skip = 1;
                } else if (n == "w:txbxContent") {
                    // A text box's paragraphs stand apart from the text around its anchor.
                    if (cell) cell->text += ' ';
                } else if (n == "w:tbl") {
                    if (flat == 0 && cell && levels.size() < kMaxNestedTables) levels.emplace_back();
                    else ++flat;
                } else if (n == "w:tr" && flat == 0) level.row = TableRow{};
                else if (n == "w:tc" && flat == 0) {
                    cell = DraftCell::plain("");
                    links = CellLinks{};
                }
                // An equation reads as its linear text, its runs in order.
                else if (n == "w:t" || n == "m:t") in_text = true;
                break;
            case xml::EventKind::EndTag:
                if (--depth == 0) return finished(std::move(levels.front().rows));
                if (n == "mc:AlternateContent") {
                    if (!alternates.empty()) alternates.pop_back();
                } else if (n == "w:tbl") {
                    if (flat > 0) {
                        --flat;
                    } else if (levels.size() > 1) {
                        draft::Table inner = finished(std::move(level.rows));
                        levels.pop_back();
                        if ((!inner.rows.empty() || inner.header) && levels.back().cell)
                            nest_table(*levels.back().cell, std::move(inner));
                    }
                } else if (n == "w:t" || n == "m:t") {
                    in_text = false;
                } else if (n == "w:instrText") {
                    links.in_instruction = false;
                } else if ((n == "w:hyperlink" || n == "w:fldSimple") && cell) {
                    CellLinks::finish(n == "w:hyperlink" ? links.hyperlink : links.simple, *cell);
                } else if (n == "w:p" || (n == "w:tc" && flat > 0)) {
                    if (cell) cell->text += ' ';
                } else if (n == "w:tc") {
                    if (level.row && cell) {
                        fold_cell_text(*cell);
                        level.row->cells.push_back(std::move(*cell));
                    }
                    cell.reset();
                } else if (n == "w:tr" && flat == 0) {
                    if (level.row) level.rows.push_back(std::move(*level.row));
                    level.row.reset();
                }
                break;
            case xml::EventKind::EmptyTag:
                if ((n == "w:tab" || n == "w:br" || n == "w:cr") && cell) cell->text += ' ';
                else if ((n == "w:footnoteReference" || n == "w:endnoteReference") && cell) {
                    // The note's body follows the document; its callout stays in the cell.
                    if (std::optional<std::string> id = attr(reader, "w:id"))
                        cell->callouts.push_back(draft::Callout{static_cast<std::uint8_t>(n == "w:endnoteReference" ? 1 : 0),
                                                                false, std::nullopt, std::move(*id)});
                }
                else if (n == "w:fldChar" && cell) links.field_mark(attr(reader, "w:fldCharType").value_or(""), *cell);
                else if (n == "w:fldSimple" && cell) {
                    CellLinks::open(links.simple, parse_link_field(attr(reader, "w:instr").value_or("")), *cell);
                    CellLinks::finish(links.simple, *cell);
                }
                else if (n == "w:tblHeader" && level.row && flat == 0)
                    level.row->header = ooxml::on_off_value(attr(reader, "w:val"));
                break;
            case xml::EventKind::Text:
                if (links.in_instruction) xml::append_normalised_text(links.instruction, e.text);
                else if (in_text && cell) xml::append_normalised_text(cell->text, e.text);
                break;
            case xml::EventKind::Reference:
                if (links.in_instruction) xml::append_reference(links.instruction, e);
                else if (in_text && cell) xml::append_reference(cell->text, e);
                break;
            default: break;
        }
    }
}

}  // namespace tolvo::docx
