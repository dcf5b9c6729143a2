// Tables: a caption, rows of cells, the spans of a cell as monosims at the
// head of its first paragraph. Whatever else a table holds is passed over.
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/html/convert.h"
#include "libs/vemra/import/nesting.h"

namespace tolvo::vemra::html {
namespace {

struct OpenRow {
    std::vector<ParaNode> cells;
    bool header = true;
};

ParaNode row_block(std::vector<ParaNode> cells, bool header) {
    const bool header_row = header && !cells.empty();
    return make_rst_para_sim(header_row ? "+=" : "+-", {}, std::move(cells), std::nullopt);
}

// A cell attribute of 2 or more as the span monosim `sim`.
void push_span(const XmlOpen& open, std::string_view attr, std::string_view sim, std::vector<EndoNode>& spans) {
    auto value = xml_attr(open.attrs, attr);
    if (!value) return;
    const std::string_view trimmed = trim_white_space(*value);
    auto number = html_decimal(trimmed);
    if (number && *number >= 2) {
        spans.push_back(EndoNode{endo::Monosim{std::string(sim), std::string(trimmed), {}, std::nullopt}});
    }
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

Result<BlockAt> html_cell(Tokens tokens, std::size_t start, const XmlOpen& open) {
    std::vector<EndoNode> spans;
    push_span(open, "colspan", "+>", spans);
    push_span(open, "rowspan", "+_", spans);
    auto content = cell_content(tokens, start, open.name);
    if (!content) return std::unexpected(std::move(content.error()));
    std::vector<ParaNode>& blocks = content->nodes;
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
    return BlockAt{make_rst_para_sim("+:", {}, std::move(blocks), std::nullopt), content->next};
}

}  // namespace

Result<BlockAt> html_table(Tokens tokens, std::size_t start, std::optional<std::string> id) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Html));
    std::vector<EndoNode> caption;
    std::vector<ParaNode> rows;
    std::optional<OpenRow> row;
    // A row left open when the next row or the table's end comes is closed
    // there: "</tr>" may be omitted, and its cells are kept.
    auto close_row = [&] {
        if (row) rows.push_back(row_block(std::move(row->cells), row->header));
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
        } else if (open && open->name == "tr") {
            close_row();
            row.emplace();
            ++i;
        } else if (open && (open->name == "td" || open->name == "th")) {
            auto cell = html_cell(tokens, i + 1, *open);
            if (!cell) return std::unexpected(std::move(cell.error()));
            if (row) {
                if (open->name == "td") row->header = false;
                row->cells.push_back(std::move(cell->node));
            } else {
                std::vector<ParaNode> cells;
                cells.push_back(std::move(cell->node));
                rows.push_back(row_block(std::move(cells), false));
            }
            i = cell->next;
        } else {
            if (is_close_named(tokens[i], "tr")) close_row();
            ++i;
        }
    }
    close_row();
    if (i < tokens.size()) ++i;
    ParaNode table = make_rst_para_sim("+", std::move(caption), std::move(rows), std::move(id));
    auto& sim = table.node.get<para::SimBlock>();
    if (sim.onym() && sim.onym()->empty()) sim.edit_onym().reset();
    return BlockAt{std::move(table), i};
}

}  // namespace tolvo::vemra::html
