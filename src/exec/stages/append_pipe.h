#pragma once

// What the append pipe `+|` does to a target value: fields onto a record, items onto a list, rows
// onto a table; the target's kind gives the shape. `+|!` may replace a record's fields and is
// refused on lists and tables. Each gives the grown value or the message of the refusal.

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/value/value.h"

namespace tolvo {

// One item of a `+| %(…)` field list: named, or positional.
struct RowItem {
    std::optional<std::string> name;
    Value value;
};

std::expected<Value, std::string> append_pipe_sequence(Value target, ValueList values, bool overwrite);
std::expected<Value, std::string> append_pipe_record(Value target, std::vector<RowItem> items, bool overwrite);

}  // namespace tolvo
