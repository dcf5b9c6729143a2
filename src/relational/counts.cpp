// The rows of a table step the model counts itself: of a listed table, of the
// rows that pass one plain test, and of the rows whose reference leads to a
// row that passes one.

#include <algorithm>

#include "core/adapter/step_offer.h"
#include "exec/run/frame.h"
#include "relational/model.h"

namespace tolvo {

namespace {

// The first listed row of each key, looked up by the key's number, when every
// listed key cell is an Int or blank and the keys span at most four slots a row.
struct DenseKeys {
    std::int64_t low = 0;
    std::vector<std::uint32_t> rows;  // UINT32_MAX where no row has the key

    static std::optional<DenseKeys> of(const RowStore& store, const Listing& listed, std::uint32_t column) {
        std::int64_t low = INT64_MAX;
        std::int64_t high = INT64_MIN;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            if (store.blank(listed[i], column)) continue;
            const std::optional<std::int64_t> n = store.int_cell(listed[i], column);
            if (!n) return std::nullopt;
            low = std::min(low, *n);
            high = std::max(high, *n);
        }
        DenseKeys out;
        if (low > high) return out;
        if (static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) >= 4 * std::uint64_t{listed.size()})
            return std::nullopt;
        out.low = low;
        out.rows.assign(static_cast<std::size_t>(high - low) + 1, UINT32_MAX);
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const std::optional<std::int64_t> n = store.int_cell(listed[i], column);
            if (!n) continue;
            std::uint32_t& slot = out.rows[static_cast<std::size_t>(*n - low)];
            if (slot == UINT32_MAX) slot = listed[i];
        }
        return out;
    }

    std::optional<std::uint32_t> row_of(std::int64_t n) const {
        if (n < low || static_cast<std::uint64_t>(n) - static_cast<std::uint64_t>(low) >= rows.size()) return std::nullopt;
        const std::uint32_t row = rows[static_cast<std::size_t>(n - low)];
        if (row == UINT32_MAX) return std::nullopt;
        return row;
    }
};

}  // namespace

template <class NextRow>
std::optional<std::uint64_t> RelationalModel::count_passing(const RowStore& rows, std::uint32_t column,
                                                            const StepValueTest& test, NextRow&& row_at) {
    std::uint64_t count = 0;
    for (std::uint32_t i = 0;; ++i) {
        const std::optional<std::uint32_t> row = row_at(i);
        if (!row) return count;
        if (*row == UINT32_MAX) continue;
        const std::optional<Value> cell = rows.cell(*row, column);
        const std::optional<bool> holds = cell ? offered_test_holds(test, *cell) : std::nullopt;
        if (!holds) return std::nullopt;
        if (*holds) ++count;
    }
}

std::optional<RowFilter> RelationalModel::pushable_filter(std::size_t table, const StepValueTest& test) const {
    const std::optional<std::uint32_t> column = column_named(table, test.property);
    if (!test.through.empty() || !column || !offered_test_holds(test, Value::null())) return std::nullopt;
    return RowFilter{*column, test.form == 0 ? std::uint8_t{0} : test.op, test.value};
}

std::optional<std::uint64_t> RelationalModel::push_down(NodeId node, const StepRequest& step) const {
    std::optional<Decoded> d = decode(node);
    if (!d || d->kind != Kind::Table || step.name || step.descendants || step.tests.size() > 1) return std::nullopt;
    // Counted from rows held only once they are known to be the table as the query reads it.
    const TableRows& held = current(d->table);
    const std::optional<Listing>& listed = held.listing;
    if (step.tests.empty()) {
        if (listed) return listed->size();
        // Counted by the source where it can, at the moment of the rows held: a table not listed
        // is not read whole to be counted.
        const std::optional<std::uint64_t> counted = call_count_where(d->table, RowFilter{0, 0, nullptr, true});
        if (!counted || !agrees_with_held(d->table)) return std::nullopt;
        return counted;
    }
    const StepValueTest& test = step.tests.front();
    if (!test.through.empty()) return count_through(d->table, listed, test);
    std::optional<RowFilter> filter = pushable_filter(d->table, test);
    if (!filter) return std::nullopt;
    const std::uint32_t c = filter->column;
    if (listed) {
        // Distinct rows, as the walk counts its nodes.
        std::vector<bool> seen(held.rows.size());
        return count_passing(rows(d->table, c), c, test, [&](std::uint32_t i) -> std::optional<std::uint32_t> {
            if (i >= listed->size()) return std::nullopt;
            const std::uint32_t row = (*listed)[i];
            if (seen[row]) return UINT32_MAX;
            seen[row] = true;
            return row;
        });
    }
    // Counted by the source, else a filtered read whose rows are counted and dropped; either only
    // at the moment the rows held were read at.
    filter->column_only = true;
    if (std::optional<std::uint64_t> counted = call_count_where(d->table, *filter)) {
        if (!agrees_with_held(d->table)) return std::nullopt;
        return counted;
    }
    if (!read_where_) return std::nullopt;
    RowStore fetched(1);
    if (!call_read_where(d->table, *filter, fetched) || !agrees_with_held(d->table)) return std::nullopt;
    return count_passing(fetched, 0, test, [&](std::uint32_t i) -> std::optional<std::uint32_t> {
        if (i >= fetched.size()) return std::nullopt;
        return i;
    });
}

