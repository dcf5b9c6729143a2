#include "services/kubernetes/objects.h"

#include <limits>

#include "core/codec/base_encoding.h"
#include "formats/json/reply.h"

namespace tolvo::kubernetes {

namespace {

using json::JsonValue;

constexpr std::string_view kAppliedCopy = "kubectl.kubernetes.io/last-applied-configuration";

std::optional<std::string> objects_text_at(const JsonValue& document, std::string_view pointer) {
    const JsonValue* value = json::at_pointer(document, pointer);
    if (value == nullptr || value->kind != JsonValue::Kind::String) return std::nullopt;
    return value->text;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

JsonValue redacted(std::size_t bytes) { return JsonValue::of_text("<redacted " + std::to_string(bytes) + " bytes>"); }

// The secret's size: the bytes a Base64 value stands for, else the value's own bytes.
std::size_t secret_size(const JsonValue& value, bool base64) {
    if (value.kind != JsonValue::Kind::String) return json::compact_json(value).size();
    if (base64)
        if (std::optional<std::string> bytes = base64_decode(value.text)) return bytes->size();
    return value.text.size();
}

void redact_members(JsonValue* object, bool base64) {
    if (object == nullptr || object->kind != JsonValue::Kind::Object) return;
    for (auto& [name, value] : object->members) value = redacted(secret_size(value, base64));
}

void redact_secret(JsonValue& value) {
    redact_members(json::member(value, "data"), true);
    redact_members(json::member(value, "stringData"), false);
    if (JsonValue* annotations = json::at_pointer(value, "/metadata/annotations");
        annotations != nullptr && annotations->kind == JsonValue::Kind::Object)
        for (auto& [name, member] : annotations->members)
            if (name == kAppliedCopy) member = redacted(secret_size(member, false));
}

}  // namespace

FieldValue field_value(const JsonValue& value) {
    FieldValue out;
    switch (value.kind) {
        case JsonValue::Kind::Null: out.plain = Value::null(); break;
        case JsonValue::Kind::Bool: out.plain = Value::make_bool(value.boolean); break;
        case JsonValue::Kind::UInt:
            out.plain = value.uint > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                            ? Value::make_float(static_cast<double>(value.uint))
                            : Value::make_int(static_cast<std::int64_t>(value.uint));
            break;
        case JsonValue::Kind::Int: out.plain = Value::make_int(value.sint); break;
        case JsonValue::Kind::Float: out.plain = Value::make_float(value.number); break;
        case JsonValue::Kind::String: {
            const std::string& text = value.text;
            // The whole text must be the instant: no blank around it.
            const bool candidate = text.find('T') != std::string::npos && !is_blank(text.front()) && !is_blank(text.back());
            std::optional<Instant> instant = candidate ? parse_iso_instant(text) : std::nullopt;
            out.plain = instant ? Value::make_instant(*instant) : Value::make_text(text);
            break;
        }
        case JsonValue::Kind::Array:
            out.kind = FieldValue::Kind::Array;
            out.items.reserve(value.items.size());
            for (const JsonValue& item : value.items) out.items.push_back(field_value(item));
            break;
        case JsonValue::Kind::Object:
            out.kind = FieldValue::Kind::Map;
            out.members.reserve(value.members.size());
            for (const auto& [name, member] : value.members) out.members.emplace_back(name, field_value(member));
            break;
    }
    return out;
}

std::optional<KubernetesObject> read_object(JsonValue value, const ApiResource& resource) {
    std::optional<std::string> name = objects_text_at(value, "/metadata/name");
    if (!name) return std::nullopt;
    KubernetesObject object;
    object.name = std::move(*name);
    object.kind = objects_text_at(value, "/kind").value_or(resource.kind);
    if (object.kind == "Secret") redact_secret(value);
    if (value.kind == JsonValue::Kind::Object)
        for (const auto& [member, field] : value.members) object.fields.emplace_back(member, field_value(field));
    if (const JsonValue* owners = json::at_pointer(value, "/metadata/ownerReferences");
        owners != nullptr && owners->kind == JsonValue::Kind::Array) {
        for (const JsonValue& owner : owners->items) {
            std::optional<std::string> kind = objects_text_at(owner, "/kind");
            std::optional<std::string> owner_name = objects_text_at(owner, "/name");
            if (kind && owner_name) object.owners.push_back(OwnerReference{std::move(*kind), std::move(*owner_name)});
        }
    }
    if (const JsonValue* labels = json::at_pointer(value, "/metadata/labels");
        labels != nullptr && labels->kind == JsonValue::Kind::Object)
        for (const auto& [key, label] : labels->members)
            if (label.kind == JsonValue::Kind::String) object.labels.emplace_back(key, label.text);
    object.ns = objects_text_at(value, "/metadata/namespace");
    object.uid = objects_text_at(value, "/metadata/uid");
    object.phase = objects_text_at(value, "/status/phase");
    object.node_name = objects_text_at(value, "/spec/nodeName");
    // The creation time read as any other field is: an instant only when the whole text is one.
    if (const JsonValue* created = json::at_pointer(value, "/metadata/creationTimestamp");
        created != nullptr && created->kind == JsonValue::Kind::String)
        if (FieldValue field = field_value(*created); field.plain.kind() == ValueKind::Instant)
            object.created = field.plain.as_instant();
    return object;
}

}  // namespace tolvo::kubernetes
