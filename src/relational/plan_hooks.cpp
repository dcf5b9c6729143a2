// The work the executor and the static plan hand to the model: which
// predicates a table step applies itself, what the step costs, the rows of a
// single equality, and batched reads ahead of link steps.

#include <map>

#include "core/adapter/step_offer.h"
#include "core/value/text.h"
#include "relational/held_rollback.h"
#include "relational/model.h"

namespace tolvo {

namespace {

// An equality with an Int or a Text literal: the one test the model applies itself.
bool pushable_equality(const StepValueTest& test) {
    return test.form == 0 && test.value && (test.value->is_int() || test.value->is_text());
}

bool is_equality(const StepValueTest& test) { return test.form == 0 || test.op == 0; }

std::string filter_text(const std::vector<EqualityFilter>& filters) {
    std::string out;
    for (const EqualityFilter& filter : filters) {
        if (!out.empty()) out += "&";
        out += std::to_string(filter.column) + "=" + value_json_text(filter.value);
    }
    return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> RelationalModel::node_at_path(std::span<const std::string> names,
                                                                        const StepRequest& step) const {
    if (names.size() != 1) return std::nullopt;
    std::optional<std::size_t> t = table_named(names[0]);
    if (!t) return std::nullopt;
    std::vector<std::uint8_t> flags(step.tests.size(), 0);
    if (step.name || flags.empty()) return flags;
    const StepValueTest& first = step.tests.front();
    if (pushable_equality(first) && column_named(*t, first.property)) flags[0] = 1;
    return flags;
}

std::optional<Estimate> RelationalModel::walk_path(std::span<const std::string> names, const StepRequest& step) const {
    if (names.size() != 1) return std::nullopt;
    std::optional<std::size_t> t = table_named(names[0]);
    if (!t) return std::nullopt;
    // A cost, not an answer: what is held is looked at as it stands.
    const std::optional<Listing>& held = view(*t).listing;
    const bool listed = held.has_value();
    if (step.name) {
        std::optional<Estimate> asked;
        if (estimate_rows_ && tables_[*t].spec.key) {
            std::vector<EqualityFilter> filters{EqualityFilter{*tables_[*t].spec.key, Value::make_text(*step.name)}};
            std::expected<Estimate, std::string> answer = (*estimate_rows_)(*t, tables_[*t].spec, filters);
            if (answer) asked = *answer;
        }
        Estimate e;
        if (asked && asked->bytes) e.bytes = std::pair<std::uint64_t, std::uint64_t>{0, asked->bytes->second};
        e.requests = listed ? 0 : 1;
        e.nodes = {0, 1};
        e.latency = asked ? asked->latency : listed ? Latency::Memory : Latency::Local;
        e.confidence = Confidence::Exact;
        return e;
    }
    if (estimate_rows_) {
        std::vector<EqualityFilter> filters;
        for (const StepValueTest& test : step.tests) {
            if (!is_equality(test) || !test.value) continue;
            std::optional<std::uint32_t> c = column_named(*t, test.property);
            if (!c) return std::nullopt;
            filters.push_back(EqualityFilter{*c, *test.value});
        }
        const std::string key = std::to_string(*t) + "|" + filter_text(filters);
        if (auto hit = estimate_cache_.find(key); hit != estimate_cache_.end()) return hit->second;
        std::expected<Estimate, std::string> answer = (*estimate_rows_)(*t, tables_[*t].spec, filters);
        if (!answer) return std::nullopt;
        estimate_cache_.emplace(key, *answer);
        return *answer;
    }
    if (!listed) return std::nullopt;
    const std::uint64_t n = held->size();
    Estimate e;
    e.requests = 0;
    e.nodes = {step.tests.empty() ? n : 0, n};
    e.latency = Latency::Memory;
    e.confidence = step.tests.empty() ? Confidence::Exact : Confidence::Bound;
    return e;
}

std::optional<std::vector<std::uint32_t>> RelationalModel::filtered_rows(
    std::size_t table, const StepValueTest& test, std::uint32_t column,
    const std::optional<std::vector<std::string>>& reads) const {
    RowStore fetched(static_cast<std::uint32_t>(tables_[table].spec.columns.size()));
    HeldTable& owner = tables_[table].held;
    HeldRollback rollback(owner);
    RowFilter filter{column, test.form == 0 ? std::uint8_t{0} : test.op, test.value};
    std::optional<std::vector<std::uint32_t>> columns;
    if (reads) columns = asked_columns(table, *reads, column);
    if (columns) filter.columns = *columns;
    // Rows without a key have no name a later read gives them again: such a table is read whole.
    if (!tables_[table].spec.key || !call_read_where(table, filter, fetched) || !may_store_read(table))
        return std::nullopt;
    std::vector<std::uint32_t> passing;
    for (std::uint32_t r = 0; r < fetched.size(); ++r) {
        const std::optional<Value> cell = fetched.cell(r, column);
        const std::optional<bool> holds = cell ? offered_test_holds(test, *cell) : std::nullopt;
        if (!holds) return std::nullopt;
        if (*holds) passing.push_back(r);
    }
    const std::uint32_t first = stored_rows(table);
    std::vector<std::uint32_t> out;
    bool trusted = true;
    if (first == 0 && passing.size() == fetched.size()) {
        // Into a table that holds no row yet, rows that all pass go as they are, each under its
        // own index: the source names them apart.
        owner.store_first(rollback, std::move(fetched));
        out = std::move(passing);
    } else {
        std::string scratch;
        for (std::uint32_t r : passing) {
            // A stored row of that name must be this very row, or the table changed under the model.
            const std::string name(name_in(tables_[table].spec, fetched, r, scratch));
            if (std::optional<std::uint32_t> stored = stored_named(table, name)) {
                const std::optional<std::int64_t> rowid = view(table).rows.rowid(*stored);
                if (rowid && fetched.rowid(r) && *rowid != *fetched.rowid(r)) {
                    trusted = false;
                    break;
                }
                out.push_back(*stored);
                continue;
            }
            out.push_back(store_keyed_row(table, fetched, r));
        }
    }
    // The rows stored above lack the cells not asked, whether the read is trusted or not.
    if (columns) note_partial(table, first, *columns);
    if (!trusted) return std::nullopt;
    current(table);
    return out;
}

std::optional<StepCandidates> RelationalModel::children_for_step(NodeId node, const StepRequest& step) const {
    std::optional<Decoded> d = decode(node);
    if (!d || d->kind != Kind::Table) return std::nullopt;
    // Under a join the executor's own test records the joined rows each row holds with.
    if (step.name || step.descendants || step.joined || step.tests.size() > 1) return std::nullopt;
    // Rows held from an earlier moment are let go or set aside first: a table they no longer
    // list is not listed again for a test the source can apply.
    const TableRows& held = current(d->table);
    // Knowing what the query reads of the rows, a table read now asks for that alone.
    auto listed_rows = [&](std::optional<std::string_view> tested) {
        if (!step.reads) return listing(d->table);
        std::vector<std::string> read = *step.reads;
        if (tested) read.emplace_back(*tested);
        return listing_reading(d->table, read);
    };
    std::optional<std::vector<std::uint32_t>> rows;
    if (!step.tests.empty()) {
        const StepValueTest& test = step.tests.front();
        std::optional<std::uint32_t> c = column_named(d->table, test.property);
        // A test the plain rule cannot judge is left to the executor.
        if (c && offered_test_holds(test, Value::null())) {
            if (!held.listing && read_where_) rows = filtered_rows(d->table, test, *c, step.reads);
            if (!rows) {
                const Listing listed = listed_rows(test.property);
                const RowStore& stored = this->rows(d->table, *c);
                rows.emplace();
                Value cell;
                for (std::size_t i = 0; i < listed.size(); ++i) {
                    const bool held = stored.cell_into(listed[i], *c, cell);
                    const std::optional<bool> holds = held ? offered_test_holds(test, cell) : std::nullopt;
                    if (!holds) {
                        rows.reset();
                        break;
                    }
                    if (*holds) rows->push_back(listed[i]);
                }
            }
        }
    }
    const bool applied = rows.has_value();
    StepCandidates answer;
    if (rows) {
        answer.candidates.reserve(rows->size());
        for (std::uint32_t r : *rows) answer.candidates.emplace_back(row_node(d->table, r), 1);
    } else {
        // The executor tests the rows itself; it lists them itself unless the read can be narrowed.
        if (!step.reads) return std::nullopt;
        const Listing listed = listed_rows(std::nullopt);
        answer.candidates.reserve(listed.size());
        for (std::size_t i = 0; i < listed.size(); ++i) answer.candidates.emplace_back(row_node(d->table, listed[i]), 1);
    }
    answer.applied.assign(step.tests.size(), applied ? 1 : 0);
    return answer;
}

void RelationalModel::prefetch(std::span<const NodeId> nodes, std::uint8_t direction) const {
    // Stored rows grouped by table, in the given order within a group.
    std::map<std::size_t, std::vector<std::uint32_t>> groups;
    for (NodeId node : nodes) {
        std::optional<Decoded> d = decode(node);
        if (!d || d->kind != Kind::Row) continue;
        if (std::optional<std::uint32_t> row = stored_row(*d)) groups[d->table].push_back(*row);
    }
    if (!read_keyed_) return;
    for (const auto& [t, rows] : groups) {
        if (direction == 0) {
            for (const ReferenceSpec& ref : tables_[t].spec.references) {
                const RowStore& from = this->rows(t, ref.column);
                std::optional<std::size_t> u = table_named(ref.target);
                if (!u || !keyed_usable(*u)) continue;
                std::optional<std::uint32_t> column;
                if (!ref.target_column.empty()) {
                    column = column_named(*u, ref.target_column);
                    if (!column) continue;
                }
                std::vector<Value> keys;
                keys.reserve(rows.size());
                for (std::uint32_t row : rows) keys.push_back(from.cell(row, ref.column).value_or(Value()));
                keyed_read(*u, column, keys);
            }
            continue;
        }
        const std::string& target = tables_[t].spec.name;
        for (std::size_t p : shown_) {
            for (const ReferenceSpec& ref : tables_[p].spec.references) {
                if (!keyed_usable(p)) break;
                if (ref.target != target) continue;
                std::vector<Value> keys;
                for (std::uint32_t row : rows)
                    if (std::optional<Value> key = cell_value(t, row, ref.target_column)) keys.push_back(*key);
                keyed_read(p, ref.column, keys);
            }
        }
    }
}

}  // namespace tolvo