std::optional<Value> RelationalModel::aggregate_down(NodeId node, const StepRequest& step, std::string_view property,
                                                    std::string_view aggregate) const {
    std::optional<Decoded> d = decode(node);
    if (!d || d->kind != Kind::Table || step.name || step.descendants || step.joined || step.tests.size() > 1)
        return std::nullopt;
    // A listed table (let go, or listed again, first where it changed) is aggregated from its rows, which costs
    // nothing more to read.
    if (current(d->table).listing) return std::nullopt;
    const std::optional<std::uint32_t> c = column_named(d->table, property);
    if (!c) return std::nullopt;
    RowFilter filter{*c, 0, nullptr, true};
    if (!step.tests.empty()) {
        const std::optional<RowFilter> tested = pushable_filter(d->table, step.tests.front());
        if (!tested) return std::nullopt;
        filter = *tested;
        filter.column_only = true;
    }
    std::optional<Value> answer = call_aggregate_where(d->table, *c, filter, aggregate);
    if (!answer || !agrees_with_held(d->table)) return std::nullopt;
    return answer;
}

StreamedRows RelationalModel::stream_properties(NodeId node, const StepRequest& step,
                                                std::span<const std::string_view> names,
                                                std::span<Value* const> places,
                                                const RowReceiver& row) const {
    std::optional<Decoded> d = decode(node);
    // Rows handed over are held nowhere: records of them are left to the walk, which keeps the
    // rows it reads for the host's next reads.
    if (!d || d->kind != Kind::Table || step.name || step.descendants || step.joined || step.handed_over ||
        step.tests.size() > 1 ||
        !stream_columns_ || names.size() != places.size())
        return StreamedRows::Declined;
    const std::size_t table = d->table;
    std::vector<std::uint32_t> columns;
    columns.reserve(names.size() + 1);
    for (std::string_view name : names) {
        const std::optional<std::uint32_t> c = column_named(table, name);
        if (!c) return StreamedRows::Declined;
        columns.push_back(*c);
    }
    if (step.tests.empty()) return streamed(call_stream_columns(table, columns, nullptr, places, row), table);
    // One test of a column, judged by the rule the walk judges a row's cell by, over the tested
    // cell read beside the others: only a test that rule judges for every plain cell (a Null one
    // among them) is taken, so that no row read can go unjudged.
    const StepValueTest& test = step.tests.front();
    const std::optional<RowFilter> filter = pushable_filter(table, test);
    if (!filter) return StreamedRows::Declined;
    columns.push_back(filter->column);
    Value cell;
    std::vector<Value*> all(places.begin(), places.end());
    all.push_back(&cell);
    bool unjudged = false;
    // How many rows pass is not known before they come.
    const RowReceiver passing{{}, [&] {
                                  const std::optional<bool> holds = offered_test_holds(test, cell);
                                  if (!holds) unjudged = true;
                                  else if (*holds && !unjudged) row.row();
                              }};
    const StreamedRows done = streamed(call_stream_columns(table, columns, &*filter, all, passing), table);
    if (done == StreamedRows::Read && unjudged) {
        record_run_error("loading table '" + tables_[table].spec.name + "': a cell the filter could not judge");
        return StreamedRows::Failed;
    }
    return done;
}

