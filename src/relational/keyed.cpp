// Keyed lookups: rows fetched by the values of one column (or by name) in
// batches, remembered, and given up for whole reads when the keyed source
// fails or a table has spent its calls.

#include <stdexcept>
#include <unordered_set>

#include "core/interrupt/interrupt.h"
#include "core/value/text.h"
#include "relational/model.h"

namespace tolvo {

namespace {

constexpr std::size_t kKeysPerCall = 400;
constexpr std::uint32_t kKeyedCallsPerTable = 64;

struct PendingKey {
    std::string text;
    Value value;
};

}  // namespace

std::uint32_t RelationalModel::store_keyed_row(std::size_t table, FetchedRow row) const {
    RelationalTable& t = tables_[table];
    std::string name = row_name(t.spec, row);
    if (auto found = t.state.by_name.find(name); found != t.state.by_name.end()) return found->second;
    if (t.state.rows.size() >= kMaxRows)
        throw std::logic_error("internal error: table '" + t.spec.name + "' holds more rows than ids can name");
    const std::uint32_t index =
        t.state.rows.push(std::make_shared<const RelationalRow>(RelationalRow{row.rowid, name, std::move(row.cells)}));
    t.state.by_name.emplace(std::move(name), index);
    return index;
}

bool RelationalModel::keyed_read(std::size_t table, std::optional<std::uint32_t> column,
                                 std::span<const Value> keys) const {
    if (!keyed_usable(table)) {
        listing(table);
        return false;
    }
    std::vector<PendingKey> pending;
    {
        const TableRows& state = tables_[table].state;
        std::unordered_set<std::string> seen;
        for (const Value& key : keys) {
            if (key.is_null()) continue;
            std::string text = value_display(key);
            if (state.asked_keys.contains(AskedKey{column, text})) continue;
            if (seen.contains(text)) continue;
            if (!column && state.named(text)) continue;
            seen.insert(text);
            pending.push_back(PendingKey{std::move(text), key});
        }
    }
    if (pending.empty()) return true;

    for (std::size_t start = 0; start < pending.size(); start += kKeysPerCall) {
        const std::size_t end = std::min(pending.size(), start + kKeysPerCall);
        if (++tables_[table].state.keyed_calls > kKeyedCallsPerTable) break;
        std::vector<Value> batch;
        batch.reserve(end - start);
        for (std::size_t i = start; i < end; ++i) batch.push_back(pending[i].value);
        RowsOrMessage rows = call_read_keyed(table, column, batch);
        if (!rows && interrupt_requested()) return false;
        if (!rows) break;
        std::vector<std::uint32_t> noted;
        noted.reserve(rows->size());
        for (FetchedRow& row : *rows) noted.push_back(store_keyed_row(table, std::move(row)));
        TableRows& state = tables_[table].state;
        if (column) {
            std::unordered_map<std::string, std::vector<std::uint32_t>> found;
            for (std::uint32_t index : noted) {
                const SharedRow row = state.rows.at(index);
                if (*column >= row->cells.size())
                    throw std::logic_error("internal error: a row of table '" + tables_[table].spec.name +
                                           "' lacks its cell in the looked-up column");
                found[value_display(row->cells[*column])].push_back(index);
            }
            auto& entry = state.value_index[*column];
            for (std::size_t i = start; i < end; ++i) {
                if (auto hit = found.find(pending[i].text); hit != found.end()) entry[pending[i].text] = hit->second;
                else entry.erase(pending[i].text);
            }
        }
        for (std::size_t i = start; i < end; ++i) state.asked_keys.insert(AskedKey{column, pending[i].text});
        if (end == pending.size()) return true;
    }
    // The source failed or the table spent its calls: read it whole from now on.
    tables_[table].state.keyed_off = true;
    listing(table);
    return false;
}

void RelationalModel::build_value_index(std::size_t table, std::uint32_t column) const {
    SharedListing listed = tables_[table].state.listing;
    TableRows& state = tables_[table].state;
    std::unordered_map<std::string, std::vector<std::uint32_t>> index;
    for (std::uint32_t r : *listed) {
        const SharedRow row = state.rows.at(r);
        if (column >= row->cells.size() || row->cells[column].is_null()) continue;
        index[value_display(row->cells[column])].push_back(r);
    }
    state.value_index[column] = std::move(index);
}

std::vector<std::uint32_t> RelationalModel::rows_where(std::size_t table, std::uint32_t column,
                                                       const Value& value) const {
    const std::string text = value_display(value);
    auto lookup = [&]() -> std::vector<std::uint32_t> {
        const TableRows& state = tables_[table].state;
        auto entry = state.value_index.find(column);
        if (entry == state.value_index.end()) return {};
        auto hit = entry->second.find(text);
        return hit == entry->second.end() ? std::vector<std::uint32_t>{} : hit->second;
    };
    if (!tables_[table].state.listing && keyed_read(table, column, std::span<const Value>(&value, 1)))
        return lookup();
    listing(table);
    if (!tables_[table].state.value_index.contains(column)) build_value_index(table, column);
    if (!tables_[table].state.value_index.contains(column))
        throw std::logic_error("internal error: no entry found for key");
    return lookup();
}

std::optional<std::uint32_t> RelationalModel::row_named(std::size_t table, const std::string& name,
                                                        const Value& key) const {
    auto look = [&] { return tables_[table].state.named(name); };
    if (std::optional<std::uint32_t> found = look()) return found;
    if (tables_[table].state.listing) return std::nullopt;
    keyed_read(table, std::nullopt, std::span<const Value>(&key, 1));
    return look();
}

std::optional<NodeId> RelationalModel::find_row(std::string_view table, std::string_view column,
                                                const Value& value) const {
    std::optional<std::size_t> t = table_named(table);
    if (!t) return std::nullopt;
    std::optional<std::uint32_t> row;
    if (!column.empty()) {
        std::optional<std::uint32_t> c = column_named(*t, column);
        if (!c) return std::nullopt;
        std::vector<std::uint32_t> rows = rows_where(*t, *c, value);
        if (!rows.empty()) row = rows.front();
    } else {
        row = row_named(*t, value_display(value), value);
    }
    if (!row) return std::nullopt;
    return row_node(*t, *row);
}

}  // namespace tolvo
