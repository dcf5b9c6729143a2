// How a table's loaded rows are held: the stored rows by index, and the
// order a whole read lists them in. Both stay small for rows that repeat: a
// workbook can declare ten million copies of one row in a few bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/value/value.h"

namespace tolvo {

// A stored row, shared and never changed.
struct RelationalRow {
    std::optional<std::int64_t> rowid;
    std::string name;
    std::vector<Value> cells;
};
using SharedRow = std::shared_ptr<const RelationalRow>;

// The stored rows of a table by index. A run is one stored row standing for
// as many rows at consecutive indexes, with the same cells and the rowids
// that follow its own, each named by its rowid; the rows after its first
// are made when asked for. A table holds runs only while its stored rowids
// rise strictly.
class RowStore {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The row at the index; none past the end.
    SharedRow at(std::uint64_t index) const;
    // Stores a row standing for `count` rows (one or more); the index of its first.
    std::uint32_t push(SharedRow row, std::uint32_t count = 1);
    void reserve(std::size_t n) { rows_.reserve(n); }
    // The index of the row a run holds past its first row under this rowid.
    std::optional<std::uint32_t> run_row(std::int64_t rowid) const;
    // The rows held by runs past their first rows: their names are in no index.
    std::size_t run_rows() const { return size_ - rows_.size(); }

private:
    std::vector<SharedRow> rows_;
    std::vector<std::uint32_t> starts_;  // each stored row's first index, once a run is held
    std::size_t size_ = 0;
};

// A table's row indexes in their listed order. While they are 0, 1, 2, …
// in turn only their count is held.
class RowListing {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::uint32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::uint32_t;

        iterator() = default;
        iterator(const RowListing* listing, std::size_t at) : listing_(listing), at_(at) {}
        std::uint32_t operator*() const { return (*listing_)[at_]; }
        iterator& operator++() {
            ++at_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++at_;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

    private:
        const RowListing* listing_ = nullptr;
        std::size_t at_ = 0;
    };

    std::size_t size() const { return listed_.empty() ? counted_ : listed_.size(); }
    bool empty() const { return size() == 0; }
    std::uint32_t operator[](std::size_t i) const {
        return listed_.empty() ? static_cast<std::uint32_t>(i) : listed_[i];
    }
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }
    // Lists `count` rows from the index `first` on.
    void append(std::uint32_t first, std::uint32_t count = 1);

private:
    std::vector<std::uint32_t> listed_;  // empty while the indexes run 0 .. counted_ - 1
    std::size_t counted_ = 0;
};

}  // namespace tolvo
