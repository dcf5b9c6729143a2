// The shorthand form of a table: one row per line of a paragraph, cells
// split at "|", and a first dash line that makes the rows above it header rows.
#include <algorithm>
#include <limits>

#include "core/text/white_space.h"
#include "libs/vemra/kanonizo/failure.h"
#include "libs/vemra/kanonizo/tables.h"

namespace tolvo::vemra {
namespace {

using Nodes = std::vector<EndoNode>;

const endo::Text* as_text(const EndoNode& node) { return node.node.get_if<endo::Text>(); }

// The nodes cut into pieces at each `mark` inside their texts; other nodes
// stay whole in the piece where they stand. Empty text pieces add nothing.
// None when there would be more than `most` pieces.
std::optional<std::vector<Nodes>> split_at(Nodes nodes, char mark, std::size_t most) {
    std::vector<Nodes> pieces(1);
    for (EndoNode& node : nodes) {
        const endo::Text* text = as_text(node);
        if (!text) {
            pieces.back().push_back(std::move(node));
            continue;
        }
        std::string_view rest = text->text;
        while (true) {
            std::size_t at = rest.find(mark);
            std::string_view piece = rest.substr(0, at);
            if (!piece.empty()) pieces.back().push_back(EndoNode{endo::Text{std::string(piece)}});
            if (at == std::string_view::npos) break;
            if (pieces.size() == most) return std::nullopt;
            pieces.emplace_back();
            rest.remove_prefix(at + 1);
        }
    }
    return pieces;
}

bool all_texts(const Nodes& line) {
    return std::all_of(line.begin(), line.end(), [](const EndoNode& n) { return as_text(n) != nullptr; });
}

bool is_blank_node_line(const Nodes& line) {
    return all_texts(line) && std::all_of(line.begin(), line.end(),
                                          [](const EndoNode& n) { return trim_white_space(as_text(n)->text).empty(); });
}

bool is_separator(const Nodes& line) {
    if (!all_texts(line)) return false;
    bool dash = false;
    for (const EndoNode& node : line) {
        for (char c : as_text(node)->text) {
            if (std::string_view("-|:+ \t").find(c) == std::string_view::npos) return false;
            dash = dash || c == '-';
        }
    }
    return dash;
}

bool is_break(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string collapse_breaks(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_break(text[i])) {
            out += text[i];
        } else if (i == 0 || !is_break(text[i - 1])) {
            out += ' ';
        }
    }
    return out;
}

// None when the line holds more cells than a table may have columns.
std::optional<ParaNode> line_row(Nodes line, const TableSims& sims) {
    const endo::Text* first = as_text(line.front());
    const endo::Text* last = as_text(line.back());
    bool opens_with_bar = first && trim_leading_white_space(first->text).starts_with('|');
    bool closes_with_bar = last && trim_trailing_white_space(last->text).ends_with('|');
    // The two outer bars may each add an empty cell that is dropped below.
    std::optional<std::vector<Nodes>> split = split_at(std::move(line), '|', kMaxTableColumns + 2);
    if (!split) return std::nullopt;
    std::vector<Nodes>& cells = *split;
    for (Nodes& cell : cells) normalise_cell_whitespace(cell);
    if (opens_with_bar && cells.front().empty()) cells.erase(cells.begin());
    if (closes_with_bar && cells.size() >= 2 && cells.back().empty()) cells.pop_back();
    if (cells.size() > kMaxTableColumns) return std::nullopt;
    std::vector<ParaNode> blocks;
    blocks.reserve(cells.size());
    for (Nodes& cell : cells) blocks.push_back(make_table_cell(sims, std::move(cell)));
    return make_table_row(sims, std::move(blocks));
}

}  // namespace

std::expected<void, VemraError> expand_shorthand(std::string_view t, para::Paragraph paragraph, const TableSims& sims,
                                                 std::vector<ParaNode>& rows, std::uint64_t& cells_left) {
    std::size_t first = rows.size();
    bool separated = false;
    auto lines = split_at(std::move(paragraph.content), '\n', std::numeric_limits<std::size_t>::max());
    for (Nodes& line : *lines) {
        if (line.empty() || is_blank_node_line(line)) continue;
        if (!separated && is_separator(line)) {
            separated = true;
            for (std::size_t i = first; i < rows.size(); ++i) make_header_row(rows[i], sims);
            continue;
        }
        std::optional<ParaNode> row = line_row(std::move(line), sims);
        if (!row) {
            // Failing here keeps one long line from allocating a cell per bar.
            return std::unexpected(kanonizo_error(
                "table `" + std::string(t) + "`, row " + std::to_string(rows.size() + 1) + ": more than " +
                std::to_string(kMaxTableColumns) + " cells, the most columns a table may have"));
        }
        // Counted row by row, so that no more than one row is made past the allowance.
        const std::uint64_t cells = row_cells(*row)->size();
        if (cells > cells_left) {
            return std::unexpected(kanonizo_error("table `" + std::string(t) + "`, row " +
                                                  std::to_string(rows.size() + 1) + ": its shorthand makes more than " +
                                                  std::to_string(kMaxShorthandCells) +
                                                  " cells, the most one table may have"));
        }
        cells_left -= cells;
        rows.push_back(std::move(*row));
    }
    return {};
}

void normalise_cell_whitespace(std::vector<EndoNode>& nodes) {
    Nodes merged;
    for (EndoNode& node : nodes) {
        if (auto* span = node.node.get_if<endo::SimSpan>()) normalise_cell_whitespace(span->grammata);
        if (auto* diaphane = node.node.get_if<endo::Diaphane>()) normalise_cell_whitespace(diaphane->content);
        const endo::Text* text = as_text(node);
        const endo::Text* previous = merged.empty() ? nullptr : as_text(merged.back());
        if (text && previous) {
            merged.back().node.get<endo::Text>().text += text->text;
        } else {
            merged.push_back(std::move(node));
        }
    }
    for (EndoNode& node : merged) {
        if (auto* text = node.node.get_if<endo::Text>()) text->text = collapse_breaks(text->text);
    }
    if (!merged.empty()) {
        if (auto* text = merged.front().node.get_if<endo::Text>(); text && text->text.starts_with(' ')) {
            text->text.erase(0, 1);
        }
        if (auto* text = merged.back().node.get_if<endo::Text>(); text && text->text.ends_with(' ')) {
            text->text.pop_back();
        }
    }
    std::erase_if(merged, [](const EndoNode& n) {
        const endo::Text* text = as_text(n);
        return text && text->text.empty();
    });
    nodes = std::move(merged);
}

}  // namespace tolvo::vemra
