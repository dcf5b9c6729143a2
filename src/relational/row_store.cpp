#include "relational/row_store.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "core/value/text.h"

namespace tolvo {

namespace {

std::uint64_t read_stored_varint(const std::uint8_t*& p) {
    std::uint64_t n = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = *p++;
        n |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0 || shift >= 63) return n;
    }
}

void put_varint(RowBytes& out, std::uint64_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<char>((n & 0x7F) | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

}  // namespace

void RowBytes::grow(std::size_t more) {
    const std::size_t capacity = std::max<std::size_t>({64, capacity_ * 2, size_ + more});
    auto data = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

void RowStore::begin_row(std::optional<std::int64_t> rowid) {
    row_.clear();
    cells_ = 0;
    building_ = true;
    row_rowid_ = keep_rowids_ ? rowid : std::nullopt;
    // The first row of a group carries its number in full; the others, where they
    // count on from it, carry only a tag.
    const std::uint32_t place = stored_ % kGroup;
    if (place == 0) group_rowid_ = row_rowid_;
    if (!row_rowid_) {
        row_.push_back(static_cast<char>(kNull));
    } else if (place != 0 && group_rowid_ && *group_rowid_ <= INT64_MAX - place &&
               *row_rowid_ == *group_rowid_ + place) {
        row_.push_back(static_cast<char>(kSameAsRowid));
    } else {
        put_int(*row_rowid_, false);
    }
}

void RowStore::put_int(std::int64_t n, bool as_cell) {
    if (as_cell) {
        if (row_rowid_ && n == *row_rowid_ && !in_run_) return put_tag(kSameAsRowid);
        ++cells_;
    }
    if (n >= 0 && n < 0x80) {
        row_.push_back(static_cast<char>(kSmallInt + n));
        return;
    }
    auto bits = static_cast<std::uint64_t>(n);
    std::uint8_t bytes = 8;
    // The fewest bytes whose sign extension gives the number back.
    while (bytes > 1) {
        const int shift = 8 * (bytes - 1) - 1;
        const auto top = static_cast<std::int64_t>(bits) >> shift;
        if (top != 0 && top != -1) break;
        --bytes;
    }
    char out[9];
    out[0] = static_cast<char>(kIntBytes + bytes);
    for (std::uint8_t i = 0; i < bytes; ++i) out[1 + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    row_.append(out, bytes + 1u);
}

void RowStore::add_int(std::int64_t n) { put_int(n, true); }

void RowStore::add_float(double x) {
    put_tag(kFloat);
    char bytes[sizeof x];
    std::memcpy(bytes, &x, sizeof x);
    row_.append(bytes, sizeof x);
}

void RowStore::add_text(std::string_view text) {
    if (text.size() < kSmallInt - kShortText) {
        put_tag(static_cast<std::uint8_t>(kShortText + text.size()));
    } else {
        put_tag(kLongText);
        put_varint(row_, text.size());
    }
    row_.append(text);
}

void RowStore::add(const Value& value) {
    switch (value.kind()) {
    case ValueKind::Null: return add_null();
    case ValueKind::Bool: return put_tag(value.as_bool() ? kTrue : kFalse);
    case ValueKind::Int: return add_int(value.as_int());
    case ValueKind::Float: return add_float(value.as_float());
    case ValueKind::Text: return add_text(value.as_text());
    default:
        put_tag(kBoxed);
        put_varint(row_, boxed_.size());
        boxed_.push_back(value);
        return;
    }
}

void RowStore::end_row() { end_row(1); }

namespace {

// Room for one more element, so that the push_back that follows cannot fail: a row is stored
// whole or not at all.
template <class T>
void room_for_one(std::vector<T>& v) {
    if (v.size() == v.capacity()) v.reserve(std::max<std::size_t>(16, v.capacity() * 2));
}

}  // namespace

void RowStore::end_row(std::uint32_t repeat) {
    if (!building_) throw std::logic_error("internal error: a row ended that was not begun");
    building_ = false;
    in_run_ = false;
    if (cells_ > width_) throw std::logic_error("internal error: a row has more cells than its table has columns");
    while (cells_ < width_) put_tag(kMissing);
    // Everything that may fail comes first; what follows it changes the store without failing.
    const bool new_block = blocks_.empty() || block_sizes_.back() + row_.size() > kBlockBytes;
    std::unique_ptr<std::uint8_t[]> block;
    if (new_block) {
        block = std::make_unique_for_overwrite<std::uint8_t[]>(std::max(kBlockBytes, row_.size()));
        room_for_one(blocks_);
        room_for_one(block_sizes_);
        room_for_one(block_rows_);
    }
    if (stored_ % kChunk == 0) room_for_one(chunk_blocks_);
    room_for_one(starts_);
    const bool runs = repeat > 1 || !run_firsts_.empty();
    if (repeat > 1 && run_firsts_.empty()) {
        // The first run: every row so far is a run of one.
        std::vector<std::uint32_t> firsts;
        firsts.reserve(stored_ + 16);
        for (std::uint32_t i = 0; i < stored_; ++i) firsts.push_back(i);
        run_firsts_ = std::move(firsts);
    }
    if (runs) room_for_one(run_firsts_);
    if (new_block) {
        blocks_.push_back(std::move(block));
        block_sizes_.push_back(0);
        block_rows_.push_back(stored_);
    }
    std::memcpy(blocks_.back().get() + block_sizes_.back(), row_.data(), row_.size());
    if (stored_ % kChunk == 0) chunk_blocks_.push_back(static_cast<std::uint32_t>(blocks_.size() - 1));
    starts_.push_back(static_cast<std::uint32_t>(block_sizes_.back()));
    block_sizes_.back() += row_.size();
    if (runs) run_firsts_.push_back(count_);
    rises_ = rises_ && row_rowid_ && (!rising_ || *row_rowid_ > *rising_);
    if (rises_) rising_ = *row_rowid_ + (repeat - 1);
    ++stored_;
    count_ += repeat;
}

void RowStore::truncate(std::uint32_t rows) noexcept {
    building_ = false;
    if (rows >= count_) return;
    // The stored rows that hold the rows kept: a run is kept whole or not at all.
    const std::uint32_t stored =
        run_firsts_.empty()
            ? rows
            : static_cast<std::uint32_t>(std::lower_bound(run_firsts_.begin(), run_firsts_.end(), rows) -
                                         run_firsts_.begin());
    const std::uint32_t kept_rows = run_firsts_.empty() || stored == stored_ ? rows : run_firsts_[stored];
    if (stored < stored_) {
        // The block of the first stored row dropped ends where that row began.
        std::size_t block = blocks_.size() - 1;
        while (block > 0 && block_rows_[block] > stored) --block;
        const std::size_t keep_blocks = block_rows_[block] == stored ? block : block + 1;
        if (keep_blocks == block + 1) block_sizes_[block] = starts_[stored];
        blocks_.resize(keep_blocks);
        block_sizes_.resize(keep_blocks);
        block_rows_.resize(keep_blocks);
        starts_.resize(stored);
        chunk_blocks_.resize((stored + kChunk - 1) / kChunk);
        if (!run_firsts_.empty()) run_firsts_.resize(stored);
    }
    stored_ = stored;
    count_ = kept_rows;
    // The rowids kept still rise where they rose; the last of them is where the next must pass.
    if (rises_) rising_ = count_ == 0 ? std::nullopt : rowid(count_ - 1);
    const std::uint32_t group_first = stored_ - stored_ % kGroup;
    group_rowid_ = stored_ % kGroup == 0 ? std::nullopt : stored_rowid(group_first, stored_start(group_first));
}

bool RowStore::may_run(const FetchedRow& row) const {
    return keep_rowids_ && rises_ && row.rowid && (!rising_ || *row.rowid > *rising_) &&
           *row.rowid <= INT64_MAX - (row.repeat - 1) && count_ <= UINT32_MAX - row.repeat;
}

void RowStore::append(const FetchedRow& row) {
    const std::size_t n = std::min<std::size_t>(row.cells.size(), width_);
    if (row.repeat > 1 && may_run(row)) {
        begin_row(row.rowid);
        in_run_ = true;
        for (std::size_t c = 0; c < n; ++c) add(row.cells[c]);
        end_row(row.repeat);
        return;
    }
    for (std::uint32_t k = 0; k < row.repeat; ++k) {
        std::optional<std::int64_t> rowid = row.rowid;
        if (rowid) *rowid = *rowid > INT64_MAX - k ? INT64_MAX : *rowid + k;
        begin_row(rowid);
        for (std::size_t c = 0; c < n; ++c) add(row.cells[c]);
        end_row();
    }
}

void RowStore::append_from(const RowStore& other, std::uint32_t row) {
    const std::uint8_t* p = other.row_start(row);
    begin_row(other.rowid(row));
    read_field(p);
    // Cells are copied as they are encoded unless they refer to what the other store
    // alone holds: its boxed values, or a row number this store does not keep.
    for (std::uint32_t c = 0; c < other.width_ && c < width_; ++c) {
        const std::uint8_t* start = p;
        const Field f = read_field(p);
        if (f.tag == kMissing) break;
        if (f.tag == kBoxed || (f.tag == kSameAsRowid && !row_rowid_)) {
            add(*other.cell(row, c));
            continue;
        }
        row_.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
        ++cells_;
    }
    end_row();
}

void RowStore::append_merged(const RowStore& held, std::uint32_t row, const RowStore* other, std::uint32_t other_row,
                             const std::vector<bool>& taken) {
    const std::uint8_t* p = held.row_start(row);
    const std::uint8_t* q = other ? other->row_start(other_row) : nullptr;
    begin_row(held.rowid(row));
    read_field(p);
    if (q) read_field(q);
    for (std::uint32_t c = 0; c < width_; ++c) {
        const std::uint8_t* held_start = p;
        const Field held_field = c < held.width_ ? read_field(p) : Field{};
        const std::uint8_t* other_start = q;
        const Field other_field = q && c < other->width_ ? read_field(q) : Field{};
        const bool take = c < taken.size() && taken[c];
        if (take && !other) {
            add_null();
            continue;
        }
        const RowStore& from = take ? *other : held;
        const Field& f = take ? other_field : held_field;
        const std::uint8_t* start = take ? other_start : held_start;
        const std::uint8_t* end = take ? q : p;
        // A cell past a short row holds no value; one that refers to what its store alone holds
        // (a boxed value, its row's number) is written as its value.
        if (f.tag == kMissing) {
            add_null();
        } else if (f.tag == kBoxed || f.tag == kSameAsRowid) {
            add(*from.cell(take ? other_row : row, c));
        } else {
            row_.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(end - start));
            ++cells_;
        }
    }
    end_row();
}

std::pair<std::uint32_t, std::uint32_t> RowStore::locate(std::uint32_t row) const {
    if (run_firsts_.empty()) return {row, 0};
    const auto after = std::upper_bound(run_firsts_.begin(), run_firsts_.end(), row);
    const auto stored = static_cast<std::uint32_t>(after - run_firsts_.begin()) - 1;
    return {stored, row - run_firsts_[stored]};
}

const std::uint8_t* RowStore::stored_start(std::uint32_t stored) const {
    // The chunk's first row lies in block `low`, and its last no later than where the next
    // chunk begins; most chunks lie in one block or two.
    const std::size_t chunk = stored / kChunk;
    std::size_t low = chunk_blocks_[chunk];
    const std::size_t high = chunk + 1 < chunk_blocks_.size() ? chunk_blocks_[chunk + 1] + 1 : block_rows_.size();
    if (low + 1 < high && block_rows_[low + 1] <= stored) {
        const auto after = std::upper_bound(block_rows_.begin() + static_cast<std::ptrdiff_t>(low + 1),
                                            block_rows_.begin() + static_cast<std::ptrdiff_t>(high), stored);
        low = static_cast<std::size_t>(after - block_rows_.begin()) - 1;
    }
    return blocks_[low].get() + starts_[stored];
}

std::optional<std::int64_t> RowStore::stored_rowid(std::uint32_t stored, const std::uint8_t* start) const {
    const Field id = read_field(start);
    if (id.tag == kNull) return std::nullopt;
    if (id.tag != kSameAsRowid) return int_of(id);
    const std::uint32_t first = stored - stored % kGroup;
    const std::uint8_t* at = stored_start(first);
    return int_of(read_field(at)) + static_cast<std::int64_t>(stored - first);
}

std::optional<std::int64_t> RowStore::rowid_of(std::uint32_t stored, std::uint32_t offset,
                                               const std::uint8_t* start) const {
    const std::optional<std::int64_t> first = stored_rowid(stored, start);
    if (!first) return std::nullopt;
    return *first + static_cast<std::int64_t>(offset);
}

std::optional<std::uint32_t> RowStore::row_with_rowid(std::int64_t rowid) const {
    if (!rises_) throw std::logic_error("internal error: rows looked up by a rowid that does not rise");
    // The last stored row whose rowid is not above the one sought.
    std::uint32_t low = 0, high = stored_;
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        if (stored_rowid(mid, stored_start(mid)).value_or(INT64_MIN) <= rowid) low = mid + 1;
        else high = mid;
    }
    if (low == 0) return std::nullopt;
    const std::uint32_t stored = low - 1;
    const std::optional<std::int64_t> first = stored_rowid(stored, stored_start(stored));
    if (!first) return std::nullopt;
    const std::uint32_t begin = run_firsts_.empty() ? stored : run_firsts_[stored];
    const std::uint32_t end = run_firsts_.empty() ? stored + 1 : stored + 1 < stored_ ? run_firsts_[stored + 1] : count_;
    // Unsigned: the difference of two rowids may pass the signed range.
    const std::uint64_t offset = static_cast<std::uint64_t>(rowid) - static_cast<std::uint64_t>(*first);
    if (offset >= end - begin) return std::nullopt;
    return static_cast<std::uint32_t>(begin + offset);
}

RowStore::Field RowStore::read_field(const std::uint8_t*& p) {
    Field f{*p++, nullptr, 0};
    f.data = p;
    if (f.tag >= kSmallInt) return f;
    if (f.tag >= kShortText) {
        f.length = f.tag - kShortText;
        p += f.length;
        return f;
    }
    if (f.tag > kIntBytes) {
        p += f.tag - kIntBytes;
        return f;
    }
    switch (f.tag) {
    case kFloat: p += sizeof(double); break;
    case kLongText:
        f.length = read_stored_varint(p);
        f.data = p;
        p += f.length;
        break;
    case kBoxed: read_stored_varint(p); break;
    default: break;
    }
    return f;
}

std::int64_t RowStore::int_of(const Field& f) {
    if (f.tag >= kSmallInt) return f.tag - kSmallInt;
    const int bytes = f.tag - kIntBytes;
    std::uint64_t bits = 0;
    for (int i = 0; i < bytes; ++i) bits |= static_cast<std::uint64_t>(f.data[i]) << (8 * i);
    // Sign-extend from the top byte written.
    const int unused = 64 - 8 * bytes;
    if (unused > 0) bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(bits << unused) >> unused);
    return static_cast<std::int64_t>(bits);
}

