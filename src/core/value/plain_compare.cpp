#include "core/value/plain_compare.h"

#include <cmath>
#include <string>

#include "core/value/read.h"

namespace tolvo {

namespace {

template <class T>
ValueOrder plain_compare_order_of(const T& a, const T& b) {
  if (a < b) return ValueOrder::Less;
  if (b < a) return ValueOrder::Greater;
  return ValueOrder::Equal;
}

Judgement of_order(ValueOrder order) { return {order == ValueOrder::Equal, order}; }

// Two Ints by their values, any other pair of numbers as doubles.
Judgement judge_number_values(const Value& a, const Value& b) {
  if (a.is_int() && b.is_int()) return judge_numbers(a.as_int(), b.as_int());
  auto as_double = [](const Value& n) { return n.is_int() ? static_cast<double>(n.as_int()) : n.as_float(); };
  return judge_numbers(as_double(a), as_double(b));
}

bool is_number(const Value& value) { return value.is_int() || value.is_float(); }

}  // namespace

bool is_plain_kind(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Null:
    case ValueKind::Bool:
    case ValueKind::Int:
    case ValueKind::Float:
    case ValueKind::Text: return true;
    default: return false;
  }
}

Judgement judge_plain(const Value& left, const Value& right) {
  // Numbers read as themselves, so they are judged without being read.
  if (is_number(left) && is_number(right)) return judge_number_values(left, right);
  std::optional<Value> a = value_to_number(left);
  std::optional<Value> b = a ? value_to_number(right) : std::nullopt;
  if (a && b) return judge_number_values(*a, *b);
  if (left.is_text() && right.is_text()) {
    // Bytes compare as unsigned, so std::string's ordering is the byte order.
    return of_order(plain_compare_order_of(left.as_text(), right.as_text()));
  }
  if (left.is_null() && right.is_null()) return {true, std::nullopt};
  if (left.is_bool() && right.is_bool()) return {left.as_bool() == right.as_bool(), std::nullopt};
  return {};
}

}  // namespace tolvo
