// The JSON of a log record as a tree the query language can walk: objects as
// named fields in document order, arrays as items, scalars as values, and
// texts that read as ISO date-times as instants.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/value/value.h"
#include "formats/json/value_tree.h"

namespace tolvo::logs {

struct LogValue;
struct LogField;
// A named member, declared as a struct rather than a pair: a pair needs its
// parts complete where the vector is named, and LogValue is not complete yet.
using LogFields = std::vector<LogField>;
using LogItems = std::vector<LogValue>;

struct LogValue {
    std::variant<Value, LogFields, LogItems> content;

    const Value* scalar() const { return std::get_if<Value>(&content); }
    const LogFields* fields() const { return std::get_if<LogFields>(&content); }
    const LogItems* items() const { return std::get_if<LogItems>(&content); }
};

struct LogField {
    std::string name;
    LogValue value;
};

// An Instant when the text holds an upper-case "T" and reads whole as an ISO
// instant; else the text as a Text.
Value log_text_value(std::string_view text);

// The tree of a JSON value; unsigned integers above the signed range become
// the nearest Float.
LogValue log_json_to_value(const json::JsonValue& value);

// A copy of a scalar's value; none for fields and items.
std::optional<Value> log_value_scalar(const LogValue& value);

}  // namespace tolvo::logs
