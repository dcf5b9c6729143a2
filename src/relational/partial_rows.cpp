// Rows read with only the cells a query asked for: which rows lack which cells, and how they are
// completed when another cell of theirs is asked for after all (by a later query over the same
// document, or one whose reads were not foreseen). Completing reads the rows again whole, by key
// in one call when they are few, else the whole table, and merges the missing cells in by row
// name: the cells already held never change. A read made at another moment than the rows held is
// not merged: the table is then read whole and checked against them.

#include "exec/run/frame.h"
#include "relational/held_rollback.h"
#include "relational/model.h"

namespace tolvo {

std::optional<std::vector<std::uint32_t>> RelationalModel::asked_columns(std::size_t table,
                                                                         std::span<const std::string> properties,
                                                                         std::optional<std::uint32_t> also) const {
    const TableSpec& spec = tables_[table].spec;
    // Only a key names a row in every later read: a row number may name another row by then
    // (SQLite gives a deleted last row's number again, and VACUUM renumbers rows without a key),
    // and a row completed by it would take that row's cells.
    if (!spec.key) return std::nullopt;
    std::vector<bool> asked(spec.columns.size(), false);
    asked[*spec.key] = true;
    if (also && *also < asked.size()) asked[*also] = true;
    for (const std::string& property : properties)
        if (std::optional<std::uint32_t> c = column_named(table, property)) asked[*c] = true;
    std::vector<std::uint32_t> out;
    for (std::uint32_t c = 0; c < asked.size(); ++c)
        if (asked[c]) out.push_back(c);
    if (out.size() == spec.columns.size()) return std::nullopt;
    return out;
}

void RelationalModel::note_partial(std::size_t table, std::uint32_t first, std::span<const std::uint32_t> columns) const {
    const std::uint32_t end = stored_rows(table);
    if (first >= end) return;
    PartialRows part{first, end, std::vector<bool>(tables_[table].spec.columns.size(), true)};
    for (std::uint32_t c : columns) part.lacking[c] = false;
    tables_[table].held.note_partial(std::move(part));
}

const RowStore& RelationalModel::rows(std::size_t table, std::optional<std::uint32_t> column) const {
    const TableRows& state = view(table);
    if (!state.lacking.empty() && (!column || (*column < state.lacking.size() && state.lacking[*column])))
        complete_rows(table);
    return state.rows;
}

Listing RelationalModel::listing_reading(std::size_t table, std::span<const std::string> properties) const {
    // Rows held from an earlier moment are set aside first: the read below is then stored beside.
    const TableRows& state = current(table);
    const HeldRollback rollback(tables_[table].held);
    if (state.listing || !read_columns_) return listing(table);
    const std::optional<std::vector<std::uint32_t>> columns = asked_columns(table, properties, std::nullopt);
    if (!columns) return listing(table);
    RowStore read(static_cast<std::uint32_t>(tables_[table].spec.columns.size()));
    const ColumnsRead done = call_read_columns(table, *columns, read);
    if (done.declined) return listing(table);
    if (done.failure) {
        // As a failed whole read: recorded for the run, the table left unlisted.
        record_run_error("loading table '" + tables_[table].spec.name + "': " + *done.failure);
        return Listing();
    }
    if (!may_store_read(table)) return listing(table);
    // The first read replaces the empty store; a later one appends the rows not yet stored.
    const std::uint32_t first = state.rows.size();
    absorb_rows(table, std::move(read));
    note_partial(table, first, *columns);
    return *current(table).listing;
}

void RelationalModel::complete_rows(std::size_t table) const {
    HeldTable& owner = tables_[table].held;
    const TableRows& state = owner.view();
    const std::uint64_t query = query_serial();
    if (state.partial.empty() || (query != 0 && state.completion_failed_query == query)) return;
    HeldRollback rollback(owner);
    const TableSpec& spec = tables_[table].spec;
    const auto width = static_cast<std::uint32_t>(spec.columns.size());
    std::size_t count = 0;
    for (const PartialRows& part : state.partial) count += part.end - part.first;
    if (read_keyed_ && count <= kKeysPerCall) {
        const RowStore& held = state.rows;
        RowStore fetched(width);
        auto fetched_name = [&](std::uint32_t r, std::string& scratch) { return name_in(spec, fetched, r, scratch); };
        std::vector<Value> keys;
        keys.reserve(count);
        for (const PartialRows& part : state.partial)
            for (std::uint32_t r = part.first; r < part.end; ++r) keys.push_back(*cell_value(table, r, ""));
        // A row the keyed read does not give back (gone, or its key written otherwise than it is
        // stored) is looked for in a whole read, which names it as the first read did.
        if (!call_read_keyed(table, std::nullopt, keys, fetched) && read_at_held_moment(table)) {
            NameIndex delivered;
            std::string scratch;
            for (std::uint32_t r = 0; r < fetched.size(); ++r) {
                const std::string name(fetched_name(r, scratch));
                delivered.assign(name, r, fetched_name);
            }
            std::vector<std::uint32_t> matches(held.size(), 0);
            bool found = true;
            for (std::size_t p = 0; found && p < state.partial.size(); ++p)
                for (std::uint32_t r = state.partial[p].first; found && r < state.partial[p].end; ++r) {
                    const std::optional<std::uint32_t> match = delivered.find(name_in(spec, held, r, scratch), fetched_name);
                    found = match.has_value();
                    matches[r] = match.value_or(0);
                }
            if (found) {
                RowStore whole(width);
                std::size_t part = 0;
                for (std::uint32_t r = 0; r < held.size(); ++r) {
                    while (part < state.partial.size() && state.partial[part].end <= r) ++part;
                    if (part == state.partial.size() || r < state.partial[part].first) whole.append_from(held, r);
                    else whole.append_merged(held, r, &fetched, matches[r], state.partial[part].lacking);
                }
                owner.complete(rollback, std::move(whole));
                return;
            }
        }
    }
    // Where that fails, the run fails and the rows stay as they are, to be completed by a later run.
    if (!read_again(table)) owner.note_completion_failed(query);
}

}  // namespace tolvo
