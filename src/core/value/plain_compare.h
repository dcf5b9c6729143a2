// How a condition compares two values of the plain kinds (null, booleans,
// numbers, texts): numbers, and texts that read as numbers, by value; other
// texts by their bytes; two nulls or two booleans are equal without order;
// any other pair is neither equal nor ordered. The executor's comparison
// takes this rule once no kind with rules of its own is involved, and a
// source that filters rows itself takes it too, so that both answer alike.
#pragma once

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

Judgement judge_plain(const Value& left, const Value& right);

}  // namespace tolvo
