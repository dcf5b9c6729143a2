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
  // Null. A value moved from is Null.
  constexpr Value() noexcept {}
  Value(const Value&);
  Value(Value&& other) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&& other) noexcept;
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

  ValueKind kind() const { return kind_; }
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
  bool as_bool() const { return held(ValueKind::Bool).boolean; }
  int64_t as_int() const { return held(ValueKind::Int).integer; }
  double as_float() const { return held(ValueKind::Float).real; }
  const std::string& as_text() const { return held(ValueKind::Text).text; }
  std::string& text_mut() { return held(ValueKind::Text).text; }
  const ValueList& as_list() const { return *held(ValueKind::List).list; }
  const SharedList& list_handle() const { return held(ValueKind::List).list; }
  const Record& as_record() const { return held(ValueKind::Record).record; }
  Record& record_mut() { return held(ValueKind::Record).record; }
  const TableBody& as_table() const { return *held(ValueKind::Table).table; }
  const SharedTable& table_handle() const { return held(ValueKind::Table).table; }
  const Instant& as_instant() const { return held(ValueKind::Instant).instant; }
  const Duration& as_duration() const { return held(ValueKind::Duration).duration; }
  const Period& as_period() const { return held(ValueKind::Period).period; }
  const Quantity& as_quantity() const { return held(ValueKind::Quantity).quantity.get(); }
  const LibraryObject& as_library() const { return *held(ValueKind::Library).library; }
  const SharedLibrary& library_handle() const { return held(ValueKind::Library).library; }

  // Pointer forms: null when the value is of another kind.
  const std::string* if_text() const { return is_text() ? &payload_.text : nullptr; }
  const ValueList* if_list() const { return is_list() ? payload_.list.get() : nullptr; }
  const Record* if_record() const { return is_record() ? &payload_.record : nullptr; }
  const TableBody* if_table() const { return is_table() ? payload_.table.get() : nullptr; }
  const Quantity* if_quantity() const { return is_quantity() ? &payload_.quantity.get() : nullptr; }
  const LibraryObject* if_library() const { return is_library() ? payload_.library.get() : nullptr; }

 private:
  // The payload of the kind the value holds; the other members are not alive. The plain kinds
  // are copied member for member; the others are made, moved and released by kind.
  union Payload {
    // A Null value's payload is zeros, so that a plain payload is never copied from unset bytes.
    constexpr Payload() noexcept : blank{} {}
    ~Payload() {}
    struct Blank {
      uint64_t words[2];
    } blank;
    bool boolean;
    int64_t integer;
    double real;
    std::string text;
    SharedList list;
    Record record;
    SharedTable table;
    Instant instant;
    Duration duration;
    Period period;
    Boxed<Quantity> quantity;
    SharedLibrary library;
  };

  static_assert(sizeof(Instant) <= sizeof(Payload::Blank) && sizeof(Duration) <= sizeof(Payload::Blank) &&
                sizeof(Period) <= sizeof(Payload::Blank));

  static constexpr bool owns_payload(ValueKind kind) {
    constexpr unsigned owning = 1u << static_cast<unsigned>(ValueKind::Text) |
                                1u << static_cast<unsigned>(ValueKind::List) |
                                1u << static_cast<unsigned>(ValueKind::Record) |
                                1u << static_cast<unsigned>(ValueKind::Table) |
                                1u << static_cast<unsigned>(ValueKind::Quantity) |
                                1u << static_cast<unsigned>(ValueKind::Library);
    return (owning >> static_cast<unsigned>(kind)) & 1u;
  }

  [[noreturn]] static void kind_mismatch();
  const Payload& held(ValueKind kind) const {
    if (kind_ != kind) kind_mismatch();
    return payload_;
  }
  Payload& held(ValueKind kind) {
    if (kind_ != kind) kind_mismatch();
    return payload_;
  }

  // Takes the payload of `other`, which is left Null; this value holds none.
  void adopt(Value& other) noexcept;
  void adopt_owned(Value& other) noexcept;
  // Copies the payload of `other`; this value holds none.
  void copy_payload(const Value& other);
  // Releases an owned payload, leaving Null; nested lists, records and tables go without
  // recursion.
  void release() noexcept;
  void dismantle() noexcept;

  ValueKind kind_ = ValueKind::Null;
  Payload payload_;
};

struct RecordEntry {
  std::string name;
  Value value;
};

// Defined here, where every payload is complete.
inline void Value::adopt(Value& other) noexcept {
  switch (other.kind_) {
    case ValueKind::Null: return;
    case ValueKind::Bool: payload_.boolean = other.payload_.boolean; break;
    case ValueKind::Int: payload_.integer = other.payload_.integer; break;
    case ValueKind::Float: payload_.real = other.payload_.real; break;
    case ValueKind::Instant: payload_.instant = other.payload_.instant; break;
    case ValueKind::Duration: payload_.duration = other.payload_.duration; break;
    case ValueKind::Period: payload_.period = other.payload_.period; break;
    default: adopt_owned(other); return;
  }
  kind_ = other.kind_;
  other.kind_ = ValueKind::Null;
}

inline Value::Value(Value&& other) noexcept { adopt(other); }

inline Value& Value::operator=(Value&& other) noexcept {
  if (this == &other) return *this;
  if (kind_ == ValueKind::Text || kind_ == ValueKind::Quantity) {
    // A text or a quantity holds no value that `other` could be.
    release();
  } else if (owns_payload(kind_)) {
    // `other` may lie inside this value: it is taken before this value's payload goes.
    Value old(std::move(*this));
    adopt(other);
    return *this;
  } else {
    kind_ = ValueKind::Null;
  }
  adopt(other);
  return *this;
}

inline Value::~Value() {
  if (owns_payload(kind_)) release();
}

inline Value Value::null() { return Value(); }
inline Value Value::make_bool(bool b) {
  Value v;
  v.payload_.boolean = b;
  v.kind_ = ValueKind::Bool;
  return v;
}
inline Value Value::make_int(int64_t n) {
  Value v;
  v.payload_.integer = n;
  v.kind_ = ValueKind::Int;
  return v;
}
inline Value Value::make_float(double f) {
  Value v;
  v.payload_.real = f;
  v.kind_ = ValueKind::Float;
  return v;
}
inline Value Value::make_text(std::string s) {
  Value v;
  std::construct_at(&v.payload_.text, std::move(s));
  v.kind_ = ValueKind::Text;
  return v;
}
inline Value Value::make_text(std::string_view s) {
  Value v;
  std::construct_at(&v.payload_.text, s);
  v.kind_ = ValueKind::Text;
  return v;
}
inline Value Value::make_text(const char* s) { return make_text(std::string_view(s)); }
inline Value Value::make_instant(Instant i) {
  Value v;
  v.payload_.instant = i;
  v.kind_ = ValueKind::Instant;
  return v;
}
inline Value Value::make_duration(Duration d) {
  Value v;
  v.payload_.duration = d;
  v.kind_ = ValueKind::Duration;
  return v;
}
inline Value Value::make_period(Period p) {
  Value v;
  v.payload_.period = p;
  v.kind_ = ValueKind::Period;
  return v;
}
inline Value Value::make_quantity(Quantity q) {
  Value v;
  std::construct_at(&v.payload_.quantity, std::move(q));
  v.kind_ = ValueKind::Quantity;
  return v;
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
// The table whose rows a value stands for: itself, or a library value's plain value where that
// is a table (kept in `plain` while the table is used); none for every other value.
const TableBody* table_standing_for(const Value& value, std::optional<Value>& plain);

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
