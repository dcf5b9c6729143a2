// One moment of a live table. A document answers every query from what it holds of a table, and
// everything it holds was read at one moment of the source: a later read is stored beside it only
// when the source shows no change since, else the table is read whole and checked against what is
// held. Where that finds the table changed the query fails, rather than answer a row of two moments,
// a row gone as a row of nulls or a row twice.

#include <cmath>
#include <map>

#include "core/value/text.h"
#include "exec/run/frame.h"
#include "exec/run/run_serial.h"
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

bool RelationalModel::holds(std::size_t table) const {
    const TableRows& state = tables_[table].state;
    return !state.rows.empty() || state.listing || !state.asked_keys.empty();
}

bool RelationalModel::read_at_held_moment(std::size_t table) const {
    const std::optional<std::string>& held = tables_[table].state.moment;
    return held && read_at_ && *held == *read_at_;
}

bool RelationalModel::may_store_read(std::size_t table) const {
    if (holds(table)) return read_at_held_moment(table);
    tables_[table].state.moment = read_at_;
    return true;
}

void RelationalModel::record_changed(std::size_t table) const {
    record_run_error("table '" + tables_[table].spec.name +
                     "' changed since this document first read it; open the source again");
}

void RelationalModel::note_unheld(std::size_t table) const {
    TableRows& state = tables_[table].state;
    const std::uint64_t run = current_run_serial();
    if (run == 0 || (state.unheld_run == run && state.unheld_moment)) return;
    state.unheld_run = run;
    state.unheld_moment = read_at_;
}

void RelationalModel::check_run_moment(std::size_t table) const {
    const TableRows& state = tables_[table].state;
    const std::uint64_t run = current_run_serial();
    if (run == 0 || state.unheld_run != run || !state.unheld_moment || !read_at_) return;
    if (*state.unheld_moment != *read_at_) record_changed(table);
}

bool RelationalModel::adopt_whole_read(std::size_t table, RowStore fetched) const {
    TableRows& state = tables_[table].state;
    const TableSpec& spec = tables_[table].spec;
    const bool same_moment = read_at_held_moment(table);
    const std::optional<std::string> moment = read_at_;
    auto fetched_name = [&](std::uint32_t r, std::string& scratch) { return name_in(spec, fetched, r, scratch); };
    std::string scratch;
    NameIndex delivered;
    for (std::uint32_t r = 0; r < fetched.size(); ++r) {
        const std::string name(fetched_name(r, scratch));
        delivered.assign(name, r, fetched_name);
    }
    const RowStore& held = state.rows;
    // The row of the read each held row is, and the columns it lacks (none: it is whole).
    std::vector<std::uint32_t> matches(held.size());
    std::vector<const std::vector<bool>*> lacking(held.size(), nullptr);
    for (const PartialRows& part : state.partial)
        for (std::uint32_t r = part.first; r < part.end && r < held.size(); ++r) lacking[r] = &part.lacking;
    bool same = true;
    for (std::uint32_t r = 0; same && r < held.size(); ++r) {
        const std::optional<std::uint32_t> match = delivered.find(name_in(spec, held, r, scratch), fetched_name);
        if (!match) {
            same = false;
            break;
        }
        matches[r] = *match;
        if (same_moment) continue;
        for (std::uint32_t c = 0; same && c < spec.columns.size(); ++c)
            if (!lacking[r] || !(*lacking[r])[c]) same = same_cell(held.cell(r, c), fetched.cell(*match, c));
    }
    if (same && !same_moment && state.listing) {
        // The listed rows are the rows of the read, in its order.
        const Listing& listed = *state.listing;
        same = listed.size() == fetched.size();
        std::string other;
        for (std::size_t i = 0; same && i < listed.size(); ++i)
            same = name_in(spec, held, listed[i], scratch) == fetched_name(static_cast<std::uint32_t>(i), other);
    }
    if (same && !same_moment && !state.listing) {
        // Every key asked finds the rows it found: none where it found none.
        std::map<std::uint32_t, std::map<std::string, std::size_t>> asked;
        for (const auto& [column, text] : state.asked_keys) {
            if (!column) {
                if (!stored_named(table, text) && delivered.find(text, fetched_name)) same = false;
                continue;
            }
            std::size_t found = 0;
            if (auto index = state.value_index.find(*column); index != state.value_index.end())
                if (auto hit = index->second.find(text); hit != index->second.end()) found = hit->second.size();
            asked[*column][text] = found;
        }
        for (auto& [column, texts] : asked) {
            for (std::uint32_t r = 0; r < fetched.size(); ++r) {
                if (fetched.blank(r, column)) continue;
                if (const std::optional<std::string_view> text = fetched.cell_display(r, column, scratch))
                    if (auto hit = texts.find(std::string(*text)); hit != texts.end()) --hit->second;
            }
            for (const auto& [text, left] : texts) same = same && left == 0;
        }
    }
    if (!same) {
        state.changed = true;
        record_changed(table);
        return false;
    }
    if (!state.partial.empty()) {
        RowStore whole(held.width());
        for (std::uint32_t r = 0; r < held.size(); ++r) {
            if (lacking[r]) whole.append_merged(held, r, &fetched, matches[r], *lacking[r]);
            else whole.append_from(held, r);
        }
        state.rows = std::move(whole);
        state.partial.clear();
        state.lacking.clear();
    }
    if (!state.listing) absorb_rows(table, std::move(fetched));
    state.moment = moment;
    return true;
}

}  // namespace tolvo
