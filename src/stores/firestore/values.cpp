#include "stores/firestore/values.h"

#include "formats/json/reply.h"
#include "stores/google/typed.h"

namespace tolvo::firestore {

namespace {

using json::JsonValue;
using ValuesKind = JsonValue::Kind;

const JsonValue* typed(const JsonValue& value, std::string_view name, ValuesKind kind) {
    const JsonValue* found = json::member(value, name);
    return found != nullptr && found->kind == kind ? found : nullptr;
}

FirestoreValue scalar(Value value) { return FirestoreValue{std::move(value)}; }

}  // namespace

FirestoreValue decode_firestore_value(const JsonValue& value) {
    if (value.kind != ValuesKind::Object) return scalar(Value::null());
    if (const JsonValue* text = typed(value, "stringValue", ValuesKind::String)) return scalar(Value::make_text(text->text));
    if (const JsonValue* text = typed(value, "integerValue", ValuesKind::String)) {
        const std::optional<std::int64_t> number = google::read_integer_text(text->text);
        return scalar(number ? Value::make_int(*number) : Value::null());
    }
    if (const JsonValue* number = json::member(value, "doubleValue"))
        if (const std::optional<double> read = google::read_double_value(*number)) return scalar(Value::make_float(*read));
    if (const JsonValue* flag = typed(value, "booleanValue", ValuesKind::Bool)) return scalar(Value::make_bool(flag->boolean));
    if (const JsonValue* text = typed(value, "timestampValue", ValuesKind::String)) return scalar(Value::make_text(text->text));
    if (const JsonValue* text = typed(value, "referenceValue", ValuesKind::String)) {
        const std::size_t at = text->text.find("/documents/");
        std::string path = at == std::string::npos ? text->text : text->text.substr(at + 11);
        return FirestoreValue{FirestoreReference{std::move(path), text->text}};
    }
    if (const JsonValue* map = json::member(value, "mapValue"))
        if (const JsonValue* fields = json::member(*map, "fields"); fields != nullptr && fields->kind == ValuesKind::Object)
            return FirestoreValue{decode_firestore_fields(*fields)};
    if (const JsonValue* array = json::member(value, "arrayValue"))
        if (const JsonValue* values = json::member(*array, "values"); values != nullptr && values->kind == ValuesKind::Array) {
            FirestoreList items;
            items.reserve(values->items.size());
            for (const JsonValue& item : values->items) items.push_back(decode_firestore_value(item));
            return FirestoreValue{std::move(items)};
        }
    return scalar(Value::null());
}

FirestoreFields decode_firestore_fields(const JsonValue& fields) {
    FirestoreFields out;
    if (fields.kind != ValuesKind::Object) return out;
    out.reserve(fields.members.size());
    for (const auto& [name, value] : fields.members) out.push_back(FirestoreField{name, decode_firestore_value(value)});
    return out;
}

std::string_view firestore_kind_word(const FirestoreValue& value) {
    if (value.reference() != nullptr) return "reference";
    if (value.map() != nullptr) return "map";
    if (value.array() != nullptr) return "array";
    const Value& scalar = *value.scalar();
    if (scalar.is_bool()) return "boolean";
    if (scalar.is_int() || scalar.is_float()) return "number";
    if (scalar.is_text()) return "string";
    return "null";
}

std::optional<Value> firestore_scalar(const FirestoreValue& value) {
    if (const Value* scalar = value.scalar()) return *scalar;
    if (const FirestoreReference* reference = value.reference()) return Value::make_text(reference->path);
    return std::nullopt;
}

}  // namespace tolvo::firestore
