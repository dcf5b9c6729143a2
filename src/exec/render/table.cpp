#include "exec/render/table.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "exec/builtins/args.h"
#include "exec/commands/tabula.h"
#include "exec/stages/steps.h"

namespace tolvo {

namespace {

// Up to this many name comparisons a row is lined up by scanning its fields.
constexpr std::size_t kScanLimit = 64;

bool is_number(const Value& v) { return v.is_int() || v.is_float() || v.is_quantity(); }

// The class a body cell carries; empty for none.
std::string_view cell_class(const Value& v) {
    switch (v.kind()) {
        case ValueKind::Bool: return "bool";
        case ValueKind::Int:
        case ValueKind::Float:
        case ValueKind::Quantity: return "num";
        case ValueKind::List:
        case ValueKind::Record: return "nested";
        case ValueKind::Instant:
        case ValueKind::Duration: return "time";
        default: return {};
    }
}

void append_escaped(std::string_view text, std::string& out) {
    for (char c : text) {
        switch (c) {
            case '"': out += "&quot;"; break;
            case '&': out += "&amp;"; break;
            case '\'': out += "&#39;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
}

}  // namespace

std::vector<std::string> table_columns(std::span<const Value> rows,
                                       const std::optional<std::vector<std::string>>& given) {
    if (given) return *given;
    std::vector<std::string> columns;
    // The names met so far, so that wide records cost one look-up per field, not a scan.
    std::unordered_set<std::string_view> seen;
    bool needs_value = false;
    for (const Value& row : rows) {
        const Record* record = row.if_record();
        if (!record) {
            needs_value = true;
            continue;
        }
        for (const RecordEntry& f : *record)
            if (seen.insert(f.name).second) columns.push_back(f.name);
    }
    if (needs_value || columns.empty()) columns.emplace_back("value");
    return columns;
}

std::vector<const Value*> aligned_cells(const Value& row, std::span<const std::string> columns) {
    std::vector<const Value*> cells(columns.size(), nullptr);
    const Record* record = row.if_record();
    if (!record) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (columns[c] == "value") cells[c] = &row;
        return cells;
    }
    if (record->size() * columns.size() <= kScanLimit) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            auto it = std::find_if(record->begin(), record->end(),
                                   [&](const RecordEntry& f) { return f.name == columns[c]; });
            if (it != record->end()) cells[c] = &it->value;
        }
        return cells;
    }
    // A wide row: each field looked up once, the first of a repeated name kept.
    std::unordered_map<std::string_view, const Value*> fields;
    fields.reserve(record->size());
    for (const RecordEntry& f : *record) fields.try_emplace(f.name, &f.value);
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (auto it = fields.find(columns[c]); it != fields.end()) cells[c] = it->second;
    return cells;
}

std::string html_table_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(text, out);
    return out;
}

std::string html_table(std::span<const Value> rows, const std::optional<std::vector<std::string>>& given) {
    const std::vector<std::string> columns = table_columns(rows, given);
    std::vector<std::vector<const Value*>> grid;
    grid.reserve(rows.size());
    for (const Value& row : rows) grid.push_back(aligned_cells(row, columns));

    std::string out;
    out.reserve(24 * columns.size() * rows.size() + 64);
    out += "<table class=\"tolvo-table\">\n<thead>\n<tr>";
    for (std::size_t c = 0; c < columns.size(); ++c) {
        bool any_number = false;
        bool only_numbers = true;
        for (const auto& cells : grid) {
            if (!cells[c] || cells[c]->is_null()) continue;
            if (is_number(*cells[c]))
                any_number = true;
            else
                only_numbers = false;
        }
        out += any_number && only_numbers ? "<th class=\"num\">" : "<th>";
        append_escaped(columns[c], out);
        out += "</th>";
    }
    out += "</tr>\n</thead>\n<tbody>\n";
    for (const auto& cells : grid) {
        out += "<tr>";
        for (const Value* cell : cells) {
            if (!cell || cell->is_null()) {
                out += "<td class=\"null\"></td>";
                continue;
            }
            if (const std::string_view cls = cell_class(*cell); !cls.empty()) {
                out += "<td class=\"";
                out += cls;
                out += "\">";
            } else {
                out += "<td>";
            }
            // The text's own characters, or the literal form of the rest.
            append_escaped(pretty_cell_text(*cell), out);
            out += "</td>";
        }
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>";
    return out;
}

std::optional<std::expected<std::vector<Value>, std::string>> tabula_rows(const Adapter& adapter, NodeId node) {
    if (!adapter.has_trait(node, "tabula")) return std::nullopt;
    std::expected<TableBody, std::string> table = table_from_node(adapter, node);
    if (!table) return std::unexpected(std::move(table.error()));
    std::vector<Value> rows;
    rows.reserve(table->rows.size());
    for (ValueList& cells : table->rows) {
        Record record;
        record.reserve(cells.size());
        for (std::size_t i = 0; i < cells.size(); ++i) {
            std::string name = table->header && i < table->header->size() ? (*table->header)[i] : std::to_string(i + 1);
            record.push_back(RecordEntry{std::move(name), std::move(cells[i])});
        }
        rows.push_back(Value::make_record(std::move(record)));
    }
    return rows;
}

std::expected<std::vector<Value>, std::string> table_rows(const Adapter& adapter, const RunEntryResult& result,
                                                          const std::optional<std::vector<std::string>>& columns,
                                                          const std::function<std::string(NodeId)>& locator) {
    if (const auto* values = std::get_if<ValueList>(&result)) return *values;
    std::vector<Value> rows;
    for (NodeId node : std::get<std::vector<NodeId>>(result)) {
        if (std::optional<std::expected<std::vector<Value>, std::string>> own = tabula_rows(adapter, node)) {
            if (!*own) return std::unexpected(std::move(own->error()));
            std::move((*own)->begin(), (*own)->end(), std::back_inserter(rows));
        } else if (columns) {
            rows.push_back(column_record(adapter, node, *columns));
        } else {
            rows.push_back(Value::make_text(locator(node)));
        }
    }
    return rows;
}

}  // namespace tolvo
