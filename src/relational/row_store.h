// Rows kept compactly: every row's number and cells encoded one after the
// other in large blocks of bytes, a tag byte and the fewest bytes each value
// needs. A table of millions of rows costs about what the database file does,
// with no heap object per row or per cell; a cell becomes a `Value` only when
// it is asked for. Rows are appended whole and never change.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/value/value.h"

namespace tolvo {

// One row as a source hands it over whole: one cell per column. A row of a
// table given whole may stand for `repeat` rows in turn that hold the same
// cells, with the rowids that follow its own.
struct FetchedRow {
    std::optional<std::int64_t> rowid;
    std::vector<Value> cells;
    std::uint32_t repeat = 1;
};

// The bytes of a row being built, appended to without a call each: a row is built cell by cell
// for every row a source gives.
class RowBytes {
public:
    void clear() { size_ = 0; }
    std::size_t size() const { return size_; }
    const std::uint8_t* data() const { return data_.get(); }
    void push_back(char byte) {
        if (size_ == capacity_) grow(1);
        data_[size_++] = static_cast<std::uint8_t>(byte);
    }
    void append(const char* bytes, std::size_t n) {
        if (n == 0) return;
        if (capacity_ - size_ < n) grow(n);
        std::memcpy(data_.get() + size_, bytes, n);
        size_ += n;
    }
    void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }

private:
    void grow(std::size_t more);
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

class RowStore {
public:
    // Rows of `width` cells: a shorter row reads as missing its last cells,
    // and cells past the width are not kept.
    explicit RowStore(std::uint32_t width = 0) : width_(width) {}
    RowStore(RowStore&&) noexcept = default;
    RowStore& operator=(RowStore&&) noexcept = default;

    std::uint32_t width() const { return width_; }
    std::uint32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // Building one row: `begin_row`, one `add_...` per cell in column order,
    // `end_row`. A row that is begun and not ended is dropped by the next
    // `begin_row`.
    void begin_row(std::optional<std::int64_t> rowid);
    void add_null() { put_tag(kNull); }
    void add_int(std::int64_t n);
    void add_float(double x);
    void add_text(std::string_view text);
    void add(const Value& value);
    void end_row();
    // Appends the row `row.repeat` times, with the rowids that follow its own.
    // While the store's rowids rise strictly, the copies are held as one run:
    // the row is stored once, whatever the count.
    void append(const FetchedRow& row);
    // Appends row `row` of another store of the same width.
    void append_from(const RowStore& other, std::uint32_t row);
    // Appends row `row` of `held` (a store of the same width), its rowid and its cells but those
    // of the columns marked in `taken`, which come from row `other_row` of `other` (Null without
    // `other`).
    void append_merged(const RowStore& held, std::uint32_t row, const RowStore* other, std::uint32_t other_row,
                       const std::vector<bool>& taken);
    // Keeps the first `rows` rows (of a run, all its copies or none) and drops the rest, as if
    // they had never been appended: what a failed read appended is taken back so.
    void truncate(std::uint32_t rows) noexcept;
    // Rows begun after this call carry no number.
    void drop_rowids() { keep_rowids_ = false; }

