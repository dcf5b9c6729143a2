#include "core/value/value.h"

#include <atomic>
#include <charconv>
#include <limits>

namespace tolvo {

Value::Value(const Value& other) {
  // Records are owned and copied deeply; the copy walks nested records with
  // a work list, so that a deep record never recurses. Every other payload
  // is plain or shared and copies in one step, without the work list.
  if (std::get_if<6>(&other.storage_) == nullptr) {
    storage_ = other.storage_;
    return;
  }
  std::vector<std::pair<const Value*, Value*>> work{{&other, this}};
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    const Record* rec = std::get_if<6>(&from->storage_);
    if (!rec) {
      to->storage_ = from->storage_;
      continue;
    }
    Record& copy = to->storage_.emplace<6>();
    copy.reserve(rec->size());
    for (const RecordEntry& e : *rec) copy.push_back(RecordEntry{e.name, Value()});
    for (size_t i = 0; i < rec->size(); ++i) work.emplace_back(&(*rec)[i].value, &copy[i].value);
  }
}

Value::Value(Value&& other) noexcept : storage_(std::move(other.storage_)) {
  other.storage_.emplace<0>();
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    Value old(std::move(*this));
    storage_ = std::move(other.storage_);
    other.storage_.emplace<0>();
  }
  return *this;
}

Value::~Value() {
  size_t i = storage_.index();
  if (i == 5 || i == 6 || i == 7) dismantle();
}

namespace {

bool is_container(const Value& v) {
  return v.is_list() || v.is_record() || v.is_table();
}

}  // namespace

void Value::dismantle() noexcept {
  // Nested containers that this value alone owns are moved onto a work list
  // and released one by one, each already emptied of its own nested
  // containers, so that a deep value never recurses in its destructor.
  std::vector<Value> pending;
  auto harvest = [&pending](Storage& s) {
    if (auto* list = std::get_if<5>(&s)) {
      if (*list && list->use_count() == 1)
        for (Value& v : const_cast<ValueList&>(**list))
          if (is_container(v)) pending.push_back(std::move(v));
    } else if (auto* rec = std::get_if<6>(&s)) {
      for (RecordEntry& e : *rec)
        if (is_container(e.value)) pending.push_back(std::move(e.value));
    } else if (auto* table = std::get_if<7>(&s)) {
      if (*table && table->use_count() == 1)
        for (ValueList& row : const_cast<TableBody&>(**table).rows)
          for (Value& v : row)
            if (is_container(v)) pending.push_back(std::move(v));
    }
  };
  harvest(storage_);
  while (!pending.empty()) {
    Value v = std::move(pending.back());
    pending.pop_back();
    harvest(v.storage_);
  }
}

Value Value::make_list(ValueList items) {
  return Value(std::in_place_index<5>, std::make_shared<ValueList>(std::move(items)));
}

Value Value::make_list(SharedList list) {
  if (!list) list = std::make_shared<ValueList>();
  return Value(std::in_place_index<5>, std::move(list));
}

Value Value::make_record(Record entries) {
  return Value(std::in_place_index<6>, std::move(entries));
}

Value Value::make_table(TableBody body) {
  return Value(std::in_place_index<7>, std::make_shared<TableBody>(std::move(body)));
}

Value Value::make_table(SharedTable table) {
  if (!table) table = std::make_shared<TableBody>();
  return Value(std::in_place_index<7>, std::move(table));
}

Value Value::make_library(SharedLibrary object) {
  if (!object) return Value();
  return Value(std::in_place_index<12>, std::move(object));
}

size_t TableBody::column_count() const {
  if (header) return header->size();
  if (!rows.empty()) return rows.front().size();
  return 0;
}

Value make_list_value(ValueList items) { return Value::make_list(std::move(items)); }

Value make_table_value(TableBody body) { return Value::make_table(std::move(body)); }

Value bytes_quantity(int64_t bytes) {
  Quantity q;
  q.magnitude = static_cast<double>(bytes);
  q.unit = "B";
  return Value::make_quantity(std::move(q));
}

std::optional<ValueList> take_list(Value value) {
  if (!value.is_list()) return std::nullopt;
  SharedList handle = value.list_handle();
  value = Value();  // drop the value's own reference
  if (handle.use_count() == 1) {
    // Sole owner: every list is made non-const by make_list, so moving the
    // elements out is sound.
    return std::move(const_cast<ValueList&>(*handle));
  }
  return *handle;
}

namespace {

const Value& cell_or_null(const ValueList& row, size_t i) {
  static const Value null_value;
  return i < row.size() ? row[i] : null_value;
}

// A column number of an array: an optional "+", then ASCII digits only,
// fitting an unsigned 64-bit integer.
std::optional<uint64_t> column_number(std::string_view name) {
  if (name.starts_with('+')) name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  for (char c : name)
    if (c < '0' || c > '9') return std::nullopt;
  uint64_t n = 0;
  auto r = std::from_chars(name.data(), name.data() + name.size(), n);
  if (r.ec != std::errc() || r.ptr != name.data() + name.size()) return std::nullopt;
  return n;
}

}  // namespace

Value table_dim_value(const TableBody& table) {
  auto clamp = [](size_t n) {
    return static_cast<int64_t>(std::min<size_t>(n, std::numeric_limits<int64_t>::max()));
  };
  return Value::make_list(
      ValueList{Value::make_int(clamp(table.rows.size())), Value::make_int(clamp(table.column_count()))});
}

Value column_values(const TableBody& table, size_t column) {
  ValueList out;
  out.reserve(table.rows.size());
  for (const auto& row : table.rows) out.push_back(cell_or_null(row, column));
  return Value::make_list(std::move(out));
}

