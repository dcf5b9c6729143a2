// How a condition compares two values of the plain kinds (null, booleans,
// numbers, texts): numbers, and texts that read as numbers, by value; other
// texts by their bytes; two nulls or two booleans are equal without order;
// any other pair is neither equal nor ordered. The executor's comparison
// takes this rule once no kind with rules of its own is involved, and a
// source that filters rows itself takes it too, so that both answer alike.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "core/value/value.h"

namespace tolvo {

enum class ValueOrder : uint8_t { Less, Equal, Greater };

// Whether a pair is equal, and its order when it has one.
struct Judgement {
  bool equal = false;
  std::optional<ValueOrder> order;
};

bool is_plain_kind(const Value& value);

// Two numbers judged without making values of them: integers by their values,
// doubles as doubles, NaN equal to nothing and in no order. A pair of an
// integer and a double is judged as two doubles.
inline Judgement judge_numbers(std::int64_t a, std::int64_t b) {
  const ValueOrder order = a < b ? ValueOrder::Less : b < a ? ValueOrder::Greater : ValueOrder::Equal;
  return {order == ValueOrder::Equal, order};
}
inline Judgement judge_numbers(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return {};
  const ValueOrder order = a < b ? ValueOrder::Less : b < a ? ValueOrder::Greater : ValueOrder::Equal;
  return {order == ValueOrder::Equal, order};
}

Judgement judge_plain(const Value& left, const Value& right);

}  // namespace tolvo
