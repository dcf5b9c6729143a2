// The text of a table cell around the tables nested in it.
#include <algorithm>

#include "text/model/records.h"

namespace tolvo {

void nest_table(DraftCell& cell, draft::Table table) {
    table.at = static_cast<std::uint32_t>(cell.text.size());
    cell.tables.push_back(std::move(table));
}

std::vector<std::string> cell_text_pieces(const DraftCell& cell) {
    const std::string_view text = cell.text;
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (const draft::Table& table : cell.tables) {
        const std::size_t at = std::clamp<std::size_t>(table.at, from, text.size());
        pieces.push_back(normalize_space(text.substr(from, at - from)));
        from = at;
    }
    pieces.push_back(normalize_space(text.substr(from)));
    return pieces;
}

void fold_cell_text(DraftCell& cell) {
    std::vector<std::string> pieces = cell_text_pieces(cell);
    std::string folded = std::move(pieces.front());
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        cell.tables[i - 1].at = static_cast<std::uint32_t>(folded.size());
        if (!folded.empty() && !pieces[i].empty()) folded += ' ';
        folded += pieces[i];
    }
    cell.text = std::move(folded);
}

}  // namespace tolvo
