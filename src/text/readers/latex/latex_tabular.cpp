// The tabular environments: rows ended by "\\", cells parted by "&", each
// cell read as a fragment whose citations, references and notes the
// document keeps.
#include <algorithm>

#include "core/text/white_space.h"
#include "text/readers/latex/latex_reader.h"

namespace tolvo {

namespace {

// A cell is [begin, end) of the source.
using CellSpan = std::pair<std::size_t, std::size_t>;

struct TabularBody {
    std::vector<std::vector<CellSpan>> rows;
    std::size_t end = 0;  // past the environment's "\end{...}"
};

bool starts_rule(std::string_view text) {
    text = trim_leading_white_space(text);
    return text.starts_with("\\hline") || text.starts_with("\\midrule");
}

// A line's "[2pt]" after the "\\" that ends a row, and its "*".
std::size_t past_row_end(std::string_view src, std::size_t at, std::size_t limit) {
    if (at < limit && src[at] == '*') ++at;
    std::size_t look = at;
    while (look < limit && (src[look] == ' ' || src[look] == '\t' || src[look] == '\n')) ++look;
    if (look < limit && src[look] == '[') {
        const std::size_t close = src.find(']', look);
        if (close != std::string_view::npos && close < limit) return close + 1;
    }
    return at;
}

// The rows and cells of the body that starts at `from`, up to the "\end{name}"
// that closes it: "&" and "\\" inside braces or inside a nested environment
// belong to that, and a comment hides them.
TabularBody tabular_body(std::string_view src, std::size_t from, std::size_t limit, std::string_view name) {
    TabularBody body;
    std::vector<CellSpan> row;
    std::size_t cell = from;
    int braces = 0;
    int environments = 0;
    auto end_row = [&](std::size_t at) {
        row.emplace_back(cell, at);
        body.rows.push_back(std::move(row));
        row.clear();
    };
    std::size_t at = from;
    for (; at < limit; ++at) {
        const char c = src[at];
        if (c == '%') {
            const std::size_t line = src.find('\n', at);
            at = line == std::string_view::npos || line >= limit ? limit - 1 : line;
        } else if (c == '{') {
            ++braces;
        } else if (c == '}') {
            braces = std::max(0, braces - 1);
        } else if (c == '\\' && at + 1 < limit) {
            const std::string_view rest = src.substr(at, limit - at);
            if (rest.starts_with("\\begin{")) {
                ++environments;
            } else if (rest.starts_with("\\end{")) {
                if (environments == 0 && braces == 0 && rest.substr(5).starts_with(name) &&
                    rest.substr(5 + name.size()).starts_with("}")) {
                    end_row(at);
                    body.end = at + 6 + name.size();
                    break;
                }
                environments = std::max(0, environments - 1);
            } else if (src[at + 1] == '\\' && braces == 0 && environments == 0) {
                end_row(at);
                at = past_row_end(src, at + 2, limit);
                cell = at;
                --at;
                continue;
            }
            ++at;
        } else if (c == '&' && braces == 0 && environments == 0) {
            row.emplace_back(cell, at);
            cell = at + 1;
        }
    }
    if (at >= limit) {
        end_row(limit);
        body.end = limit;
    }
    return body;
}

}  // namespace

void LatexReader::tabular(std::string_view name) {
    // A width before the columns' layout, and the vertical position.
    if (name != "tabular") read_brace_argument();
    read_optional_argument();
    read_brace_argument();
    const TabularBody body = tabular_body(src_, pos_, end_, name);
    pos_ = body.end;
    if (!fragment_) flush_paragraph();
    // The rows that hold text, each with whether a rule (\hline, \midrule) opens the row after it.
    std::vector<std::pair<std::vector<DraftCell>, bool>> rows;
    for (std::size_t k = 0; k < body.rows.size(); ++k) {
        std::vector<DraftCell> cells;
        bool any = false;
        for (const auto& [begin, end] : body.rows[k]) {
            std::string text = depth_ >= kMaxLatexDepth ? as_it_stands(slice(begin, end)) : read_fragment(begin, end, &pending_);
            any = any || !text.empty();
            cells.push_back(DraftCell::plain(text));
        }
        const CellSpan next = k + 1 < body.rows.size() ? body.rows[k + 1].front() : CellSpan{body.end, body.end};
        const bool ruled = starts_rule(slice(next.first, next.second));
        // A row of rules alone, as the last "\\" leaves before "\hline", holds nothing.
        if (any) rows.emplace_back(std::move(cells), ruled);
    }
    if (fragment_) {
        for (auto& [cells, ruled] : rows)
            for (DraftCell& c : cells) {
                if (c.text.empty()) continue;
                buffer_.blank();
                buffer_.append_normalized(std::move(c.text));
            }
        buffer_.blank();
        return;
    }
    draft::Table table;
    // The first row is the header when a rule parts it from the rows after it.
    std::size_t first = 0;
    if (rows.size() > 1 && rows[0].second && draft::take_header(table, rows[0].first)) first = 1;
    for (std::size_t k = first; k < rows.size(); ++k) table.rows.push_back(std::move(rows[k].first));
    if (!table.rows.empty()) emit(std::move(table));
    emit_pending();
}

}  // namespace tolvo