RowStore::Field RowStore::field_at(const std::uint8_t* start, std::uint32_t column) {
    const std::uint8_t* p = start;
    read_field(p);
    for (std::uint32_t c = 0; c < column; ++c) read_field(p);
    return read_field(p);
}

RowStore::Field RowStore::field(std::uint32_t row, std::uint32_t column) const {
    if (row >= count_ || column >= width_) return Field{};
    return field_at(row_start(row), column);
}

std::uint8_t RowStore::tag_of(std::uint32_t row, std::uint32_t column) const { return field(row, column).tag; }

std::optional<std::int64_t> RowStore::rowid(std::uint32_t row) const {
    if (row >= count_) return std::nullopt;
    const auto [stored, offset] = locate(row);
    return rowid_of(stored, offset, stored_start(stored));
}

bool RowStore::has_cell(std::uint32_t row, std::uint32_t column) const { return tag_of(row, column) != kMissing; }

bool RowStore::is_null(std::uint32_t row, std::uint32_t column) const { return tag_of(row, column) == kNull; }

bool RowStore::blank(std::uint32_t row, std::uint32_t column) const {
    const std::uint8_t tag = tag_of(row, column);
    return tag == kNull || tag == kMissing;
}

std::optional<std::int64_t> RowStore::int_cell(std::uint32_t row, std::uint32_t column) const {
    const Field f = field(row, column);
    if (f.tag >= kSmallInt || (f.tag > kIntBytes && f.tag < kShortText)) return int_of(f);
    if (f.tag == kSameAsRowid) return rowid(row);
    return std::nullopt;
}

