// What the document holds of one table, and the one way to it. A road that answers a query from
// what is held takes it from `current`, which at the query's first use of the table has the
// model bring it to the query's moment (let go, read again, or set aside), so that no road answers
// from rows of an earlier moment. `view` serves the questions that answer nothing from the rows:
// whether anything is held, what a read may be stored beside, and the cells of the rows that
// nodes handed out name (a node keeps what it read). Everything that changes what is held is one of the
// named operations below; `HeldRollback` takes an operation's changes back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "relational/row_index.h"
#include "relational/row_store.h"

namespace tolvo {

// A table's listing: the rows of its whole read, in the read's order. A first
// read lists its rows in the order they were stored, which costs nothing a row.
class Listing {
public:
    Listing() = default;
    static Listing in_order(std::uint32_t count);
    explicit Listing(std::vector<std::uint32_t> rows);

    std::size_t size() const { return rows_ ? rows_->size() : count_; }
    bool empty() const { return size() == 0; }
    std::uint32_t operator[](std::size_t i) const { return rows_ ? (*rows_)[i] : static_cast<std::uint32_t>(i); }
    std::vector<std::uint32_t> indexes() const;

private:
    std::uint32_t count_ = 0;
    std::shared_ptr<const std::vector<std::uint32_t>> rows_;  // none: 0 to count - 1
};

// A lookup column (none: by row name) and a key's display text.
using AskedKey = std::pair<std::optional<std::uint32_t>, std::string>;

// Rows [first, end) of a table, stored by a read that asked only some of their columns: the
// cells of the `lacking` columns are not held (they read as Null until the rows are completed).
struct PartialRows {
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    std::vector<bool> lacking;
};

// The loaded state of one table, which its `HeldTable` alone changes.
struct TableRows {
    RowStore rows;
    // Row name -> the last row of that name; made on first use from the rows.
    std::optional<NameIndex> by_name;
    // column -> display text -> row indexes, from keyed reads; emptied by every whole read.
    std::unordered_map<std::uint32_t, std::unordered_map<std::string, std::vector<std::uint32_t>>> value_index;
    // column -> the listing's positions by display text, made on first use once the table is listed.
    std::unordered_map<std::uint32_t, TextPositions> listed_index;
    std::set<AskedKey> asked_keys;
    std::optional<Listing> listing;  // absent until the table is read whole
    // The keyed calls made for the query `keyed_query`: each query has a budget of its own.
    std::uint32_t keyed_calls = 0;
    std::uint64_t keyed_query = 0;
    bool keyed_off = false;
    // The rows stored without some of their cells, in row order, and every column one of them
    // lacks (empty while every stored row is whole).
    std::vector<PartialRows> partial;
    std::vector<bool> lacking;
    // The query in which completing the rows failed: it is not tried again in that query.
    std::uint64_t completion_failed_query = 0;
    // The moment of the source's snapshot that everything held was read at, or checked against;
    // none when unknown. Rows read by key at a later moment are stored beside without changing it.
    std::optional<std::string> moment;
    // The last query whose answer rests on rows of the table (rows handed out, a listing counted).
    std::uint64_t used_query = 0;
    // Rows stored before it were read by key at an earlier moment than the table's: they are
    // found by name no more (those handed out before keep their cells).
    std::uint32_t findable_from = 0;
};

class HeldRollback;

class HeldTable {
public:
    explicit HeldTable(std::uint32_t width) { state_.rows = RowStore(width); }

    const TableRows& view() const { return state_; }
    // Whether it holds anything read from its source: rows, or keys asked.
    bool holds() const { return !state_.rows.empty() || state_.listing || !state_.asked_keys.empty(); }

    // The state as the query `query` answers from it. At the query's first use of a table that
    // holds anything, `meet()` brings it to the query's moment; where it answers false (the moment
    // could not be had, the run failed) the use is not noted, so that the next road asks again.
    template <class Meet>
    const TableRows& current(std::uint64_t query, Meet&& meet) {
        if (state_.used_query != query && (!holds() || meet())) state_.used_query = query;
        return state_;
    }

    // Everything held is let go: the table holds what a table never read holds.
    void let_go(HeldRollback& rollback);
    // The rows held are kept for the nodes handed out, but found by name and key no more: the
    // table is read at `moment` from now on.
    void set_aside(std::string moment);
    void take_moment(std::optional<std::string> moment) { state_.moment = std::move(moment); }

    // The first rows stored, in the place of the empty store.
    void store_first(HeldRollback& rollback, RowStore rows);
    // Appends a row, entered under its name where the names are indexed.
    template <class NameOf>
    void append(const RowStore& fetched, std::uint32_t row, NameOf&& name_of) {
        state_.rows.append_from(fetched, row);
        const std::uint32_t index = state_.rows.size() - 1;
        if (state_.by_name) {
            std::string scratch;
            const std::string name(name_of(index, scratch));
            state_.by_name->assign(name, index, name_of);
        }
    }
    // The rows of a whole read, in its order: what keyed reads found is asked again of it.
    void list(Listing listing);
    // The listing and the rows it names, every other row dropped.
    void relist(HeldRollback& rollback, RowStore rows, Listing listing);
    // The rows held whole again (those stored lacking cells completed).
    void complete(HeldRollback& rollback, RowStore whole);
    void forget_names() { state_.by_name.reset(); }

    const NameIndex& keep_names(NameIndex index) { return *(state_.by_name = std::move(index)); }
    const TextPositions& keep_positions(std::uint32_t column, TextPositions positions) {
        return state_.listed_index.emplace(column, std::move(positions)).first->second;
    }

    // Counts one keyed call of the query `query`, each query with a budget of its own; false once
    // the query has spent `budget`.
    bool spend_keyed_call(std::uint64_t query, std::uint32_t budget);
    void turn_keyed_off() { state_.keyed_off = true; }
    // What a keyed read of `column` found for the key shown as `text` (none: no row).
    void note_keyed(std::uint32_t column, const std::string& text, const std::vector<std::uint32_t>* rows);
    void note_asked(AskedKey key) { state_.asked_keys.insert(std::move(key)); }

    // Rows [part.first, part.end) stored lacking the cells `part.lacking` marks.
    void note_partial(PartialRows part);
    void note_completion_failed(std::uint64_t query) { state_.completion_failed_query = query; }

private:
    friend class HeldRollback;
    TableRows state_;
};

}  // namespace tolvo
