// Tables: a caption, rows of cells, the spans of a cell as monosims at the
// head of its first paragraph. Whatever else a table holds is passed over.
// As HTML lays a table out, a row wider than the header widens the table,
// and a row span stops at the last row of its row group (thead, tbody, tfoot).
#include <algorithm>
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/html/convert.h"
#include "libs/vemra/import/nesting.h"

namespace tolvo::vemra::html {
namespace {

// Columns past which a table is not widened: the grid check then answers
// for the rows as written.
constexpr std::uint64_t kMaxWidenedColumns = 1000;

// A cell's content and its spans, 1 where the attribute gives no number of 2 or more.
struct OpenCell {
    std::vector<ParaNode> blocks;
    std::uint64_t columns = 1;
    std::uint64_t rows = 1;
};

struct OpenRow {
    std::vector<OpenCell> cells;
    bool header = true;
    std::size_t group = 0;  // the row group it stands in

    bool is_header() const { return header && !cells.empty(); }
};

std::uint64_t span_of(const XmlOpen& open, std::string_view attr) {
    auto value = xml_attr(open.attrs, attr);
    auto number = value ? html_decimal(trim_white_space(*value)) : std::nullopt;
    return number && *number >= 2 ? *number : 1;
}

// A span of 2 or more as the span monosim `sim`.
void push_span(std::uint64_t span, std::string_view sim, std::vector<EndoNode>& spans) {
    if (span >= 2) spans.push_back(EndoNode{endo::Monosim{std::string(sim), std::to_string(span), {}, std::nullopt}});
}

ParaNode cell_block(OpenCell cell) {
    std::vector<EndoNode> spans;
    push_span(cell.columns, "+>", spans);
    push_span(cell.rows, "+_", spans);
    std::vector<ParaNode>& blocks = cell.blocks;
    if (!spans.empty()) {
        auto* first = blocks.empty() ? nullptr : blocks.front().node.get_if<para::Paragraph>();
        if (first) {
            spans.push_back(EndoNode{endo::Text{" "}});
            append_endo_nodes(spans, std::move(first->content));
            first->content = std::move(spans);
        } else {
            blocks.insert(blocks.begin(), ParaNode{para::Paragraph{std::move(spans)}});
        }
    }
    return make_rst_para_sim("+:", {}, std::move(blocks), std::nullopt);
}

ParaNode row_block(OpenRow row) {
    const bool header = row.is_header();
    std::vector<ParaNode> cells;
    cells.reserve(row.cells.size());
    for (OpenCell& cell : row.cells) cells.push_back(cell_block(std::move(cell)));
    return make_rst_para_sim(header ? "+=" : "+-", {}, std::move(cells), std::nullopt);
}

// Lays the rows out as HTML does, each cell in the first column that no row
// span from above covers: a row span is cut at the last row of its group, and
// the header row takes empty cells up to the widest row. The header of a
// table wider than kMaxWidenedColumns is not widened.
void lay_out_rows(std::vector<OpenRow>& rows) {
    // For each column, the first row that no span from above covers it in.
    std::vector<std::uint64_t> free_from;
    std::uint64_t width = 0;
    std::size_t group_end = 0;
    for (std::size_t n = 0; n < rows.size(); ++n) {
        if (group_end <= n) {
            group_end = n + 1;
            while (group_end < rows.size() && rows[group_end].group == rows[n].group) ++group_end;
        }
        std::uint64_t k = 0;
        for (OpenCell& cell : rows[n].cells) {
            cell.rows = std::min<std::uint64_t>(cell.rows, group_end - n);
            while (k < free_from.size() && free_from[k] > n) ++k;
            if (k >= kMaxWidenedColumns || cell.columns > kMaxWidenedColumns - k) return;
            const std::uint64_t end = k + cell.columns;
            if (free_from.size() < end) free_from.resize(end, 0);
            std::fill(free_from.begin() + static_cast<std::ptrdiff_t>(k),
                      free_from.begin() + static_cast<std::ptrdiff_t>(end), n + cell.rows);
            k = end;
            width = std::max(width, end);
        }
    }
    auto header = std::find_if(rows.begin(), rows.end(), [](const OpenRow& row) { return row.is_header(); });
    if (header == rows.end()) return;
    std::uint64_t named = 0;
    for (const OpenCell& cell : header->cells) named += cell.columns;
    for (; named < width; ++named) header->cells.emplace_back();
}

bool opens_block(const XmlToken& token) {
    static constexpr std::string_view kBlockNames[] = {"p",  "ul", "ol", "h1",  "h2",    "h3",        "h4",
                                                       "h5", "h6", "div", "pre", "table", "blockquote"};
    const auto* open = std::get_if<XmlOpen>(&token);
    if (!open) return false;
    for (std::string_view name : kBlockNames) {
        if (open->name == name) return true;
    }
    return false;
}

Result<BlocksAt> cell_content(Tokens tokens, std::size_t start, const std::string& name) {
    std::size_t first = start;
    while (first < tokens.size() && is_blank_text(tokens[first])) ++first;
    if (first < tokens.size() && opens_block(tokens[first])) return html_blocks(tokens, start, name);
    auto content = html_inline(tokens, start, name, false);
    if (!content) return std::unexpected(std::move(content.error()));
    trim_endo_nodes(content->nodes);
    std::vector<ParaNode> blocks;
    if (!content->nodes.empty()) blocks.push_back(ParaNode{para::Paragraph{std::move(content->nodes)}});
    return BlocksAt{std::move(blocks), content->next};
}

}  // namespace

Result<BlockAt> html_table(Tokens tokens, std::size_t start, std::optional<std::string> id) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Html));
    std::vector<EndoNode> caption;
    std::vector<OpenRow> rows;
    std::optional<OpenRow> row;
    std::size_t group = 0;
    // A row left open when the next row or the table's end comes is closed
    // there: "</tr>" may be omitted, and its cells are kept.
    auto close_row = [&] {
        if (row) rows.push_back(std::move(*row));
        row.reset();
    };
    std::size_t i = start;
    while (i < tokens.size() && !is_close_named(tokens[i], "table")) {
        const auto* open = std::get_if<XmlOpen>(&tokens[i]);
        if (open && open->name == "caption") {
            auto content = html_inline(tokens, i + 1, "caption", false);
            if (!content) return std::unexpected(std::move(content.error()));
            caption = std::move(content->nodes);
            i = content->next;
        } else if (open && (open->name == "thead" || open->name == "tbody" || open->name == "tfoot")) {
            close_row();
            ++group;
            ++i;
        } else if (open && open->name == "tr") {
            close_row();
            row.emplace();
            row->group = group;
            ++i;
        } else if (open && (open->name == "td" || open->name == "th")) {
            auto content = cell_content(tokens, i + 1, open->name);
            if (!content) return std::unexpected(std::move(content.error()));
            OpenCell cell{std::move(content->nodes), span_of(*open, "colspan"), span_of(*open, "rowspan")};
            if (row) {
                if (open->name == "td") row->header = false;
                row->cells.push_back(std::move(cell));
            } else {
                OpenRow lone{{}, false, group};
                lone.cells.push_back(std::move(cell));
                rows.push_back(std::move(lone));
            }
            i = content->next;
        } else {
            if (is_close_named(tokens[i], "tr")) close_row();
            // Rows after a group's end stand in a group of their own.
            if (is_close_named(tokens[i], "thead") || is_close_named(tokens[i], "tbody") ||
                is_close_named(tokens[i], "tfoot")) {
                close_row();
                ++group;
            }
            ++i;
        }
    }
    close_row();
    if (i < tokens.size()) ++i;
    lay_out_rows(rows);
    std::vector<ParaNode> row_blocks;
    row_blocks.reserve(rows.size());
    for (OpenRow& open_row : rows) row_blocks.push_back(row_block(std::move(open_row)));
    ParaNode table = make_rst_para_sim("+", std::move(caption), std::move(row_blocks), std::move(id));
    auto& sim = table.node.get<para::SimBlock>();
    if (sim.onym() && sim.onym()->empty()) sim.edit_onym().reset();
    return BlockAt{std::move(table), i};
}

}  // namespace tolvo::vemra::html
