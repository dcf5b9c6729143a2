// Keyed lookups: rows fetched by the values of one column (or by name) in
// batches, remembered, and given up for whole reads when the keyed source
// fails or a table has spent its calls.

#include <stdexcept>
#include <unordered_set>

#include "core/interrupt/interrupt.h"
#include "core/value/text.h"
#include "relational/held_rollback.h"
#include "relational/model.h"

namespace tolvo {

namespace {

constexpr std::uint32_t kKeyedCallsPerTable = 64;

struct PendingKey {
    std::string text;
    Value value;
};

}  // namespace

std::uint32_t RelationalModel::store_keyed_row(std::size_t table, const RowStore& fetched, std::uint32_t row) const {
    std::string scratch;
    const std::string name(name_in(tables_[table].spec, fetched, row, scratch));
    if (std::optional<std::uint32_t> found = stored_named(table, name)) return *found;
    // Built before the append, so that the new row enters it under its name.
    names(table);
    if (!append_row(table, fetched, row))
        throw std::logic_error("internal error: table '" + tables_[table].spec.name +
                               "' holds more rows than ids can name");
    return stored_rows(table) - 1;
}

bool RelationalModel::keyed_read(std::size_t table, std::optional<std::uint32_t> column,
                                 std::span<const Value> keys) const {
    // Rows held from an earlier moment are set aside first, so that their keys are asked again.
    const TableRows& state = current(table);
    HeldTable& held = tables_[table].held;
    const HeldRollback rollback(held);
    if (!keyed_usable(table)) {
        listing(table);
        return false;
    }
    // Rows stored before may be found again; their cells in the column are read below. Completing
    // them may read the table whole.
    if (column) rows(table, *column);
    if (state.listing) return false;
    std::vector<PendingKey> pending;
    {
        std::unordered_set<std::string> seen;
        for (const Value& key : keys) {
            if (key.is_null()) continue;
            std::string text = value_display(key);
            if (state.asked_keys.contains(AskedKey{column, text})) continue;
            if (seen.contains(text)) continue;
            if (!column && stored_named(table, text)) continue;
            seen.insert(text);
            pending.push_back(PendingKey{std::move(text), key});
        }
    }
    if (pending.empty()) return true;

    const auto width = static_cast<std::uint32_t>(tables_[table].spec.columns.size());
    for (std::size_t start = 0; start < pending.size(); start += kKeysPerCall) {
        const std::size_t end = std::min(pending.size(), start + kKeysPerCall);
        // Each query has a budget of its own: a long-lived document asks by key in every query.
        if (!held.spend_keyed_call(query_serial(), kKeyedCallsPerTable)) break;
        std::vector<Value> batch;
        batch.reserve(end - start);
        for (std::size_t i = start; i < end; ++i) batch.push_back(pending[i].value);
        RowStore fetched(width);
        if (call_read_keyed(table, column, batch, fetched)) {
            if (interrupt_requested()) return false;
            break;
        }
        if (!may_store_rows_beside(table)) break;
        std::vector<std::uint32_t> noted;
        noted.reserve(fetched.size());
        for (std::uint32_t r = 0; r < fetched.size(); ++r) noted.push_back(store_keyed_row(table, fetched, r));
        if (column) {
            std::unordered_map<std::string, std::vector<std::uint32_t>> found;
            std::string scratch;
            for (std::uint32_t index : noted) {
                std::optional<std::string_view> text = state.rows.cell_display(index, *column, scratch);
                if (!text)
                    throw std::logic_error("internal error: a row of table '" + tables_[table].spec.name +
                                           "' lacks its cell in the looked-up column");
                found[std::string(*text)].push_back(index);
            }
            for (std::size_t i = start; i < end; ++i) {
                const auto hit = found.find(pending[i].text);
                held.note_keyed(*column, pending[i].text, hit == found.end() ? nullptr : &hit->second);
            }
        }
        for (std::size_t i = start; i < end; ++i) held.note_asked(AskedKey{column, pending[i].text});
        if (end == pending.size()) return true;
    }
    // The source failed or the table spent its calls: read it whole from now on.
    held.turn_keyed_off();
    listing(table);
    return false;
}

const TextPositions& RelationalModel::listed_positions(std::size_t table, std::uint32_t column) const {
    const TableRows& state = view(table);
    if (auto built = state.listed_index.find(column); built != state.listed_index.end()) return built->second;
    const Listing listed = *state.listing;
    const RowStore& rows = this->rows(table, column);
    TextPositions positions(listed.size(), [&](std::size_t p, std::string& scratch) -> std::optional<std::string_view> {
        if (rows.blank(listed[p], column)) return std::nullopt;
        return rows.cell_display(listed[p], column, scratch);
    });
    return tables_[table].held.keep_positions(column, std::move(positions));
}

std::vector<std::uint32_t> RelationalModel::rows_where(std::size_t table, std::uint32_t column,
                                                       const Value& value) const {
    const std::string text = value_display(value);
    // A listing from an earlier moment is let go first: the value is then asked by key.
    const TableRows& state = current(table);
    if (!state.listing && keyed_read(table, column, std::span<const Value>(&value, 1))) {
        auto entry = state.value_index.find(column);
        if (entry == state.value_index.end()) return {};
        auto hit = entry->second.find(text);
        return hit == entry->second.end() ? std::vector<std::uint32_t>{} : hit->second;
    }
    const Listing listed = listing(table);
    // A table that could not be listed (its read failed, or it changed) has failed the run already.
    if (!state.listing) return {};
    const RowStore& rows = this->rows(table, column);
    std::vector<std::uint32_t> out = listed_positions(table, column).find(
        text, [&](std::uint32_t p, std::string& scratch) { return rows.cell_display(listed[p], column, scratch); });
    for (std::uint32_t& p : out) p = listed[p];
    return out;
}

std::optional<std::uint32_t> RelationalModel::row_named(std::size_t table, const std::string& name,
                                                        const Value& key) const {
    const TableRows& state = current(table);
    if (std::optional<std::uint32_t> found = stored_named(table, name)) return found;
    if (state.listing) return std::nullopt;
    keyed_read(table, std::nullopt, std::span<const Value>(&key, 1));
    return stored_named(table, name);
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
