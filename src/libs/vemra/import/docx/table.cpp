// Tables: rows and cells read in document order, vertical merges counted
// over the rows below, and the cells' contents walked and structured as
// blocks of their own.
#include <utility>

#include "core/ooxml/wordml.h"
#include "libs/vemra/import/docx/table.h"
#include "libs/vemra/import/tei/context.h"
#include "libs/vemra/text/lines.h"

namespace tolvo::vemra::docx {
namespace {

enum class Merge : std::uint8_t { None, Restart, Continue };

struct Cell {
    std::vector<ParaNode> blocks;
    std::uint64_t span = 1;
    Merge merge = Merge::None;
};

struct Row {
    bool header = false;
    std::vector<Cell> cells;
};

// Skips the element and returns the index after it; `each` sees every Open
// inside it.
template <class Each>
Result<std::size_t> skip_searching(Tokens tokens, std::size_t start, std::string_view name, Each each) {
    auto past = skip_docx_element(tokens, start, name);
    if (!past) return past;
    for (std::size_t i = start; i < *past; ++i) {
        if (const XmlOpen* open = as_open(tokens[i])) each(*open);
    }
    return past;
}

Result<std::size_t> read_cell(DocxContext& context, Tokens tokens, std::size_t start, Cell& cell) {
    std::size_t i = skip_blanks(tokens, start);
    std::size_t content = start;
    if (const XmlOpen* first = i < tokens.size() ? as_open(tokens[i]) : nullptr;
        first != nullptr && first->name == "w:tcPr" && !first->self_closing) {
        auto past = skip_searching(tokens, i + 1, "w:tcPr", [&cell](const XmlOpen& open) {
            if (open.name == "w:vMerge") cell.merge = docx_attr(open, "w:val") == "restart" ? Merge::Restart : Merge::Continue;
            if (open.name == "w:gridSpan") {
                auto span = tei::parse_unsigned(docx_attr(open, "w:val").value_or(""));
                cell.span = span && *span > 0 ? *span : 1;
            }
        });
        if (!past) return past;
        content = *past;
    }
    auto read = read_docx_blocks(context, tokens, content, "w:tc");
    if (!read) return std::unexpected(std::move(read.error()));
    cell.blocks = structure_docx_blocks(std::move(read->blocks));
    return read->next;
}

Result<std::size_t> read_row(DocxContext& context, Tokens tokens, std::size_t start, Row& row) {
    for (std::size_t i = start; i < tokens.size();) {
        if (is_close_named(tokens[i], "w:tr")) return i + 1;
        const XmlOpen* open = as_open(tokens[i]);
        ++i;
        if (open == nullptr || open->self_closing) continue;
        Result<std::size_t> past = i;
        if (open->name == "w:tc") {
            Cell cell;
            past = read_cell(context, tokens, i, cell);
            if (past) row.cells.push_back(std::move(cell));
        } else if (open->name == "w:trPr") {
            past = skip_searching(tokens, i, "w:trPr", [&row](const XmlOpen& inner) {
                if (inner.name == "w:tblHeader" && docx_flag_on(inner)) row.header = true;
            });
        } else if (open->name == "w:sdtPr" || open->name == "w:tblPrEx" || open->name == "w:del") {
            past = skip_docx_element(tokens, i, open->name);
        }
        if (!past) return past;
        i = *past;
    }
    return std::unexpected(docx_unterminated("w:tbl"));
}

// The rows a restarting cell spans: its own and each following row that
// continues the merge at the same column.
std::uint64_t rows_spanned(const std::vector<Row>& rows, const std::vector<std::vector<std::uint64_t>>& columns,
                           std::size_t row, std::uint64_t column) {
    std::uint64_t spanned = 1;
    for (std::size_t r = row + 1; r < rows.size(); ++r) {
        bool continues = false;
        for (std::size_t c = 0; c < rows[r].cells.size(); ++c) {
            if (columns[r][c] == column && rows[r].cells[c].merge == Merge::Continue) continues = true;
        }
        if (!continues) break;
        ++spanned;
    }
    return spanned;
}

void add_span_monosims(Cell& cell, std::uint64_t rows) {
    std::vector<EndoNode> spans;
    if (cell.span >= 2) spans.push_back(make_monosim("+>", std::to_string(cell.span)));
    if (rows >= 2) spans.push_back(make_monosim("+_", std::to_string(rows)));
    if (spans.empty()) return;
    if (!cell.blocks.empty()) {
        if (auto* paragraph = cell.blocks.front().node.get_if<para::Paragraph>()) {
            spans.push_back(text_node(" "));
            std::move(paragraph->content.begin(), paragraph->content.end(), std::back_inserter(spans));
            paragraph->content = std::move(spans);
            return;
        }
    }
    cell.blocks.insert(cell.blocks.begin(), plain_paragraph(std::move(spans)));
}

ParaNode table_block(std::vector<Row> rows) {
    const std::vector<std::vector<std::uint64_t>> columns = cell_start_columns(rows);
    std::vector<ParaNode> row_blocks;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<ParaNode> cells;
        for (std::size_t c = 0; c < rows[r].cells.size(); ++c) {
            Cell& cell = rows[r].cells[c];
            if (cell.merge == Merge::Continue) continue;
            add_span_monosims(cell, cell.merge == Merge::Restart ? rows_spanned(rows, columns, r, columns[r][c]) : 1);
            cells.push_back(docx_para_sim("+:", std::move(cell.blocks)));
        }
        row_blocks.push_back(docx_para_sim(rows[r].header ? "+=" : "+-", std::move(cells)));
    }
    return docx_para_sim("+", std::move(row_blocks));
}

}  // namespace

bool docx_flag_on(const XmlOpen& open) {
    return ooxml::on_off_value(docx_attr(open, "w:val"));
}

Result<std::pair<ParaNode, std::size_t>> read_docx_table(DocxContext& context, Tokens tokens, std::size_t start) {
    std::vector<Row> rows;
    for (std::size_t i = start; i < tokens.size();) {
        if (is_close_named(tokens[i], "w:tbl")) return std::pair{table_block(std::move(rows)), i + 1};
        const XmlOpen* open = as_open(tokens[i]);
        ++i;
        if (open == nullptr || open->self_closing) continue;
        Result<std::size_t> past = i;
        if (open->name == "w:tr") {
            Row row;
            past = read_row(context, tokens, i, row);
            if (past) rows.push_back(std::move(row));
        } else if (open->name == "w:tblPr" || open->name == "w:sdtPr" || open->name == "w:tblGrid") {
            past = skip_docx_element(tokens, i, open->name);
        }
        if (!past) return std::unexpected(std::move(past.error()));
        i = *past;
    }
    return std::unexpected(docx_unterminated("w:tbl"));
}

}  // namespace tolvo::vemra::docx
