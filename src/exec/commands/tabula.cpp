#include "exec/commands/tabula.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/value/number.h"
#include "core/value/kinds.h"
#include "core/value/text.h"
#include "core/text/white_space.h"

namespace tolvo {

namespace {

constexpr std::string_view kNestedTable =
    "a nested table is not read with its outer one: address it on its own ('//*<tabula>')";

struct TableCell {
    std::optional<std::string> lemma;  // the column the cell belongs to
    Value value;
    std::uint64_t colspan = 1;
    std::uint64_t rowspan = 1;
    bool header = false;
};

// `group` numbers the row group (thead, tbody, tfoot) a row stands in: a row span ends with its
// group, as HTML's table model has it.
struct TabulaTableRow {
    std::vector<TableCell> cells;
    bool header = false;
    std::size_t group = 0;
};

struct RowEntry {
    NodeId node = 0;
    bool header = false;
    std::size_t group = 0;
};

bool is_row_group(std::string_view local) { return local == "thead" || local == "tbody" || local == "tfoot"; }

// The name after any namespace prefix, in ASCII lower case: TR, h:td and tei:row read as tr, td
// and row.
std::string local_name_lower(const Adapter& adapter, NodeId node) {
    const std::optional<std::string> name = adapter.name(node);
    if (!name) return {};
    const std::size_t colon = name->rfind(':');
    std::string out = colon == std::string::npos ? *name : name->substr(colon + 1);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<std::string> property_text(const Adapter& adapter, NodeId node, std::string_view name) {
    const std::optional<Value> value = adapter.property(node, name);
    if (!value) return std::nullopt;
    return value_display(*value);
}

bool tabula_labelled(const Adapter& adapter, NodeId node) { return property_text(adapter, node, "role") == "label"; }

bool is_table_row(const Adapter& adapter, NodeId node) {
    if (adapter.has_trait(node, "row")) return true;
    const std::string local = local_name_lower(adapter, node);
    return local == "row" || local == "tr";
}

bool is_cell(const Adapter& adapter, NodeId node) {
    if (adapter.has_trait(node, "cell")) return true;
    const std::string local = local_name_lower(adapter, node);
    return local == "cell" || local == "td" || local == "th";
}

// A decimal count of at least 1: one optional '+', digits only, no overflow; anything else is 1.
std::uint64_t span_count(std::string_view text) {
    text = trim_white_space(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 1;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 1;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (n > (UINT64_MAX - digit) / 10) return 1;
        n = n * 10 + digit;
    }
    return n == 0 ? 1 : n;
}

// The first property, else the second; the second is not consulted when the first is present,
// even when its text is no count.
std::uint64_t read_span(const Adapter& adapter, NodeId node, std::string_view first, std::string_view second) {
    std::optional<std::string> text = property_text(adapter, node, first);
    if (!text) text = property_text(adapter, node, second);
    return text ? span_count(*text) : 1;
}

TableCell read_cell(const Adapter& adapter, NodeId node) {
    TableCell cell;
    if (std::optional<std::string> lemma = property_text(adapter, node, "lemma"); lemma && !lemma->empty())
        cell.lemma = std::move(*lemma);
    cell.header = tabula_labelled(adapter, node) || local_name_lower(adapter, node) == "th";
    std::string text;
    if (std::optional<std::string> body = property_text(adapter, node, "body")) text = std::move(*body);
    else if (std::optional<Value> value = adapter.default_value(node)) text = value_display(*value);
    if (cell.lemma) {
        const std::string prefix = *cell.lemma + ": ";
        if (text.starts_with(prefix)) text.erase(0, prefix.size());
    }
    cell.value = cell_value_from_text(text);
    cell.colspan = std::min(read_span(adapter, node, "colspan", "cols"), kMaxColspan);
    cell.rowspan = std::min(read_span(adapter, node, "rowspan", "rows"), kMaxRowspan);
    return cell;
}

// A depth-first search below a node in document order, kept on an explicit stack so that deep
// documents cannot exhaust the native stack; each level says whether it lies in a header section,
// and in which row group.
class BelowSearch {
public:
    struct Found {
        NodeId node;
        bool in_header_section;
        std::size_t group;
    };

    BelowSearch(const Adapter& adapter, NodeId top) : adapter_(adapter) { descend(top, false, 0); }

    // The next node to look at, with its level's header flag and group; nothing once the search
    // is done.
    std::optional<Found> next() {
        while (!levels_.empty()) {
            Level& level = levels_.back();
            if (level.next < level.children.size())
                return Found{level.children[level.next++], level.in_header_section, level.group};
            levels_.pop_back();
        }
        return std::nullopt;
    }

    void descend(NodeId node, bool in_header_section, std::size_t group) {
        levels_.push_back({adapter_.children(node), 0, in_header_section, group});
    }

private:
    struct Level {
        std::vector<NodeId> children;
        std::size_t next = 0;
        bool in_header_section = false;
        std::size_t group = 0;
    };
    const Adapter& adapter_;
    std::vector<Level> levels_;
};

// The rows below the table in document order, at any depth inside wrappers; a row's own
// children are not searched, so a table inside a cell is never met.
std::optional<std::string> collect_table_rows(const Adapter& adapter, NodeId table, std::vector<RowEntry>& rows) {
    BelowSearch search(adapter, table);
    std::size_t groups = 0;
    while (const auto found = search.next()) {
        const auto [child, in_header_section, group] = *found;
        if (child != table && adapter.has_trait(child, "tabula")) return std::string(kNestedTable);
        if (is_table_row(adapter, child)) {
            rows.push_back({child, in_header_section || tabula_labelled(adapter, child), group});
            continue;
        }
        const std::string local = local_name_lower(adapter, child);
        search.descend(child, in_header_section || local == "thead", is_row_group(local) ? ++groups : group);
    }
    return std::nullopt;
}

// The cells of a row in document order, wrappers searched through; a row nested in the row is
// passed over with everything below it.
std::vector<TableCell> collect_row_cells(const Adapter& adapter, NodeId row) {
    std::vector<TableCell> cells;
    BelowSearch search(adapter, row);
    while (const auto found = search.next()) {
        const NodeId child = found->node;
        if (is_cell(adapter, child)) cells.push_back(read_cell(adapter, child));
        else if (!is_table_row(adapter, child)) search.descend(child, false, 0);
    }
    return cells;
}

// With lemmas each cell names its column: the names are the lemmas in order of first
// appearance, and spans and header marks play no part.
TableBody keyed_reading(const std::vector<TabulaTableRow>& rows) {
    std::vector<std::string> names;
    std::map<std::string, std::size_t, std::less<>> column_of;
    for (const TabulaTableRow& row : rows)
        for (const TableCell& cell : row.cells)
            if (cell.lemma && column_of.try_emplace(*cell.lemma, names.size()).second) names.push_back(*cell.lemma);
    std::vector<ValueList> values;
    values.reserve(rows.size());
    for (const TabulaTableRow& row : rows) {
        ValueList out(names.size());
        for (const TableCell& cell : row.cells)
            if (cell.lemma) out[column_of.find(*cell.lemma)->second] = cell.value;
        values.push_back(std::move(out));
    }
    return type_table_columns(std::move(names), std::move(values));
}

bool is_header_row(const TabulaTableRow& row) {
    if (row.header) return true;
    return !row.cells.empty() &&
           std::all_of(row.cells.begin(), row.cells.end(), [](const TableCell& c) { return c.header; });
}

// Cells are placed as HTML tables place them: each in the first slot of its row that no span
// from above covers, its value filling every slot of its colspan by rowspan block (rows past
// the last of its row group are not covered). Where a block runs over a slot a span from above
// already covers, the cell placed later holds it.
std::vector<ValueList> grid_values(const std::vector<TabulaTableRow>& rows) {
    std::vector<std::vector<std::optional<Value>>> grid(rows.size());
    std::size_t group_end = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (group_end <= r) {
            group_end = r + 1;
            while (group_end < rows.size() && rows[group_end].group == rows[r].group) ++group_end;
        }
        std::size_t x = 0;
        for (const TableCell& cell : rows[r].cells) {
            while (x < grid[r].size() && grid[r][x]) ++x;
            const std::size_t width = static_cast<std::size_t>(cell.colspan);
            const std::size_t last = std::min(group_end, r + static_cast<std::size_t>(cell.rowspan));
            for (std::size_t covered = r; covered < last; ++covered) {
                std::vector<std::optional<Value>>& slots = grid[covered];
                if (slots.size() < x + width) slots.resize(x + width);
                for (std::size_t dx = 0; dx < width; ++dx) slots[x + dx] = cell.value;
            }
            x += width;
        }
    }
    std::size_t widest = 0;
    for (const auto& slots : grid) widest = std::max(widest, slots.size());
    std::vector<ValueList> out;
    out.reserve(grid.size());
    for (auto& slots : grid) {
        ValueList row(widest);
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (slots[i]) row[i] = std::move(*slots[i]);
        out.push_back(std::move(row));
    }
    return out;
}

// Header rows form a leading run; the last of them names the columns, and those above it are
// dropped.
TableBody grid_reading(const std::vector<TabulaTableRow>& rows) {
    std::vector<ValueList> values = grid_values(rows);
    std::size_t header_rows = 0;
    for (std::size_t r = 0; r < rows.size() && header_rows == r; ++r)
        if (is_header_row(rows[r])) ++header_rows;
    if (header_rows == 0) return type_table_columns(std::nullopt, std::move(values));
    std::vector<std::string> names;
    for (const Value& cell : values[header_rows - 1]) names.push_back(value_display(cell));
    values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(header_rows));
    return type_table_columns(std::move(names), std::move(values));
}

}  // namespace

