#include "stores/datastore/values.h"

#include "formats/json/reply.h"
#include "stores/google/typed.h"

namespace tolvo::datastore {

namespace {

using json::JsonValue;
using Kind = JsonValue::Kind;

const JsonValue* typed(const JsonValue& value, std::string_view name, Kind kind) {
    const JsonValue* found = json::member(value, name);
    return found != nullptr && found->kind == kind ? found : nullptr;
}

std::optional<std::string> key_name_or_id(const JsonValue& element) {
    if (const JsonValue* name = typed(element, "name", Kind::String)) return name->text;
    if (const JsonValue* id = typed(element, "id", Kind::String)) return id->text;
    return std::nullopt;
}

EntityValue values_scalar(Value value) { return EntityValue{std::move(value)}; }

}  // namespace

std::optional<EntityKey> parse_entity_key(const JsonValue& key) {
    const JsonValue* path = typed(key, "path", Kind::Array);
    if (path == nullptr || path->items.empty()) return std::nullopt;
    const JsonValue* kind = typed(path->items.back(), "kind", Kind::String);
    if (kind == nullptr) return std::nullopt;
    EntityKey out{kind->text, {}};
    if (path->items.size() == 1) {
        std::optional<std::string> name = key_name_or_id(path->items.front());
        if (!name) return std::nullopt;
        out.name = std::move(*name);
        return out;
    }
    for (const JsonValue& element : path->items) {
        const JsonValue* element_kind = typed(element, "kind", Kind::String);
        const std::optional<std::string> name = key_name_or_id(element);
        if (element_kind == nullptr || !name) return std::nullopt;
        if (!out.name.empty()) out.name += '/';
        out.name += element_kind->text + ":" + *name;
    }
    return out;
}

EntityValue decode_entity_value(const JsonValue& value) {
    if (const JsonValue* text = typed(value, "stringValue", Kind::String)) return values_scalar(Value::make_text(text->text));
    if (const JsonValue* text = typed(value, "integerValue", Kind::String)) {
        const std::optional<std::int64_t> number = google::read_integer_text(text->text);
        return values_scalar(number ? Value::make_int(*number) : Value::null());
    }
    if (const JsonValue* number = json::member(value, "doubleValue"))
        if (const std::optional<double> read = google::read_double_value(*number)) return values_scalar(Value::make_float(*read));
    if (const JsonValue* flag = typed(value, "booleanValue", Kind::Bool)) return values_scalar(Value::make_bool(flag->boolean));
    if (const JsonValue* text = typed(value, "timestampValue", Kind::String)) return values_scalar(Value::make_text(text->text));
    if (const JsonValue* key = json::member(value, "keyValue"))
        if (std::optional<EntityKey> parsed = parse_entity_key(*key)) return EntityValue{std::move(*parsed)};
    if (const JsonValue* array = json::member(value, "arrayValue"))
        if (const JsonValue* values = typed(*array, "values", Kind::Array)) {
            EntityList items;
            items.reserve(values->items.size());
            for (const JsonValue& item : values->items) items.push_back(decode_entity_value(item));
            return EntityValue{std::move(items)};
        }
    if (const JsonValue* entity = json::member(value, "entityValue"))
        if (const JsonValue* properties = typed(*entity, "properties", Kind::Object))
            return EntityValue{decode_properties(*properties)};
    return values_scalar(Value::null());
}

PropertyList decode_properties(const JsonValue& properties) {
    PropertyList out;
    if (properties.kind != Kind::Object) return out;
    out.reserve(properties.members.size());
    for (const auto& [name, value] : properties.members) out.push_back(EntityProperty{name, decode_entity_value(value)});
    return out;
}

std::string key_text(const EntityKey& key) { return key.kind + "/" + key.name; }

}  // namespace tolvo::datastore
