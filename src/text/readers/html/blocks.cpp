#include "text/readers/html/blocks.h"

#include <algorithm>

namespace tolvo::html_text {

namespace {

struct Cell {
    bool head = false;
    std::string text;
};

struct Row {
    bool head_row = false;
    std::vector<Cell> cells;
};

bool is_cell(std::string_view name) { return name == "th" || name == "td"; }

std::vector<Cell> cells_of(const HtmlTree& tree, std::uint32_t tr) {
    std::vector<Cell> cells;
    for (std::uint32_t child : tree.children(tr)) {
        const std::string_view name = tree.name(child);
        if (is_cell(name)) cells.push_back(Cell{name == "th", normalize_space(tree.inline_text(child))});
    }
    return cells;
}

// Each row of the table, in order, with whether it stands under `thead`.
template <class Visit>
void for_each_row(const HtmlTree& tree, std::uint32_t table, Visit visit) {
    for (std::uint32_t child : tree.children(table)) {
        const std::string_view name = tree.name(child);
        if (name == "tr") {
            visit(child, false);
        } else if (name == "thead" || name == "tbody" || name == "tfoot") {
            for (std::uint32_t tr : tree.children(child))
                if (tree.name(tr) == "tr") visit(tr, name == "thead");
        }
    }
}

}  // namespace

bool is_layout_table(const HtmlTree& tree, std::uint32_t table) {
    for (std::uint32_t child : tree.children(table)) {
        const std::string_view name = tree.name(child);
        if (name == "caption" || name == "thead") return false;
    }
    bool layout = false;
    bool headed = false;
    for_each_row(tree, table, [&](std::uint32_t tr, bool) {
        for (std::uint32_t cell : tree.children(tr)) {
            const std::string_view name = tree.name(cell);
            if (name == "th") headed = true;
            if (!layout && is_cell(name) && tree.holds_prose_blocks(cell)) layout = true;
        }
    });
    return layout && !headed;
}

draft::Table read_html_table(const HtmlTree& tree, std::uint32_t table) {
    draft::Table out;
    std::vector<Row> rows;
    for_each_row(tree, table, [&](std::uint32_t tr, bool head_row) {
        std::vector<Cell> cells = cells_of(tree, tr);
        if (!cells.empty()) rows.push_back(Row{head_row, std::move(cells)});
    });
    for (std::uint32_t child : tree.children(table))
        if (tree.name(child) == "caption") out.caption = normalize_space(tree.inline_text(child));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<Cell>& cells = rows[r].cells;
        const bool all_head = std::all_of(cells.begin(), cells.end(), [](const Cell& c) { return c.head; });
        const bool nothing_yet = !out.header && out.rows.empty();
        auto texts = [&] {
            std::vector<std::string> header;
            for (Cell& c : cells) header.push_back(std::move(c.text));
            return header;
        };
        if (all_head && cells.size() == 1 && r == 0) {
            if (!out.caption) out.caption = std::move(cells[0].text);
            else out.rows.push_back({DraftCell::plain(cells[0].text)});
        } else if (all_head && cells.size() >= 2 && nothing_yet) {
            out.header = texts();
        } else if (rows[r].head_row && nothing_yet) {
            out.header = texts();
        } else if (cells.size() >= 2 && cells[0].head &&
                   std::none_of(cells.begin() + 1, cells.end(), [](const Cell& c) { return c.head; })) {
            std::vector<DraftCell> row;
            if (cells[0].text.empty()) row.push_back(DraftCell::plain(cells[1].text));
            else if (cells[1].text.empty()) row.push_back(DraftCell::plain(cells[0].text));
            else row.push_back(DraftCell{std::move(cells[1].text), std::move(cells[0].text)});
            for (std::size_t c = 2; c < cells.size(); ++c) row.push_back(DraftCell::plain(cells[c].text));
            out.rows.push_back(std::move(row));
        } else {
            std::vector<DraftCell> row;
            for (Cell& c : cells) row.push_back(DraftCell::plain(c.text));
            out.rows.push_back(std::move(row));
        }
    }
    return out;
}

std::vector<DefinitionEntry> group_definition_list(const HtmlTree& tree, std::uint32_t dl) {
    std::vector<DefinitionEntry> entries;
    std::vector<std::string> terms;
    auto start_entry = [&] {
        DefinitionEntry entry;
        for (std::size_t i = 0; i < terms.size(); ++i) entry.term += (i ? ", " : "") + terms[i];
        entries.push_back(std::move(entry));
        terms.clear();
    };
    auto take = [&](std::uint32_t element) {
        const std::string_view name = tree.name(element);
        if (name == "dt") {
            terms.push_back(normalize_space(tree.inline_text(element)));
        } else if (name == "dd") {
            if (!terms.empty()) start_entry();
            // A definition before any term has nothing to define.
            if (!entries.empty()) entries.back().definitions.push_back(element);
        }
    };
    for (std::uint32_t child : tree.children(dl)) {
        if (tree.name(child) == "div") {
            for (std::uint32_t inner : tree.children(child)) take(inner);
        } else {
            take(child);
        }
    }
    if (!terms.empty()) start_entry();
    return entries;
}

QuoteParts split_quote_attribution(const HtmlTree& tree, std::uint32_t blockquote) {
    const html::HtmlDocument& doc = tree.doc();
    const std::span<const html::HtmlContentItem> items = doc.items(doc.nodes[blockquote]);
    QuoteParts out;
    for (std::uint64_t i = items.size(); i-- > 0;) {
        if (!items[i].is_element()) continue;
        const std::uint32_t child = tree.children(blockquote)[items[i].begin];
        const std::string_view name = tree.name(child);
        if (name != "footer" && name != "cite") continue;
        out.attribution_item = i;
        out.attribution = normalize_space(tree.inline_text(child));
        break;
    }
    return out;
}

std::optional<std::string> code_language(const HtmlTree& tree, std::uint32_t pre) {
    static constexpr std::string_view kPrefix = "language-";
    auto language_of = [&](std::uint32_t element) -> std::optional<std::string> {
        for (std::string_view token : white_space_tokens(tree.attribute(element, "class").value_or("")))
            if (token.size() > kPrefix.size() && token.starts_with(kPrefix)) return std::string(token.substr(kPrefix.size()));
        return std::nullopt;
    };
    if (std::optional<std::string> lang = language_of(pre)) return lang;
    for (std::uint32_t child : tree.children(pre))
        if (std::optional<std::string> lang = language_of(child)) return lang;
    return std::nullopt;
}

}  // namespace tolvo::html_text
