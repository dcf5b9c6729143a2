#include "exec/builtin_dispatch.h"

#include <string>

#include "core/builtins.h"
#include "core/value_text.h"
#include "exec/run_frame.h"

namespace tolvo {

namespace {

// A table or library value among the items of a closing that reads rows: reading its rows
// belongs to the table built-ins, which are not built yet.
bool holds_rows_source(const ValueList& items) {
    for (const Value& item : items)
        if (item.is_table() || item.is_library()) return true;
    return false;
}

std::string joined_json(const ValueList& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += separator;
        out += value_json_text(items[i]);
    }
    return out;
}

}  // namespace

std::string not_yet_supported_message(std::string_view name) {
    return "the built-in '" + std::string(name) + "' is not yet supported";
}

ValueList eval_builtin_call(const Command& call, Value topic, const UnitReader&) {
    if (!find_builtin(call.name)) {
        record_run_error("command '" + call.name + "' has no implementation");
        return {std::move(topic)};
    }
    record_run_error(not_yet_supported_message(call.name));
    return {Value()};
}

ValueList eval_builtin_aggregate(const Command& call, ValueList items, const UnitReader&) {
    const std::string& name = call.name;
    if (name == "count") return {Value::make_int(static_cast<std::int64_t>(items.size()))};
    if (name == "json" || name == "jsonl") {
        if (holds_rows_source(items)) {
            record_run_error(not_yet_supported_message(name) + " over table rows");
            return {Value()};
        }
        if (name == "json") return {Value::make_text("[" + joined_json(items, ", ") + "]")};
        return {Value::make_text(joined_json(items, "\n"))};
    }
    if (!find_builtin(name)) return items;
    record_run_error(not_yet_supported_message(name));
    return {Value()};
}

}  // namespace tolvo