std::optional<Value> field_by_name(const TableBody& table, std::string_view name) {
  if (table.header) {
    const auto& h = *table.header;
    for (size_t i = 0; i < h.size(); ++i)
      if (h[i] == name) return column_values(table, i);
    return std::nullopt;
  }
  std::optional<uint64_t> n = column_number(name);
  if (!n || *n < 1 || table.rows.empty() || *n > table.rows.front().size()) return std::nullopt;
  return column_values(table, static_cast<size_t>(*n - 1));
}

Value header_value(const TableBody& table) {
  if (!table.header) return Value();
  ValueList out;
  out.reserve(table.header->size());
  for (const auto& name : *table.header) out.push_back(Value::make_text(name));
  return Value::make_list(std::move(out));
}

Value columns_record_value(const TableBody& table) {
  size_t count = table.column_count();
  Record rec;
  rec.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string name = table.header ? (*table.header)[i] : std::to_string(i + 1);
    rec.push_back(RecordEntry{std::move(name), column_values(table, i)});
  }
  return Value::make_record(std::move(rec));
}

Value row_value(const TableBody& table, const ValueList& row) {
  if (table.header) {
    const auto& h = *table.header;
    size_t n = std::min(h.size(), row.size());
    Record rec;
    rec.reserve(n);
    for (size_t i = 0; i < n; ++i) rec.push_back(RecordEntry{h[i], row[i]});
    return Value::make_record(std::move(rec));
  }
  if (!table.rows.empty() && table.rows.front().size() == 1) {
    return row.empty() ? Value() : row.front();
  }
  return Value::make_list(row);
}

std::optional<Value> row_at(const TableBody& table, uint64_t position) {
  if (position == 0 || position > table.rows.size()) return std::nullopt;
  return row_value(table, table.rows[static_cast<size_t>(position - 1)]);
}

Value list_value_from_slice(const TableBody& table) {
  ValueList out;
  out.reserve(table.rows.size());
  for (const auto& row : table.rows) out.push_back(row_value(table, row));
  return Value::make_list(std::move(out));
}

namespace {
// Constant-initialised: nothing runs before the executor installs its channel.
std::atomic<RunErrorSink> g_run_error_sink{nullptr};
}  // namespace

void set_run_error_sink(RunErrorSink sink) { g_run_error_sink.store(sink, std::memory_order_release); }

bool value_truthy(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Null: return false;
    case ValueKind::Bool: return v.as_bool();
    case ValueKind::Int: return v.as_int() != 0;
    case ValueKind::Float: return v.as_float() != 0.0;
    case ValueKind::Text: return !v.as_text().empty();
    case ValueKind::List: return !v.as_list().empty();
    case ValueKind::Record: return !v.as_record().empty();
    case ValueKind::Table: return !v.as_table().rows.empty();
    case ValueKind::Instant: return true;
    case ValueKind::Duration: return v.as_duration().secs != 0 || v.as_duration().nanos != 0;
    case ValueKind::Period: return true;
    case ValueKind::Quantity: return v.as_quantity().magnitude != 0.0;
    case ValueKind::Library: {
      if (RunErrorSink sink = g_run_error_sink.load(std::memory_order_acquire)) {
        sink("a predicate: " + v.as_library().describe() +
             " is a library value; '| @' exports its rows, '| %' its columns");
      }
      return false;
    }
  }
  return false;
}

namespace {

// Equality of two values of one kind, leaving nested pairs to the caller.
bool same_scalar(const Value& a, const Value& b) {
  switch (a.kind()) {
    case ValueKind::Null: return true;
    case ValueKind::Bool: return a.as_bool() == b.as_bool();
    case ValueKind::Int: return a.as_int() == b.as_int();
    case ValueKind::Float: return a.as_float() == b.as_float();
    case ValueKind::Text: return a.as_text() == b.as_text();
    case ValueKind::Instant: return a.as_instant() == b.as_instant();
    case ValueKind::Duration: return a.as_duration() == b.as_duration();
    case ValueKind::Period: return a.as_period() == b.as_period();
    case ValueKind::Quantity: return a.as_quantity() == b.as_quantity();
    case ValueKind::Library: return a.library_handle() == b.library_handle();
    default: return true;
  }
}

}  // namespace

bool values_equal(const Value& a, const Value& b) {
  // Iterative, so that deeply nested values cannot exhaust the stack.
  std::vector<std::pair<const Value*, const Value*>> work{{&a, &b}};
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x->kind() != y->kind()) return false;
    switch (x->kind()) {
      case ValueKind::List: {
        const ValueList& p = x->as_list();
        const ValueList& q = y->as_list();
        if (p.size() != q.size()) return false;
        for (size_t i = p.size(); i-- > 0;) work.emplace_back(&p[i], &q[i]);
        break;
      }
      case ValueKind::Record: {
        const Record& p = x->as_record();
        const Record& q = y->as_record();
        if (p.size() != q.size()) return false;
        for (size_t i = p.size(); i-- > 0;) {
          if (p[i].name != q[i].name) return false;
          work.emplace_back(&p[i].value, &q[i].value);
        }
        break;
      }
      case ValueKind::Table: {
        const TableBody& p = x->as_table();
        const TableBody& q = y->as_table();
        if (p.header != q.header || p.rows.size() != q.rows.size()) return false;
        for (size_t r = p.rows.size(); r-- > 0;) {
          if (p.rows[r].size() != q.rows[r].size()) return false;
          for (size_t c = p.rows[r].size(); c-- > 0;) work.emplace_back(&p.rows[r][c], &q.rows[r][c]);
        }
        break;
      }
      default:
        if (!same_scalar(*x, *y)) return false;
    }
  }
  return true;
}

}  // namespace tolvo
