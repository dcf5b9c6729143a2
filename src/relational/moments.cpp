// What a live table's rows were read at. Every read of one query is made in one snapshot of the
// source, so within a query nothing can disagree. A later query answers the table as its own
// snapshot holds it: at its first use of a table, what the table holds from an earlier moment is
// let go where nothing handed out before can be asked again (the table then answers as a fresh
// document's: a count or a sum asked of the source, not made from rows read again), else set
// aside (a listed table read whole again, rows read by key asked again), so that no two
// queries with no write between them answer two states of a table. A whole read made at another
// moment than the rows held (the snapshot ended and another was opened) is checked against them:
// where a held row changed and the query has not used the table yet, the table is listed as that
// read gives it (a changed row is stored again, its old form kept for what was handed out before);
// where the query already used rows of the table, answering would combine two moments, and the
// query fails saying what changed.

#include <cmath>

#include "core/value/text.h"
#include "exec/run/call_scope.h"
#include "exec/run/frame.h"
#include "relational/held_rollback.h"
#include "relational/model.h"

namespace tolvo {

namespace {

// Cells alike as stored: of one kind and value, a NaN alike to a NaN and 0 apart from -0.
bool same_cell(const std::optional<Value>& a, const std::optional<Value>& b) {
    if (!a || !b) return !a && !b;
    if (a->is_float() && b->is_float()) {
        const double x = a->as_float();
        const double y = b->as_float();
        if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
        return x == y && std::signbit(x) == std::signbit(y);
    }
    return values_equal(*a, *b);
}

}  // namespace

bool RelationalModel::holds(std::size_t table) const { return tables_[table].held.holds(); }

bool RelationalModel::read_at_held_moment(std::size_t table) const {
    const std::optional<std::string>& held = view(table).moment;
    return held && read_at_ && *held == *read_at_;
}

bool RelationalModel::may_store_read(std::size_t table) const {
    if (holds(table)) return read_at_held_moment(table);
    tables_[table].held.take_moment(read_at_);
    return true;
}

bool RelationalModel::may_store_rows_beside(std::size_t table) const {
    if (!holds(table)) tables_[table].held.take_moment(read_at_);
    return read_at_.has_value();
}

bool RelationalModel::may_stream(std::size_t table) const {
    return !holds(table) || read_at_held_moment(table) || !used_in_run(table);
}

std::uint64_t RelationalModel::query_serial() { return current_call_serial(); }

const TableRows& RelationalModel::current(std::size_t table) const {
    return tables_[table].held.current(query_serial(), [&] { return meet_moment(table); });
}

bool RelationalModel::meet_moment(std::size_t table) const {
    // A query's first use of a table answers from the database as it is in the query's snapshot:
    // where anything was written since what the table holds was read, nothing of the table has
    // been used yet, so the rows held are let go, or set aside for the table as it is now. A
    // listed table (or one whose rows lack cells) is read whole again; rows read by key are asked
    // again.
    if (!snapshot_ || in_source_) return true;
    std::expected<std::string, std::string> now = snapshot_->moment();
    // A moment that cannot be had (a query refused, a server that stopped answering) fails
    // the query as the read would: the rows held may not be the table's any more.
    if (!now) {
        record_run_error("loading table '" + tables_[table].spec.name + "': " + now.error());
        return false;
    }
    const AfterRead after(*snapshot_);
    HeldTable& held = tables_[table].held;
    if (held.view().moment == *now) return true;
    HeldRollback rollback(held);
    if (host_call_under_way()) {
        // Nothing an earlier call handed out can be asked again: everything held is let
        // go, and the table answers as a fresh document's, reading only what the query
        // asks of it (a count or a sum asked of the source, rows by key).
        held.let_go(rollback);
    } else if (held.view().listing || !held.view().partial.empty()) {
        read_again(table);
    } else {
        held.set_aside(*now);
    }
    return true;
}

bool RelationalModel::read_again(std::size_t table) const {
    RowStore fetched(static_cast<std::uint32_t>(tables_[table].spec.columns.size()));
    if (ReadFailure failed = call_read_table(table, fetched)) {
        record_run_error("loading table '" + tables_[table].spec.name + "': " + *failed);
        return false;
    }
    return adopt_whole_read(table, std::move(fetched));
}

bool RelationalModel::used_in_run(std::size_t table) const {
    const std::uint64_t query = query_serial();
    return query != 0 && view(table).used_query == query;
}

bool RelationalModel::adopt_whole_read(std::size_t table, RowStore fetched) const {
    HeldTable& owner = tables_[table].held;
    const TableRows& state = owner.view();
    HeldRollback rollback(owner);
    const TableSpec& spec = tables_[table].spec;
    const bool same_moment = read_at_held_moment(table);
    auto fetched_name = [&](std::uint32_t r, std::string& scratch) { return name_in(spec, fetched, r, scratch); };
    std::string scratch;
    NameIndex delivered;
    for (std::uint32_t r = 0; r < fetched.size(); ++r) {
        const std::string name(fetched_name(r, scratch));
        delivered.assign(name, r, fetched_name);
    }
    const RowStore& held = state.rows;
    // The row of the read each held row is (none: it is gone, or changed), and the columns it
    // lacks (none: it is whole).
    std::vector<std::optional<std::uint32_t>> matches(held.size());
    std::vector<const std::vector<bool>*> lacking(held.size(), nullptr);
    for (const PartialRows& part : state.partial)
        for (std::uint32_t r = part.first; r < part.end && r < held.size(); ++r) lacking[r] = &part.lacking;
    // The rows the document answers from: the listed ones, else every row held but those set aside.
    std::vector<bool> answered(held.size(), !state.listing);
    for (std::uint32_t r = 0; !state.listing && r < state.findable_from && r < held.size(); ++r) answered[r] = false;
    if (state.listing)
        for (std::size_t i = 0; i < state.listing->size(); ++i) answered[(*state.listing)[i]] = true;
    std::optional<std::string> change;
    for (std::uint32_t r = 0; r < held.size(); ++r) {
        const std::string name(name_in(spec, held, r, scratch));
        const std::optional<std::uint32_t> match = delivered.find(name, fetched_name);
        bool same = match.has_value() && (state.listing || r >= state.findable_from);
        for (std::uint32_t c = 0; same && !same_moment && c < spec.columns.size(); ++c)
            if (!lacking[r] || !(*lacking[r])[c]) same = same_cell(held.cell(r, c), fetched.cell(*match, c));
        if (same) {
            matches[r] = match;
        } else if (answered[r] && !change) {
            change = "row " + name + " was " + (match ? "updated" : "deleted") + " since this document read it";
        }
    }
    // Rows of the table were handed out in this query: they are what its answer rests on.
    const bool used = used_in_run(table);
    if (change && used) {
        record_run_error(*change + "; open the source again");
        return false;
    }
    // Rows held whole are kept, lacking ones completed from the read.
    if (!state.partial.empty()) {
        RowStore whole(held.width());
        for (std::uint32_t r = 0; r < held.size(); ++r) {
            if (lacking[r] && matches[r]) whole.append_merged(held, r, &fetched, *matches[r], *lacking[r]);
            else whole.append_from(held, r);
        }
        owner.complete(rollback, std::move(whole));
    }
    owner.take_moment(read_at_);
    // A listing this query answered from stays as it is.
    if (state.listing && used) return true;
    if (!state.listing && !change) {
        absorb_rows(table, std::move(fetched));
        if (!used) let_go_unlisted(table, rollback);
        return true;
    }
    // The table as the read gives it: the held rows it gives alike keep their index; a changed or
    // new row is stored as it reads now.
    std::vector<bool> reused(fetched.size(), false);
    for (std::uint32_t r = 0; r < held.size(); ++r)
        if (matches[r]) reused[*matches[r]] = true;
    std::vector<std::uint32_t> held_at(fetched.size(), 0);
    for (std::uint32_t r = 0; r < held.size(); ++r)
        if (matches[r]) held_at[*matches[r]] = r;
    std::vector<std::uint32_t> order;
    order.reserve(fetched.size());
    for (std::uint32_t r = 0; r < fetched.size(); ++r) {
        if (reused[r]) {
            order.push_back(held_at[r]);
            continue;
        }
        if (!append_row(table, fetched, r)) {
            record_run_error("loading table '" + spec.name + "': more than " + std::to_string(kMaxRows) +
                             " rows cannot be addressed");
            break;
        }
        order.push_back(state.rows.size() - 1);
    }
    owner.list(Listing(std::move(order)));
    // Names find the listed rows alone: the old form of a changed row is found by name no more.
    owner.forget_names();
    if (!used) let_go_unlisted(table, rollback);
    return true;
}

void RelationalModel::let_go_unlisted(std::size_t table, HeldRollback& rollback) const {
    const TableRows& state = view(table);
    // Nodes of the rows the listing leaves out (old forms of changed rows, rows gone) were handed
    // out by earlier calls alone, and none of those can be asked again.
    if (!host_call_under_way() || !state.listing || !state.partial.empty()) return;
    const Listing listed = *state.listing;
    std::vector<std::uint32_t> kept_at(state.rows.size(), UINT32_MAX);
    std::uint32_t kept = 0;
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (kept_at[listed[i]] == UINT32_MAX) kept_at[listed[i]] = kept++;
    if (kept == state.rows.size()) return;
    RowStore rows(state.rows.width());
    std::vector<bool> copied(state.rows.size(), false);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (copied[listed[i]]) continue;
        copied[listed[i]] = true;
        rows.append_from(state.rows, listed[i]);
    }
    std::vector<std::uint32_t> order(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) order[i] = kept_at[listed[i]];
    tables_[table].held.relist(rollback, std::move(rows), Listing(std::move(order)));
}

}  // namespace tolvo
