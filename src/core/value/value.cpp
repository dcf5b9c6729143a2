#include "core/value/value.h"

#include <atomic>
#include <charconv>
#include <limits>

namespace tolvo {

void Value::kind_mismatch() { throw std::bad_variant_access(); }

void Value::adopt_owned(Value& other) noexcept {
  Payload& from = other.payload_;
  switch (other.kind_) {
    case ValueKind::Text:
      std::construct_at(&payload_.text, std::move(from.text));
      std::destroy_at(&from.text);
      break;
    case ValueKind::List:
      std::construct_at(&payload_.list, std::move(from.list));
      std::destroy_at(&from.list);
      break;
    case ValueKind::Record:
      std::construct_at(&payload_.record, std::move(from.record));
      std::destroy_at(&from.record);
      break;
    case ValueKind::Table:
      std::construct_at(&payload_.table, std::move(from.table));
      std::destroy_at(&from.table);
      break;
    case ValueKind::Quantity:
      std::construct_at(&payload_.quantity, std::move(from.quantity));
      std::destroy_at(&from.quantity);
      break;
    case ValueKind::Library:
      std::construct_at(&payload_.library, std::move(from.library));
      std::destroy_at(&from.library);
      break;
    default: return;  // the plain kinds are taken inline
  }
  kind_ = other.kind_;
  other.kind_ = ValueKind::Null;
}

void Value::copy_payload(const Value& other) {
  const Payload& from = other.payload_;
  switch (other.kind_) {
    case ValueKind::Null: return;
    case ValueKind::Bool: payload_.boolean = from.boolean; break;
    case ValueKind::Int: payload_.integer = from.integer; break;
    case ValueKind::Float: payload_.real = from.real; break;
    case ValueKind::Text: std::construct_at(&payload_.text, from.text); break;
    case ValueKind::List: std::construct_at(&payload_.list, from.list); break;
    case ValueKind::Record: std::construct_at(&payload_.record, from.record); break;
    case ValueKind::Table: std::construct_at(&payload_.table, from.table); break;
    case ValueKind::Instant: payload_.instant = from.instant; break;
    case ValueKind::Duration: payload_.duration = from.duration; break;
    case ValueKind::Period: payload_.period = from.period; break;
    case ValueKind::Quantity: std::construct_at(&payload_.quantity, from.quantity); break;
    case ValueKind::Library: std::construct_at(&payload_.library, from.library); break;
  }
  kind_ = other.kind_;
}

Value::Value(const Value& other) {
  // Records are owned and copied deeply; the copy walks nested records with
  // a work list, so that a deep record never recurses. Every other payload
  // is plain or shared and copies in one step, without the work list.
  if (other.kind_ != ValueKind::Record) {
    copy_payload(other);
    return;
  }
  try {
    std::vector<std::pair<const Value*, Value*>> work{{&other, this}};
    while (!work.empty()) {
      auto [from, to] = work.back();
      work.pop_back();
      if (from->kind_ != ValueKind::Record) {
        to->copy_payload(*from);
        continue;
      }
      const Record& rec = from->payload_.record;
      std::construct_at(&to->payload_.record);
      to->kind_ = ValueKind::Record;
      Record& copy = to->payload_.record;
      copy.reserve(rec.size());
      for (const RecordEntry& e : rec) copy.push_back(RecordEntry{e.name, Value()});
      for (size_t i = 0; i < rec.size(); ++i) work.emplace_back(&rec[i].value, &copy[i].value);
    }
  } catch (...) {
    // What was copied before the failure is released with the half-made record.
    if (owns_payload(kind_)) release();
    throw;
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

namespace {

bool is_container(const Value& v) {
  return v.is_list() || v.is_record() || v.is_table();
}

}  // namespace

void Value::release() noexcept {
  switch (kind_) {
    case ValueKind::Text: std::destroy_at(&payload_.text); break;
    case ValueKind::List:
      dismantle();
      std::destroy_at(&payload_.list);
      break;
    case ValueKind::Record:
      dismantle();
      std::destroy_at(&payload_.record);
      break;
    case ValueKind::Table:
      dismantle();
      std::destroy_at(&payload_.table);
      break;
    case ValueKind::Quantity: std::destroy_at(&payload_.quantity); break;
    case ValueKind::Library: std::destroy_at(&payload_.library); break;
    default: break;
  }
  kind_ = ValueKind::Null;
}

void Value::dismantle() noexcept {
  // Nested containers that this value alone owns are moved onto a work list
  // and released one by one, each already emptied of its own nested
  // containers, so that a deep value never recurses in its destructor.
  std::vector<Value> pending;
  auto harvest = [&pending](Value& value) {
    Payload& p = value.payload_;
    if (value.kind_ == ValueKind::List) {
      if (p.list && p.list.use_count() == 1)
        for (Value& v : const_cast<ValueList&>(*p.list))
          if (is_container(v)) pending.push_back(std::move(v));
    } else if (value.kind_ == ValueKind::Record) {
      for (RecordEntry& e : p.record)
        if (is_container(e.value)) pending.push_back(std::move(e.value));
    } else if (value.kind_ == ValueKind::Table) {
      if (p.table && p.table.use_count() == 1)
        for (ValueList& row : const_cast<TableBody&>(*p.table).rows)
          for (Value& v : row)
            if (is_container(v)) pending.push_back(std::move(v));
    }
  };
  harvest(*this);
  while (!pending.empty()) {
    Value v = std::move(pending.back());
    pending.pop_back();
    harvest(v);
  }
}

Value Value::make_list(ValueList items) { return make_list(std::make_shared<ValueList>(std::move(items))); }

Value Value::make_list(SharedList list) {
  if (!list) list = std::make_shared<ValueList>();
  Value v;
  std::construct_at(&v.payload_.list, std::move(list));
  v.kind_ = ValueKind::List;
  return v;
}

Value Value::make_record(Record entries) {
  Value v;
  std::construct_at(&v.payload_.record, std::move(entries));
  v.kind_ = ValueKind::Record;
  return v;
}

Value Value::make_table(TableBody body) { return make_table(std::make_shared<TableBody>(std::move(body))); }

Value Value::make_table(SharedTable table) {
  if (!table) table = std::make_shared<TableBody>();
  Value v;
  std::construct_at(&v.payload_.table, std::move(table));
  v.kind_ = ValueKind::Table;
  return v;
}

Value Value::make_library(SharedLibrary object) {
  if (!object) return Value();
  Value v;
  std::construct_at(&v.payload_.library, std::move(object));
  v.kind_ = ValueKind::Library;
  return v;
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

const TableBody* table_standing_for(const Value& value, std::optional<Value>& plain) {
  if (const TableBody* table = value.if_table()) return table;
  const LibraryObject* lib = value.if_library();
  if (!lib || !(plain = lib->plain_value())) return nullptr;
  return plain->if_table();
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
