// The relational model shared by every table-shaped source: the tables a
// backend declares, the rows read so far, and the row sources through which
// it asks its backend for more. Tables are fixed at construction; rows are
// read on demand (lazy model) or given whole (eager model), and once stored
// are never removed or changed.
//
// The tree is the root, one node per table, the rows of a table in the order
// they were listed, and one node per non-null cell of a row. Node ids pack
// (table + 1) << 44 | (row + 1) << 12 | (column + 1).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/value/value.h"
#include "relational/held_table.h"
#include "relational/row_index.h"
#include "relational/row_store.h"
#include "relational/snapshot.h"

namespace tolvo {

// One reference column: its cells name rows of `target` by the value of the
// target's column `target_column`, or by the target row's name when that is
// empty.
struct ReferenceSpec {
    std::string target;
    std::uint32_t column = 0;
    std::string target_column;

    bool operator==(const ReferenceSpec&) const = default;
};

// What a backend declares of one table.
struct TableSpec {
    std::optional<std::uint32_t> key;  // the column whose cells name the rows
    std::string name;
    std::vector<std::string> columns;
    std::vector<ReferenceSpec> references;
    // Each column's type as the schema declares it ("" for none), where the backend has one.
    std::vector<std::string> declared_types = {};
    // The source's own number for this form of the table, where it tells apart forms that differ
    // in what it alone knows (a column's type); 0 where it numbers none.
    std::uint64_t form = 0;
    // The key is the row's own integer number: every row has one, and no two rows share it.
    bool key_is_rowid = false;

