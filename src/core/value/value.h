// The one value type of the language: operands, built-in results, adapter
// properties, record fields and table cells are all `Value`s.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/time/duration.h"
#include "core/time/instant.h"
#include "core/time/period.h"
#include "core/value/quantity.h"

namespace tolvo {

struct RecordEntry;
struct TableBody;
class LibraryObject;
class Value;

// The variants, in tag order.
enum class ValueKind : uint8_t {
  Null = 0,
  Bool = 1,
  Int = 2,
  Float = 3,
  Text = 4,
  List = 5,
  Record = 6,
  Table = 7,
  Instant = 8,
  Duration = 9,
  Period = 10,
  Quantity = 11,
  Library = 12,
};

using ValueList = std::vector<Value>;
// Ordered entries, in the order they were added; names may repeat.
using Record = std::vector<RecordEntry>;
// Lists, tables and library objects are shared and never changed while shared.
using SharedList = std::shared_ptr<const ValueList>;
using SharedTable = std::shared_ptr<const TableBody>;
using SharedLibrary = std::shared_ptr<const LibraryObject>;

// An owned payload held out of line, so that a rarely used large variant
// does not widen every value; copies are deep.
template <class T>
class Boxed {
 public:
  explicit Boxed(T v) : p_(std::make_unique<T>(std::move(v))) {}
  Boxed(const Boxed& o) : p_(std::make_unique<T>(*o.p_)) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& o) {
    if (this != &o) p_ = std::make_unique<T>(*o.p_);
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  const T& get() const { return *p_; }
  T& get() { return *p_; }

 private:
  std::unique_ptr<T> p_;  // never null except after a move
};

class Value {
 public:
  using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, SharedList,
                               Record, SharedTable, Instant, Duration, Period, Boxed<Quantity>,
                               SharedLibrary>;

  // Null. A value moved from is Null.
  Value() = default;
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  static Value null();
  static Value make_bool(bool b);
  static Value make_int(int64_t n);
  static Value make_float(double f);
  static Value make_text(std::string s);
  static Value make_text(std::string_view s);
  static Value make_text(const char* s);
  static Value make_list(ValueList items);
  static Value make_list(SharedList list);  // a null handle gives an empty list
  static Value make_record(Record entries);
  static Value make_table(TableBody body);
  static Value make_table(SharedTable table);  // a null handle gives an empty table
  static Value make_instant(Instant i);
  static Value make_duration(Duration d);
  static Value make_period(Period p);
  static Value make_quantity(Quantity q);
  // A null handle gives Null.
  static Value make_library(SharedLibrary object);

  ValueKind kind() const { return static_cast<ValueKind>(storage_.index()); }
  bool is_null() const { return kind() == ValueKind::Null; }
  bool is_bool() const { return kind() == ValueKind::Bool; }
  bool is_int() const { return kind() == ValueKind::Int; }
  bool is_float() const { return kind() == ValueKind::Float; }
  bool is_text() const { return kind() == ValueKind::Text; }
  bool is_list() const { return kind() == ValueKind::List; }
  bool is_record() const { return kind() == ValueKind::Record; }
  bool is_table() const { return kind() == ValueKind::Table; }
  bool is_instant() const { return kind() == ValueKind::Instant; }
  bool is_duration() const { return kind() == ValueKind::Duration; }
  bool is_period() const { return kind() == ValueKind::Period; }
  bool is_quantity() const { return kind() == ValueKind::Quantity; }
  bool is_library() const { return kind() == ValueKind::Library; }

  // Accessors; each requires the matching kind (checked: a mismatch throws
  // std::bad_variant_access, a programming fault).
  bool as_bool() const { return std::get<1>(storage_); }
  int64_t as_int() const { return std::get<2>(storage_); }
  double as_float() const { return std::get<3>(storage_); }
  const std::string& as_text() const { return std::get<4>(storage_); }
  std::string& text_mut() { return std::get<4>(storage_); }
  const ValueList& as_list() const { return *std::get<5>(storage_); }
  const SharedList& list_handle() const { return std::get<5>(storage_); }
  const Record& as_record() const { return std::get<6>(storage_); }
  Record& record_mut() { return std::get<6>(storage_); }
  const TableBody& as_table() const { return *std::get<7>(storage_); }
  const SharedTable& table_handle() const { return std::get<7>(storage_); }
  const Instant& as_instant() const { return std::get<8>(storage_); }
  const Duration& as_duration() const { return std::get<9>(storage_); }
  const Period& as_period() const { return std::get<10>(storage_); }
  const Quantity& as_quantity() const { return std::get<11>(storage_).get(); }
  const LibraryObject& as_library() const { return *std::get<12>(storage_); }
  const SharedLibrary& library_handle() const { return std::get<12>(storage_); }