std::optional<Value> RowStore::cell(std::uint32_t row, std::uint32_t column) const {
    Value value;
    if (!cell_into(row, column, value)) return std::nullopt;
    return value;
}

bool RowStore::cell_into(std::uint32_t row, std::uint32_t column, Value& place) const {
    if (row >= count_ || column >= width_) return false;
    const auto [stored, offset] = locate(row);
    const std::uint8_t* const start = stored_start(stored);
    const Field f = field_at(start, column);
    if (f.tag >= kSmallInt || (f.tag > kIntBytes && f.tag < kShortText)) {
        place = Value::make_int(int_of(f));
        return true;
    }
    if (f.tag >= kShortText || f.tag == kLongText) {
        const std::string_view text(reinterpret_cast<const char*>(f.data), f.length);
        if (place.is_text()) place.text_mut().assign(text);
        else place = Value::make_text(text);
        return true;
    }
    switch (f.tag) {
    case kNull: place = Value::null(); return true;
    case kFalse: place = Value::make_bool(false); return true;
    case kTrue: place = Value::make_bool(true); return true;
    case kSameAsRowid: place = Value::make_int(*rowid_of(stored, offset, start)); return true;
    case kFloat: {
        double x = 0;
        std::memcpy(&x, f.data, sizeof x);
        place = Value::make_float(x);
        return true;
    }
    case kBoxed: {
        const std::uint8_t* at = f.data;
        place = boxed_[read_stored_varint(at)];
        return true;
    }
    default: return false;
    }
}

std::optional<std::string_view> RowStore::cell_display(std::uint32_t row, std::uint32_t column,
                                                       std::string& scratch) const {
    const Field f = field(row, column);
    if ((f.tag >= kShortText && f.tag < kSmallInt) || f.tag == kLongText)
        return std::string_view(reinterpret_cast<const char*>(f.data), f.length);
    if (f.tag == kMissing) return std::nullopt;
    std::optional<std::int64_t> n;
    if (f.tag >= kSmallInt || f.tag > kIntBytes) n = int_of(f);
    else if (f.tag == kSameAsRowid) n = rowid(row);
    scratch.clear();
    if (n) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, *n).ptr;
        scratch.assign(digits, end);
    } else {
        value_display(*cell(row, column), scratch);
    }
    return std::string_view(scratch);
}

}  // namespace tolvo