    bool operator==(const TableSpec&) const = default;
};

struct EqualityFilter {
    std::uint32_t column = 0;
    Value value;
};

struct RelationalTable {
    TableSpec spec;
    HeldTable held;
};

// A row source's failure.
using ReadFailure = std::optional<std::string>;
// Every row of a table, stored into `into` as they are read.
using ReadTable = std::function<ReadFailure(std::size_t table, const TableSpec& spec, RowStore& into)>;
// The rows whose cell in `column` (none: the key column) is one of the keys;
// extra rows may come too.
using ReadKeyed = std::function<ReadFailure(std::size_t table, const TableSpec& spec,
                                            std::optional<std::uint32_t> column, const std::vector<Value>& keys,
                                            RowStore& into)>;
// What a read of some of a table's columns gave: `declined` when the source cannot read the
// table so (nothing it stored is used), else the read's failure, if any.
struct ColumnsRead {
    bool declined = false;
    ReadFailure failure;
};
// Every row of a table, as `ReadTable` gives them, but of each row only the cells of `columns`
// (ascending column indexes, the key's among them) and Null in the gaps between them. The model
// asks it only of tables with a key; a source reads so only tables whose rows it names apart
// from each other by names that a later read gives the same rows again.
using ReadColumns = std::function<ColumnsRead(std::size_t table, const TableSpec& spec,
                                              std::span<const std::uint32_t> columns, RowStore& into)>;
struct RowFilter;
// Every row of a table in the order of a whole read, as `ReadColumns` reads a table, handed over
// as each is stepped to and stored nowhere: of each row the cells of `columns` (in the order
// given) written into `places`, one for each, then `row.row` called (`row.expect` first, where
// the source can tell how many rows are to come). With a filter (its column among `columns`),
// only rows that may pass it, as `ReadWhere` reads them: every row that passes and perhaps
// others, which the model tests. A source declines, before it writes anything, the tables whose
// whole read's order it cannot give so, and the filters it cannot apply.
using StreamColumns = std::function<ColumnsRead(std::size_t table, const TableSpec& spec,
                                                std::span<const std::uint32_t> columns, const RowFilter* filter,
                                                std::span<Value* const> places, const RowReceiver& row)>;
using EstimateRows = std::shared_ptr<const std::function<std::expected<Estimate, std::string>(
    std::size_t table, const TableSpec& spec, const std::vector<EqualityFilter>& filters)>>;
// A comparison a source may apply as it reads: the rows whose cell in
// `column` may compare with `literal` as `op` asks (the operator codes of a
// step's value test); without a literal, every row. With `column_only`
// only that column's cell of each row is wanted; else, when `columns` is not
// empty, only the cells of those columns (as `ReadColumns` reads them).
struct RowFilter {
    std::uint32_t column = 0;
    std::uint8_t op = 0;
    const Value* literal = nullptr;
    bool column_only = false;
    std::span<const std::uint32_t> columns = {};
};
// Stores into `into`, in the order of a whole read, the rows that may pass
// the filter: every row that passes, and perhaps others, each named apart
// from every other row of the table; with `column_only`, into a store one
// cell wide, in any order. False when the source cannot filter the table so;
// what it stored is then not used.
using ReadWhere = std::function<bool(std::size_t table, const TableSpec& spec, const RowFilter& filter, RowStore& into)>;
// The number of rows whose cell passes the filter exactly as the language
// judges it, when the source can count them so without handing them over;
// none when it cannot.
using CountWhere =
    std::function<std::optional<std::uint64_t>(std::size_t table, const TableSpec& spec, const RowFilter& filter)>;
// The answer the aggregate `aggregate` ("sum", "min" or "max") gives over the cells in
// `column` of the rows that pass the filter (without a literal: every row), read in the order
// of a whole read, null cells left out, exactly as the language's aggregate gives it; none when
// the source cannot give that answer so, or no cell would be read.
using AggregateWhere = std::function<std::optional<Value>(std::size_t table, const TableSpec& spec,
                                                          std::uint32_t column, const RowFilter& filter,
                                                          std::string_view aggregate)>;
// An SQL condition (no WHERE) whose placeholders $1, $2, ... stand for the
// parameters, bound as texts. Not named SqlCondition: the SQL translator's
// condition tree holds that name, and two types of one name in one program
// share their code (its destructor freed the one as the other).
struct SqlFetchCondition {
    std::string text;
    std::vector<std::string> parameters;
    std::optional<std::uint32_t> column;  // the column the parameters are compared with, if one
};
// The rows of a table that meet an SQL condition (none: every row).
using FetchRows = std::function<ReadFailure(std::size_t table, const TableSpec& spec,
                                            const SqlFetchCondition* condition, RowStore& into)>;

// The source's tables as they are now: the version of them (a text that changes as they do), and
// the tables, read where that is not the version `known` the model took last (another program
// dropped, renamed or added a column, or a table). None where they cannot be read: they are taken
// as they were. Asked in the snapshot of the query under way, once for each moment of the database.
struct SourceTables {
    std::string version;
    std::optional<std::vector<TableSpec>> specs;
};
using RefreshTables = std::function<std::optional<SourceTables>(const std::string& known)>;

// The most keys one call of the keyed reader is given.
inline constexpr std::size_t kKeysPerCall = 400;

// The widths of the node id's fields.
inline constexpr std::uint64_t kMaxTables = (std::uint64_t{1} << 20) - 1;
inline constexpr std::uint64_t kMaxRows = (std::uint64_t{1} << 32) - 1;
inline constexpr std::uint64_t kMaxColumns = (std::uint64_t{1} << 12) - 1;

inline constexpr NodeId table_node(std::uint64_t table) { return (table + 1) << 44; }
inline constexpr NodeId row_node(std::uint64_t table, std::uint64_t row) {
    return table_node(table) | ((row + 1) << 12);
}
inline constexpr NodeId cell_node(std::uint64_t table, std::uint64_t row, std::uint64_t column) {
    return row_node(table, row) | (column + 1);
}

// Why a schema cannot be shown: more tables or columns than node ids can
// name. None when every table and column is addressable.
std::optional<std::string> unaddressable_schema(std::span<const TableSpec> specs);

// The digits that follow the first `marker` in `text`, as a number; none when
// there are none or they overflow.
std::optional<std::uint64_t> number_after(std::string_view text, std::string_view marker);

class RelationalModel {
public:
    RelationalModel(std::vector<TableSpec> specs, ReadTable read_table);
    RelationalModel with_keyed_reader(ReadKeyed read_keyed) &&;
    RelationalModel with_estimator(EstimateRows estimate_rows) &&;
    RelationalModel with_filtered_reader(ReadWhere read_where) &&;
    RelationalModel with_filtered_counter(CountWhere count_where) &&;
    RelationalModel with_filtered_aggregator(AggregateWhere aggregate_where) &&;
    RelationalModel with_column_reader(ReadColumns read_columns) &&;
    RelationalModel with_column_streamer(StreamColumns stream_columns) &&;
    // Reads of a live source, made in the snapshot of the query under way.
    RelationalModel with_snapshot(std::shared_ptr<QuerySnapshot> snapshot) &&;
    // A source whose tables may change: a query finds its tables as they are in its snapshot.
    // `version` is the version of the tables the model was made with.
    RelationalModel with_table_refresher(RefreshTables refresh, std::string version) &&;