StreamedRows RelationalModel::streamed(const ColumnsRead& done, std::size_t table) const {
    if (done.declined) return StreamedRows::Declined;
    if (done.failure) {
        // As a failed whole read: recorded for the run.
        record_run_error("loading table '" + tables_[table].spec.name + "': " + *done.failure);
        return StreamedRows::Failed;
    }
    return StreamedRows::Read;
}

std::optional<std::uint64_t> RelationalModel::count_through(std::size_t table, const std::optional<Listing>& listed,
                                                            const StepValueTest& test) const {
    // The reference resolution follows without a label: the column's first reference.
    std::optional<std::uint32_t> c = column_named(table, test.property);
    if (!c || !offered_test_holds(test, Value::null())) return std::nullopt;
    const ReferenceSpec* ref = nullptr;
    for (const ReferenceSpec& r : tables_[table].spec.references) {
        if (r.column == *c) {
            ref = &r;
            break;
        }
    }
    if (!ref) return std::nullopt;
    std::optional<std::size_t> t = table_named(ref->target);
    std::optional<std::uint32_t> judged_column = t ? column_named(*t, test.through) : std::nullopt;
    std::optional<std::uint32_t> key_column =
        t && !ref->target_column.empty() ? column_named(*t, ref->target_column) : std::nullopt;
    if (!judged_column || (!ref->target_column.empty() && !key_column)) return std::nullopt;
    // With the target listed, every lookup below reads nothing.
    const Listing targets = listing(*t);
    // A target that could not be listed (its read failed, or it changed) has failed the run already.
    if (!view(*t).listing) return std::nullopt;
    if (key_column) rows(*t, *key_column);
    const RowStore& target_rows = rows(*t, *judged_column);
    const std::optional<DenseKeys> dense =
        key_column ? DenseKeys::of(target_rows, targets, *key_column) : std::nullopt;
    // Per target row: 0 not judged yet, 1 fails, 2 passes.
    std::vector<std::uint8_t> verdicts(target_rows.size(), 0);
    std::string scratch;
    // The row the reference in a cell leads to, found as `find_row` finds it.
    auto target_of = [&](const RowStore& rows, std::uint32_t row, std::uint32_t column) -> std::optional<std::uint32_t> {
        if (rows.blank(row, column)) return std::nullopt;
        if (dense)
            if (const std::optional<std::int64_t> n = rows.int_cell(row, column)) return dense->row_of(*n);
        const std::optional<std::string_view> text = rows.cell_display(row, column, scratch);
        if (!text) return std::nullopt;
        if (!key_column) return stored_named(*t, *text);
        const std::vector<std::uint32_t> found = listed_positions(*t, *key_column).find(
            *text, [&](std::uint32_t p, std::string& s) { return target_rows.cell_display(targets[p], *key_column, s); });
        if (found.empty()) return std::nullopt;
        return targets[found.front()];
    };
    // Whether the reference in the cell leads to a row that passes; none when one cannot be judged.
    auto passes = [&](const RowStore& rows, std::uint32_t row, std::uint32_t column) -> std::optional<bool> {
        const std::optional<std::uint32_t> target = target_of(rows, row, column);
        if (!target) return false;
        std::uint8_t& verdict = verdicts[*target];
        if (verdict == 0) {
            const std::optional<Value> cell = target_rows.cell(*target, *judged_column);
            const std::optional<bool> holds = cell ? offered_test_holds(test, *cell) : std::nullopt;
            if (!holds) return std::nullopt;
            verdict = *holds ? 2 : 1;
        }
        return verdict == 2;
    };
    std::uint64_t count = 0;
    if (listed) {
        const RowStore& rows = this->rows(table, *c);
        std::vector<bool> seen(rows.size());
        for (std::size_t i = 0; i < listed->size(); ++i) {
            const std::uint32_t row = (*listed)[i];
            if (seen[row]) continue;
            seen[row] = true;
            const std::optional<bool> holds = passes(rows, row, *c);
            if (!holds) return std::nullopt;
            count += *holds;
        }
        return count;
    }
    // The column alone, of every row, counted and dropped.
    if (!read_where_) return std::nullopt;
    RowStore cells(1);
    if (!call_read_where(table, RowFilter{*c, 0, nullptr, true}, cells) || !agrees_with_held(table))
        return std::nullopt;
    for (std::uint32_t row = 0; row < cells.size(); ++row) {
        const std::optional<bool> holds = passes(cells, row, 0);
        if (!holds) return std::nullopt;
        count += *holds;
    }
    return count;
}

}  // namespace tolvo