    std::optional<std::int64_t> rowid(std::uint32_t row) const;
    // The rows held by runs past their first: once there is one, rowids rise
    // strictly through the store and name its rows.
    std::uint32_t run_rows() const { return count_ - stored_; }
    // The row of that rowid, in a store whose rowids rise strictly.
    std::optional<std::uint32_t> row_with_rowid(std::int64_t rowid) const;
    // Whether the row has a cell in the column (false past its cells); a Null
    // cell counts.
    bool has_cell(std::uint32_t row, std::uint32_t column) const;
    bool is_null(std::uint32_t row, std::uint32_t column) const;
    // The cell as a value; none past the row's cells.
    std::optional<Value> cell(std::uint32_t row, std::uint32_t column) const;
    // The cell written over `place`, a text into the text `place` holds, so that a caller
    // reading one column row after row reuses its storage; false, `place` untouched, past the
    // row's cells.
    bool cell_into(std::uint32_t row, std::uint32_t column, Value& place) const;
    // The cell's display text, written into `scratch` where it is not held
    // as text; none past the row's cells. The view lives until the next
    // call or append.
    std::optional<std::string_view> cell_display(std::uint32_t row, std::uint32_t column, std::string& scratch) const;
    // Whether the cell is Null or missing.
    bool blank(std::uint32_t row, std::uint32_t column) const;
    // The cell's number when it is an Int; none for every other cell.
    std::optional<std::int64_t> int_cell(std::uint32_t row, std::uint32_t column) const;

private:
    // Tag bytes. Ints 0..127 are the tag itself less 0x80; short texts carry
    // their length in the tag; other ints give their byte count.
    static constexpr std::uint8_t kMissing = 0x00;
    static constexpr std::uint8_t kNull = 0x01;
    static constexpr std::uint8_t kFalse = 0x02;
    static constexpr std::uint8_t kTrue = 0x03;
    static constexpr std::uint8_t kFloat = 0x04;
    static constexpr std::uint8_t kLongText = 0x05;
    static constexpr std::uint8_t kBoxed = 0x06;
    static constexpr std::uint8_t kSameAsRowid = 0x07;  // as a row number: its group's first plus its place
    static constexpr std::uint8_t kIntBytes = 0x07;      // + 1..8 bytes follow
    static constexpr std::uint8_t kShortText = 0x10;     // + length 0..111
    static constexpr std::uint8_t kSmallInt = 0x80;      // + value 0..127
    static constexpr std::uint32_t kGroup = 16;          // rows whose numbers count from the group's first
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 18;
    static constexpr std::uint32_t kChunk = 256;         // stored rows a block is noted for

    struct Field {
        std::uint8_t tag = kMissing;
        const std::uint8_t* data = nullptr;
        std::size_t length = 0;  // of a text
    };

    void put_tag(std::uint8_t tag) {
        row_.push_back(static_cast<char>(tag));
        ++cells_;
    }
    void put_int(std::int64_t n, bool as_cell);
    // The stored row holding a row, and the row's place in its run.
    std::pair<std::uint32_t, std::uint32_t> locate(std::uint32_t row) const;
    // Where a stored row starts: its number's field, then its cells.
    const std::uint8_t* stored_start(std::uint32_t stored) const;
    const std::uint8_t* row_start(std::uint32_t row) const { return stored_start(locate(row).first); }
    std::optional<std::int64_t> stored_rowid(std::uint32_t stored, const std::uint8_t* start) const;
    // The rowid of a row, the stored row holding it and its place in the run given.
    std::optional<std::int64_t> rowid_of(std::uint32_t stored, std::uint32_t offset, const std::uint8_t* start) const;
    // Whether a run may go on from the rows stored so far.
    bool may_run(const FetchedRow& row) const;
    void end_row(std::uint32_t repeat);
    // The field starting at `p`; `p` is moved past it.
    static Field read_field(const std::uint8_t*& p);
    static std::int64_t int_of(const Field& f);
    // The field of `column` in the stored row that begins at `start` (its rowid's field first).
    static Field field_at(const std::uint8_t* start, std::uint32_t column);
    // The row's cell, or a missing field past its cells.
    Field field(std::uint32_t row, std::uint32_t column) const;
    std::uint8_t tag_of(std::uint32_t row, std::uint32_t column) const;

    std::uint32_t width_ = 0;
    std::uint32_t count_ = 0;   // rows, each copy of a run counted
    std::uint32_t stored_ = 0;  // rows stored, a run once
    // The first row of each stored row; empty while there is no run.
    std::vector<std::uint32_t> run_firsts_;
    // The last rowid stored, while rowids rise strictly from the first row on.
    std::optional<std::int64_t> rising_;
    bool rises_ = true;
    bool in_run_ = false;  // the row being built stands for copies: no cell refers to its rowid
    bool keep_rowids_ = true;
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::vector<std::size_t> block_sizes_;
    std::vector<std::uint32_t> block_rows_;  // the first stored row of each block
    // The block holding stored row k * kChunk, so that finding a row's block looks among the
    // few blocks of its chunk, not all of them.
    std::vector<std::uint32_t> chunk_blocks_;
    std::vector<std::uint32_t> starts_;      // where each stored row starts in its block
    std::vector<Value> boxed_;           // values of the rarer kinds
    std::optional<std::int64_t> group_rowid_;  // the number of the first row of the last group
    // The row being built.
    RowBytes row_;
    std::uint32_t cells_ = 0;
    std::optional<std::int64_t> row_rowid_;
    bool building_ = false;
};

}  // namespace tolvo
