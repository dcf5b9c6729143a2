#include "relational/row_store.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

#include "core/value/text.h"

namespace tolvo {

namespace {

std::uint64_t read_varint(const std::uint8_t*& p) {
    std::uint64_t n = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = *p++;
        n |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0 || shift >= 63) return n;
    }
}

void put_varint(std::string& out, std::uint64_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<char>((n & 0x7F) | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

}  // namespace

void RowStore::begin_row(std::optional<std::int64_t> rowid) {
    row_.clear();
    cells_ = 0;
    building_ = true;
    row_rowid_ = keep_rowids_ ? rowid : std::nullopt;
    // The first row of a group carries its number in full, so that a row is
    // found from its group's start alone.
    if (!row_rowid_) {
        row_.push_back(static_cast<char>(kNull));
    } else if (count_ % kGroup != 0 && last_rowid_ && *last_rowid_ != INT64_MAX && *row_rowid_ == *last_rowid_ + 1) {
        row_.push_back(static_cast<char>(kSameAsRowid));
    } else {
        put_int(*row_rowid_, false);
    }
}

void RowStore::put_int(std::int64_t n, bool as_cell) {
    if (as_cell) {
        if (row_rowid_ && n == *row_rowid_) return put_tag(kSameAsRowid);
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

void RowStore::end_row() {
    if (!building_) throw std::logic_error("internal error: a row ended that was not begun");
    building_ = false;
    if (cells_ > width_) throw std::logic_error("internal error: a row has more cells than its table has columns");
    while (cells_ < width_) put_tag(kMissing);
    if (blocks_.empty() || block_sizes_.back() + row_.size() > kBlockBytes) {
        const std::size_t bytes = std::max(kBlockBytes, row_.size());
        blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(bytes));
        block_sizes_.push_back(0);
    }
    const std::uint64_t at = (std::uint64_t{blocks_.size() - 1} << 32) | block_sizes_.back();
    std::memcpy(blocks_.back().get() + block_sizes_.back(), row_.data(), row_.size());
    block_sizes_.back() += row_.size();
    if (count_ % kGroup == 0) groups_.push_back(at);
    last_rowid_ = row_rowid_;
    ++count_;
}

void RowStore::append(const FetchedRow& row) {
    begin_row(row.rowid);
    const std::size_t n = std::min<std::size_t>(row.cells.size(), width_);
    for (std::size_t c = 0; c < n; ++c) add(row.cells[c]);
    end_row();
}

void RowStore::append_from(const RowStore& other, std::uint32_t row) {
    const Cursor& from = other.seek(row);
    begin_row(from.rowid);
    // Cells are copied as they are encoded unless they refer to what the other store
    // alone holds: its boxed values, or a row number this store does not keep.
    const std::uint8_t* start = other.address(from.at);
    for (std::uint32_t c = 0; c < other.width_ && c < width_; ++c) {
        const std::uint8_t* p = start + from.cells[c];
        const Field f = read_field(p);
        if (f.tag == kMissing) break;
        if (f.tag == kBoxed || (f.tag == kSameAsRowid && !row_rowid_)) {
            add(*other.cell(row, c));
            continue;
        }
        row_.append(reinterpret_cast<const char*>(start + from.cells[c]), from.cells[c + 1] - from.cells[c]);
        ++cells_;
    }
    end_row();
}

const std::uint8_t* RowStore::address(std::uint64_t at) const {
    return blocks_[at >> 32].get() + (at & 0xFFFFFFFFu);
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
        f.length = read_varint(p);
        f.data = p;
        p += f.length;
        break;
    case kBoxed: read_varint(p); break;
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

void RowStore::load(std::uint32_t row, std::uint64_t at, std::optional<std::int64_t> previous) const {
    Cursor& c = cursor_;
    const std::uint8_t* start = address(at);
    const std::uint8_t* p = start;
    const Field id = read_field(p);
    if (id.tag == kNull) c.rowid.reset();
    else if (id.tag == kSameAsRowid) c.rowid = previous.value_or(0) + 1;
    else c.rowid = int_of(id);
    c.cells.resize(width_ + 1);
    for (std::uint32_t i = 0; i < width_; ++i) {
        c.cells[i] = static_cast<std::uint32_t>(p - start);
        read_field(p);
    }
    c.cells[width_] = static_cast<std::uint32_t>(p - start);
    c.row = row;
    c.at = at;
}

const RowStore::Cursor& RowStore::seek(std::uint32_t row) const {
    Cursor& c = cursor_;
    if (row == c.row) return c;
    // From the cursor when the row lies a little after it, else from the start of its group.
    if (c.row == UINT32_MAX || row < c.row || row - c.row > kGroup) load(row - row % kGroup, groups_[row / kGroup], {});
    while (c.row < row) {
        // The next row may open the next block.
        const std::size_t block = c.at >> 32;
        const std::size_t end = (c.at & 0xFFFFFFFFu) + c.cells[width_];
        const std::uint64_t next = end < block_sizes_[block] ? (std::uint64_t{block} << 32) | end
                                                             : std::uint64_t{block + 1} << 32;
        load(c.row + 1, next, c.rowid);
    }
    return c;
}

RowStore::Field RowStore::field(std::uint32_t row, std::uint32_t column, std::optional<std::int64_t>& rowid) const {
    if (row >= count_) return Field{};
    const Cursor& c = seek(row);
    rowid = c.rowid;
    if (column >= width_) return Field{};
    const std::uint8_t* p = address(c.at) + c.cells[column];
    return read_field(p);
}

std::uint8_t RowStore::tag_of(std::uint32_t row, std::uint32_t column) const {
    std::optional<std::int64_t> rowid;
    return field(row, column, rowid).tag;
}

std::optional<std::int64_t> RowStore::rowid(std::uint32_t row) const {
    if (row >= count_) return std::nullopt;
    return seek(row).rowid;
}

bool RowStore::has_cell(std::uint32_t row, std::uint32_t column) const { return tag_of(row, column) != kMissing; }

bool RowStore::is_null(std::uint32_t row, std::uint32_t column) const { return tag_of(row, column) == kNull; }

bool RowStore::blank(std::uint32_t row, std::uint32_t column) const {
    const std::uint8_t tag = tag_of(row, column);
    return tag == kNull || tag == kMissing;
}

std::optional<Value> RowStore::cell(std::uint32_t row, std::uint32_t column) const {
    std::optional<std::int64_t> rowid;
    const Field f = field(row, column, rowid);
    if (f.tag >= kSmallInt || (f.tag > kIntBytes && f.tag < kShortText)) return Value::make_int(int_of(f));
    if (f.tag >= kShortText || f.tag == kLongText)
        return Value::make_text(std::string_view(reinterpret_cast<const char*>(f.data), f.length));
    switch (f.tag) {
    case kNull: return Value::null();
    case kFalse: return Value::make_bool(false);
    case kTrue: return Value::make_bool(true);
    case kSameAsRowid: return Value::make_int(*rowid);
    case kFloat: {
        double x = 0;
        std::memcpy(&x, f.data, sizeof x);
        return Value::make_float(x);
    }
    case kBoxed: {
        const std::uint8_t* p = f.data;
        return boxed_[read_varint(p)];
    }
    default: return std::nullopt;
    }
}

std::optional<std::string_view> RowStore::cell_display(std::uint32_t row, std::uint32_t column,
                                                       std::string& scratch) const {
    std::optional<std::int64_t> rowid;
    const Field f = field(row, column, rowid);
    if ((f.tag >= kShortText && f.tag < kSmallInt) || f.tag == kLongText)
        return std::string_view(reinterpret_cast<const char*>(f.data), f.length);
    if (f.tag == kMissing) return std::nullopt;
    std::optional<std::int64_t> n;
    if (f.tag >= kSmallInt || f.tag > kIntBytes) n = int_of(f);
    else if (f.tag == kSameAsRowid) n = rowid;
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