  // Pointer forms: null when the value is of another kind.
  const std::string* if_text() const { return std::get_if<4>(&storage_); }
  const ValueList* if_list() const {
    auto* p = std::get_if<5>(&storage_);
    return p ? p->get() : nullptr;
  }
  const Record* if_record() const { return std::get_if<6>(&storage_); }
  const TableBody* if_table() const {
    auto* p = std::get_if<7>(&storage_);
    return p ? p->get() : nullptr;
  }
  const Quantity* if_quantity() const {
    auto* p = std::get_if<11>(&storage_);
    return p ? &p->get() : nullptr;
  }
  const LibraryObject* if_library() const {
    auto* p = std::get_if<12>(&storage_);
    return p ? p->get() : nullptr;
  }

  const Storage& storage() const { return storage_; }

 private:
  // Constructs the alternative in place, without a storage to move from.
  template <std::size_t I, class... Args>
  explicit Value(std::in_place_index_t<I> at, Args&&... args) : storage_(at, std::forward<Args>(args)...) {}
  // Releases nested lists, records and tables without recursion.
  void dismantle() noexcept;
  Storage storage_;
};

struct RecordEntry {
  std::string name;
  Value value;
};

// Defined here, where every alternative of the storage is complete.
inline Value Value::null() { return Value(); }
inline Value Value::make_bool(bool b) { return Value(std::in_place_index<1>, b); }
inline Value Value::make_int(int64_t n) { return Value(std::in_place_index<2>, n); }
inline Value Value::make_float(double f) { return Value(std::in_place_index<3>, f); }
inline Value Value::make_text(std::string s) { return Value(std::in_place_index<4>, std::move(s)); }
inline Value Value::make_text(std::string_view s) { return Value(std::in_place_index<4>, s); }
inline Value Value::make_text(const char* s) { return Value(std::in_place_index<4>, s); }
inline Value Value::make_instant(Instant i) { return Value(std::in_place_index<8>, i); }
inline Value Value::make_duration(Duration d) { return Value(std::in_place_index<9>, d); }
inline Value Value::make_period(Period p) { return Value(std::in_place_index<10>, p); }
inline Value Value::make_quantity(Quantity q) {
  return Value(std::in_place_index<11>, Boxed<Quantity>(std::move(q)));
}

// The payload of a Table. Rows may differ in length; a missing cell reads as
// Null. With a header the table is "a frame", without it "an array".
struct TableBody {
  std::vector<ValueList> rows;
  std::optional<std::vector<std::string>> header;

  // The header's length, else the first row's length, else 0.
  size_t column_count() const;
};

// An object owned by a library of built-ins, carried in a value by a shared
// handle. The Python binding recognises its own objects by dynamic type.
class LibraryObject {
 public:
  virtual ~LibraryObject() = default;
  // A short text that names the value in messages.
  virtual std::string describe() const = 0;
  virtual std::string display_text() const = 0;
  // An ordinary value that stands for the object, when there is one.
  virtual std::optional<Value> plain_value() const { return std::nullopt; }
};

// Construction and taking apart.
Value make_list_value(ValueList items);
Value make_table_value(TableBody body);
// The size of files, objects and blobs: the count in unit "B".
Value bytes_quantity(int64_t bytes);
// The elements of a List, moved out when no other copy holds the list and
// copied when one does; none (and the value released) for any other kind.
std::optional<ValueList> take_list(Value value);

// Table readings; the cells they return are copies.
Value table_dim_value(const TableBody& table);
Value column_values(const TableBody& table, size_t column);
std::optional<Value> field_by_name(const TableBody& table, std::string_view name);
Value header_value(const TableBody& table);
Value columns_record_value(const TableBody& table);
// Position counted from 1; none for 0 or past the last row.
std::optional<Value> row_at(const TableBody& table, uint64_t position);
Value list_value_from_slice(const TableBody& table);
// One row as a value: a Record for a frame, the first cell for an array of
// one-cell rows, else a List of the cells.
Value row_value(const TableBody& table, const ValueList& row);

// Where the truth of a library value reports its run failure; the executor
// installs its failure channel here. Without a sink nothing is recorded.
using RunErrorSink = void (*)(std::string message);
void set_run_error_sink(RunErrorSink sink);

// The truth of a value used as a predicate. A library value is a run
// failure: it is recorded through the sink and answers false.
bool value_truthy(const Value& value);
// Structural equality: kinds must match; floats compare by IEEE equality.
bool values_equal(const Value& a, const Value& b);

}  // namespace tolvo