    RelationalModel(RelationalModel&&) = default;
    RelationalModel& operator=(RelationalModel&&) = default;

    // Every table the model ever held, those another program has since changed among them (nodes
    // handed out keep naming them).
    std::size_t table_count() const { return tables_.size(); }
    const TableSpec& spec(std::size_t table) const { return tables_[table].spec; }
    // The table of that name as the source has it now.
    std::optional<std::size_t> table_named(std::string_view name) const;
    std::optional<std::uint32_t> column_named(std::size_t table, std::string_view name) const;
    // The loaded state, read-only, for questions that read nothing.
    const TableRows& rows_state(std::size_t table) const { return tables_[table].held.view(); }

    // The table's listing, reading it whole first when it has none; a failed
    // read is recorded for the run and gives no rows, the table left unlisted, so
    // that the next call reads it again.
    Listing listing(std::size_t table) const;
    // The listing as `listing` gives it, the table read (when it is read now) with only the
    // key and the named properties of each row where the source can read it so; the other cells
    // are read when they are first asked for.
    Listing listing_reading(std::size_t table, std::span<const std::string> properties) const;
    // Stores the rows of one whole read as the table's listing.
    void absorb_rows(std::size_t table, RowStore rows) const;
    std::uint32_t stored_rows(std::size_t table) const { return tables_[table].held.view().rows.size(); }
    // The stored rows, each with its cell in `column` (every cell with none): rows stored
    // without it are completed first. Completing rows rewrites the store, so a view of a cell
    // taken before a call that may complete rows is not used after it.
    const RowStore& rows(std::size_t table, std::optional<std::uint32_t> column = std::nullopt) const;
    bool keyed_usable(std::size_t table) const;
    // A stored row's cell in the named column; the row's own value for the
    // empty name (key cell, else Int rowid, else Null); none without that column.
    std::optional<Value> cell_value(std::size_t table, std::uint32_t row, std::string_view column) const;
    // A stored row's name: its key cell's display text, else its rowid, else 0.
    std::string row_name(std::size_t table, std::uint32_t row) const;
    // The last stored row of that name.
    std::optional<std::uint32_t> stored_named(std::size_t table, std::string_view name) const;

    // Keyed lookups: true when the keys were served by keyed reads, false
    // when the table was (or now is) read whole.
    bool keyed_read(std::size_t table, std::optional<std::uint32_t> column, std::span<const Value> keys) const;
    std::vector<std::uint32_t> rows_where(std::size_t table, std::uint32_t column, const Value& value) const;
    std::optional<std::uint32_t> row_named(std::size_t table, const std::string& name, const Value& key) const;
    std::optional<NodeId> find_row(std::string_view table, std::string_view column, const Value& value) const;

    // Navigation.
    std::optional<std::string> name(NodeId node) const;
    std::optional<NodeId> parent(NodeId node) const;
    std::vector<NodeId> children(NodeId node) const;
    std::vector<NodeId> children_named(NodeId node, std::string_view name) const;
    std::optional<Value> property(NodeId node, std::string_view name) const;
    // What `property` gives, written over `place` (a text into the text it holds); false, with
    // `place` as it was, where it gives none.
    bool property_into(NodeId node, std::string_view name, Value& place) const;
    std::optional<Value> default_value(NodeId node) const;
    std::optional<Value> metadata(NodeId node, std::string_view key) const;
    // The key column of the table named so where the key is each row's own integer number.
    std::optional<std::uint32_t> rowid_key(std::string_view table) const;
    std::string locator(NodeId node) const;

