#include "core/value/text.h"
#include "formats/json/reply.h"
#include "logs/azure/azure.h"

namespace tolvo::azlogs {

namespace {

using json::JsonValue;
using logs::LogField;

const JsonValue* array_member(const JsonValue& object, std::string_view name) {
    const JsonValue* value = json::member(object, name);
    return value != nullptr && value->kind == JsonValue::Kind::Array ? value : nullptr;
}

struct Column {
    std::string name;
    bool dynamic = false;
};

logs::LogValue cell_value(const JsonValue& cell, bool dynamic) {
    if (dynamic && cell.kind == JsonValue::Kind::String) {
        if (const std::expected<JsonValue, std::string> parsed = json::read_reply(cell.text))
            return logs::log_json_to_value(*parsed);
        return logs::LogValue{logs::log_text_value(cell.text)};
    }
    return logs::log_json_to_value(cell);
}

const Value* scalar_named(const logs::LogFields& fields, std::string_view name) {
    for (const LogField& field : fields)
        if (field.name == name) return field.value.scalar();
    return nullptr;
}

std::optional<Value> summary(const logs::LogFields& fields) {
    for (const std::string_view key : {std::string_view("Message"), std::string_view("message")})
        if (const Value* value = scalar_named(fields, key)) return *value;
    const Value* name = scalar_named(fields, "Name");
    if (name == nullptr) return std::nullopt;
    std::string line = value_display(*name);
    if (const Value* code = scalar_named(fields, "ResultCode")) line += " " + value_display(*code);
    return Value::make_text(std::move(line));
}

}  // namespace

std::vector<logs::LogEntry> azl_rows(const JsonValue& reply, std::string_view table, std::string_view workspace) {
    std::vector<logs::LogEntry> out;
    const JsonValue* tables = reply.kind == JsonValue::Kind::Object ? array_member(reply, "tables") : nullptr;
    if (tables == nullptr || tables->items.empty() || tables->items.front().kind != JsonValue::Kind::Object) return out;
    const JsonValue& first = tables->items.front();
    std::vector<Column> columns;
    if (const JsonValue* list = array_member(first, "columns"))
        for (const JsonValue& column : list->items) {
            const JsonValue* name = json::member(column, "name");
            if (name == nullptr || name->kind != JsonValue::Kind::String) continue;
            const JsonValue* type = json::member(column, "type");
            columns.push_back({name->text, type != nullptr && type->kind == JsonValue::Kind::String && type->text == "dynamic"});
        }
    const JsonValue* rows = array_member(first, "rows");
    if (rows == nullptr) return out;
    for (const JsonValue& row : rows->items) {
        if (row.kind != JsonValue::Kind::Array) continue;
        logs::LogEntry entry;
        entry.traits = {"entry"};
        const std::size_t count = std::min(row.items.size(), columns.size());
        for (std::size_t i = 0; i < count; ++i) {
            entry.fields.push_back({columns[i].name, cell_value(row.items[i], columns[i].dynamic)});
            const Value* scalar = entry.fields.back().value.scalar();
            if (columns[i].name == "TimeGenerated" && scalar != nullptr && scalar->is_instant())
                entry.timestamp = Instant{scalar->as_instant().secs, scalar->as_instant().nanos, std::nullopt};
        }
        entry.known.emplace_back("timestamp", Value::make_instant(entry.timestamp));
        // A name is looked for among the row's fields, then inside each structured one.
        entry.lookups.push_back({});
        for (std::size_t i = 0; i < entry.fields.size(); ++i)
            if (entry.fields[i].value.fields() != nullptr) entry.lookups.push_back({i});
        entry.summary = summary(entry.fields);
        const Value* type = scalar_named(entry.fields, "Type");
        if (type != nullptr) entry.metadata.emplace_back("type", *type);
        entry.metadata.emplace_back("table", Value::make_text(std::string(table)));
        entry.metadata.emplace_back("workspace", Value::make_text(std::string(workspace)));
        out.push_back(std::move(entry));
    }
    logs::sort_entries(out);
    return out;
}

}  // namespace tolvo::azlogs