Value cell_value_from_text(std::string_view text) {
    text = trim_white_space(text);
    if (text.empty()) return Value();
    if (std::optional<Value> number = parse_number_value(text, false)) return std::move(*number);
    return Value::make_text(text);
}

std::expected<TableBody, std::string> table_from_node(const Adapter& adapter, NodeId node) {
    if (!adapter.has_trait(node, "tabula")) {
        const std::optional<std::string> name = adapter.name(node);
        return std::unexpected("'" + name.value_or("the node") +
                               "' is not a table: '//*<tabula>' finds the tables of a document, '@| #' reads a "
                               "stream of rows as one");
    }
    std::vector<RowEntry> entries;
    if (std::optional<std::string> failure = collect_table_rows(adapter, node, entries))
        return std::unexpected(std::move(*failure));
    std::vector<TabulaTableRow> rows;
    rows.reserve(entries.size());
    for (const RowEntry& entry : entries)
        rows.push_back({collect_row_cells(adapter, entry.node), entry.header, entry.group});
    if (rows.empty()) return TableBody{};
    const bool keyed = std::any_of(rows.begin(), rows.end(), [](const TabulaTableRow& row) {
        return std::any_of(row.cells.begin(), row.cells.end(), [](const TableCell& c) { return c.lemma.has_value(); });
    });
    return keyed ? keyed_reading(rows) : grid_reading(rows);
}

}  // namespace tolvo