    // References.
    std::optional<bool> reference_presence(NodeId from, NodeId to) const;
    std::vector<std::string> reference_properties(NodeId from, NodeId to) const;
    bool is_plain_property(NodeId node, std::string_view property) const;
    std::optional<std::string> reference_label(NodeId node) const;
    std::optional<NodeId> resolve(NodeId node, std::string_view property, std::optional<std::string_view> label) const;
    std::vector<Link> links(NodeId node) const;
    std::vector<Link> backlinks(NodeId node) const;
    std::optional<std::vector<NodeId>> referrers(NodeId node, std::optional<std::string_view> property,
                                                 std::optional<std::string_view> label) const;
    std::optional<std::vector<NodeId>> resolve_text(std::string_view scope, std::string_view property,
                                                    NodeId node) const;

    // Plan hooks and batch reads.
    std::optional<std::vector<std::uint8_t>> node_at_path(std::span<const std::string> names,
                                                          const StepRequest& step) const;
    std::optional<Estimate> walk_path(std::span<const std::string> names, const StepRequest& step) const;
    // The rows of a table step whose one test compares a column with a
    // plain literal, judged as the executor judges it; none for every other
    // step.
    std::optional<StepCandidates> children_for_step(NodeId node, const StepRequest& step) const;
    // The number of rows of a table step: of a listed table without a test, of the rows
    // that pass one test as `children_for_step` judges it, or of the rows whose reference
    // leads to a row that passes it.
    std::optional<std::uint64_t> push_down(NodeId node, const StepRequest& step) const;
    void prefetch(std::span<const NodeId> nodes, std::uint8_t direction) const;
    // The aggregate of a column over the rows of a table step without a test or with one plain
    // test, given by the source while the table is not listed; none for every other step.
    std::optional<Value> aggregate_down(NodeId node, const StepRequest& step, std::string_view property,
                                        std::string_view aggregate) const;
    // The cells of the named columns of every row of a table step without a test or with one
    // plain test of a column, handed over as the source reads them (`StreamColumns`), where they
    // are what a whole read would list (`may_stream`); with the test, the rows that pass it as the
    // walk judges them. Declined for every other step, a name that is no column, or a source that
    // cannot read so.
    StreamedRows stream_properties(NodeId node, const StepRequest& step, std::span<const std::string_view> names,
                                   std::span<Value* const> places, const RowReceiver& row) const;

private:
    enum class Kind : std::uint8_t { Root, Table, Row, Cell };
    struct Decoded {
        Kind kind = Kind::Root;
        std::size_t table = 0;
        std::uint32_t row = 0;
        std::uint32_t column = 0;
    };
    // None for an id that names no node; the row is not checked.
    std::optional<Decoded> decode(NodeId node) const;
    // The stored row a row or cell node names.
    std::optional<std::uint32_t> stored_row(const Decoded& d) const;
    // The row's name, in `scratch` where it is not held as text.
    static std::string_view name_in(const TableSpec& spec, const RowStore& rows, std::uint32_t row,
                                    std::string& scratch);
    std::string_view name_text(std::size_t table, std::uint32_t row, std::string& scratch) const;
    const NameIndex& names(std::size_t table) const;
    // Appends a row of a keyed read unless one of its name is stored; its index.
    std::uint32_t store_keyed_row(std::size_t table, const RowStore& fetched, std::uint32_t row) const;
    // Appends a row under its name; false when no more rows can be addressed.
    bool append_row(std::size_t table, const RowStore& fetched, std::uint32_t row) const;
    const TextPositions& listed_positions(std::size_t table, std::uint32_t column) const;
    // The filter a source may apply for one test of a step: a test of a column of the table read
    // directly (not through a reference) that the plain rule judges for every cell, a null one
    // among them, so that each row it lets through can be judged again; none for another test.
    std::optional<RowFilter> pushable_filter(std::size_t table, const StepValueTest& test) const;
    // The rows of one filtered read that pass the test, stored; none when
    // they cannot be told apart by name from the rows a whole read would give.
    // With `reads`, the read asks only the key, the tested column and those
    // properties of each row.
    std::optional<std::vector<std::uint32_t>> filtered_rows(std::size_t table, const StepValueTest& test,
                                                            std::uint32_t column,
                                                            const std::optional<std::vector<std::string>>& reads) const;
    // How many of the rows `row_at(0)`, `row_at(1)`, ... give pass the test (UINT32_MAX skips a
    // position, none ends them); none when a cell is of a kind the plain rule cannot judge.
    // The rows whose reference in the test's property leads to a row that passes the test.
    // `listed` is the table's listing as the query answers from it.
    std::optional<std::uint64_t> count_through(std::size_t table, const std::optional<Listing>& listed,
                                               const StepValueTest& test) const;
    template <class NextRow>
    static std::optional<std::uint64_t> count_passing(const RowStore& rows, std::uint32_t column,
                                                      const StepValueTest& test, NextRow&& row_at);

    // The columns a read asks for the named properties of a table's rows: the key's, the
    // named ones and `also`, ascending; none when that is every column or the table has no key.
    std::optional<std::vector<std::uint32_t>> asked_columns(std::size_t table, std::span<const std::string> properties,
                                                            std::optional<std::uint32_t> also) const;
    // Notes the rows stored from `first` on as lacking the columns not in `columns`.
    void note_partial(std::size_t table, std::uint32_t first, std::span<const std::uint32_t> columns) const;
    // Reads again, whole, the rows stored without some of their cells, and stores them whole.
    void complete_rows(std::size_t table) const;

    // Whether the table holds anything read from its source: rows, or keys asked.
    bool holds(std::size_t table) const;
    // Whether the last read was made at the moment everything the table holds was read at.
    bool read_at_held_moment(std::size_t table) const;
    // Whether the last read, which stores nothing, agrees with what the table holds: it holds
    // nothing, or the read was made at its moment.
    bool agrees_with_held(std::size_t table) const {
        return read_at_.has_value() && (!holds(table) || read_at_held_moment(table));
    }
    // Whether what the last read gave may be stored beside what the table holds: it holds
    // nothing yet (the read's moment becomes the table's), or the read was made at its moment.
    bool may_store_read(std::size_t table) const;
    // Whether rows the last read gave by key may be stored beside the rows held: each is whole,
    // of the read's moment, and the moment of the rows held stays theirs.
    bool may_store_rows_beside(std::size_t table) const;
    // Whether the rows of the last read may be handed out as they come, none stored: the table
    // holds nothing, or the read was made at the moment of what it holds (the same rows), or the
    // run has used none of its rows (a walk would list the table as this read gives it, and
    // answer the same).
    bool may_stream(std::size_t table) const;
    // What the table holds, for the questions that answer nothing from it (`HeldTable::view`).
    const TableRows& view(std::size_t table) const { return tables_[table].held.view(); }
    // The table's held state as the query under way answers from it, its use noted: at the run's
    // first use, what the table holds from an earlier moment is first let go, or set aside for the
    // table as the run reads it (`meet_moment`). Every road that answers from what a table holds
    // takes the state from here.
    const TableRows& current(std::size_t table) const;
    // Brings what the table holds to the moment of the query under way; false, the run failed,
    // where that moment cannot be had.
    bool meet_moment(std::size_t table) const;
    // Reads the table whole again and takes the read as `adopt_whole_read` does; false, the run
    // failed, where the read failed or it could not be taken.
    bool read_again(std::size_t table) const;
    bool used_in_run(std::size_t table) const;
    // The number of the query under way (the host's call, else the outermost run); 0 outside any.
    static std::uint64_t query_serial();
    // Takes the last read, a whole read of the table, into a table that holds rows. Unless it was
    // made at the moment the rows held were read at, every row the document answers from must
    // come again with the cells held. A row changed or gone fails the run where the run's answer
    // already rests on the table's rows; else the table is listed as the read gives it. The rows
    // held are completed from it, and an unlisted table is listed by it.
    bool adopt_whole_read(std::size_t table, RowStore fetched) const;
    // Drops, within the operation `rollback` takes back, the rows held that the listing leaves
    // out, where nothing can name them any more.
    void let_go_unlisted(std::size_t table, HeldRollback& rollback) const;

    // Row sources run one at a time and never see the table's state. Each call is made in the
    // snapshot of the query under way, whose moment it notes in `read_at_`; where the snapshot
    // cannot be had, the call is not made and `failed` of its message answers.
    template <class Call, class Failed>
    auto at_one_moment(std::size_t table, Call&& call, Failed&& failed) const;
    ReadFailure call_read_table(std::size_t table, RowStore& into) const;
    ColumnsRead call_read_columns(std::size_t table, std::span<const std::uint32_t> columns, RowStore& into) const;
    // What a streamed read came to; a failure recorded for the run, as a failed whole read's.
    StreamedRows streamed(const ColumnsRead& done, std::size_t table) const;
    ColumnsRead call_stream_columns(std::size_t table, std::span<const std::uint32_t> columns, const RowFilter* filter,
                                    std::span<Value* const> places, const RowReceiver& row) const;
    ReadFailure call_read_keyed(std::size_t table, std::optional<std::uint32_t> column, const std::vector<Value>& keys,
                                RowStore& into) const;
    bool call_read_where(std::size_t table, const RowFilter& filter, RowStore& into) const;
    std::optional<std::uint64_t> call_count_where(std::size_t table, const RowFilter& filter) const;
    std::optional<Value> call_aggregate_where(std::size_t table, std::uint32_t column, const RowFilter& filter,
                                              std::string_view aggregate) const;

    // Meets a change the source made to its tables: a table whose columns changed, or which is
    // new, is a table of its own from now on, its old form left to the nodes handed out before.
    void meet_table_changes() const;
    void adopt_tables(std::vector<TableSpec> specs) const;

    // A deque, so that a table added when the source changed moves none held before.
    mutable std::deque<RelationalTable> tables_;
    // The tables the source has now, in its order.
    mutable std::vector<std::size_t> shown_;
    RefreshTables refresh_tables_;
    // The moment the tables were last asked at, and the version of them taken then.
    mutable std::optional<std::string> tables_moment_;
    mutable std::string tables_version_;
    ReadTable read_table_;
    ReadKeyed read_keyed_;
    ReadWhere read_where_;
    ReadColumns read_columns_;
    StreamColumns stream_columns_;
    CountWhere count_where_;
    AggregateWhere aggregate_where_;
    EstimateRows estimate_rows_;
    std::shared_ptr<QuerySnapshot> snapshot_;
    mutable std::optional<std::string> read_at_;
    mutable std::unordered_map<std::string, Estimate> estimate_cache_;  // "table|filter text"
    mutable bool in_source_ = false;
    // The last columns found by name: a query reads the same few properties of row after row.
    struct ColumnHit {
        std::size_t table = SIZE_MAX;
        const char* name = nullptr;
        std::uint32_t column = 0;
    };
    mutable std::array<ColumnHit, 4> column_hits_{};
    mutable std::uint32_t next_hit_ = 0;
};

// A model over an SQL backend: whole reads and IN-list keyed reads through one
// row source; `quote_ident` writes a column name as an identifier.
RelationalModel relational_from_sql(std::vector<TableSpec> specs, FetchRows fetch_rows,
                                    std::string (*quote_ident)(std::string_view));

// The row source of a model over tables held in memory, which lists every
// table at construction: calling it is an internal fault.
ReadFailure eager_model_refetch(std::size_t table, const TableSpec& spec, RowStore& into);

// A model over tables held whole in memory: every table is listed at once and
// the model never reads.
RelationalModel relational_from_tables(std::vector<std::pair<TableSpec, std::vector<FetchedRow>>> tables);

}  // namespace tolvo
