#include "forges/forge/values.h"

#include <limits>

#include "core/encoding/encoding.h"
#include "core/time/instant.h"
#include "core/text/white_space.h"
#include "forges/git/records.h"
#include "formats/json/reply.h"

namespace tolvo::forge {

using Kind = json::JsonValue::Kind;

std::optional<Value> json_scalar(const json::JsonValue& value) {
    switch (value.kind) {
        case Kind::Bool: return Value::make_bool(value.boolean);
        case Kind::UInt:
            if (value.uint > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return Value::make_float(static_cast<double>(value.uint));
            return Value::make_int(static_cast<std::int64_t>(value.uint));
        case Kind::Int: return Value::make_int(value.sint);
        case Kind::Float: return Value::make_float(value.number);
        case Kind::String:
            // The date reader forgives white space around the text; a forge's
            // text with it is no date.
            if (value.text.find('T') != std::string::npos && trim_white_space(value.text).size() == value.text.size())
                if (std::optional<Instant> instant = parse_iso_instant(value.text)) return Value::make_instant(*instant);
            return Value::make_text(value.text);
        case Kind::Null:
        case Kind::Array:
        case Kind::Object: break;
    }
    return std::nullopt;
}

std::optional<Value> scalar_at(const json::JsonValue* record, std::string_view pointer) {
    if (record == nullptr) return std::nullopt;
    const json::JsonValue* found = json::at_pointer(*record, pointer);
    return found == nullptr ? std::nullopt : json_scalar(*found);
}

std::optional<Value> text_list(const json::JsonValue* array, std::string_view member) {
    if (array == nullptr || array->kind != Kind::Array) return std::nullopt;
    ValueList texts;
    for (const json::JsonValue& item : array->items) {
        const json::JsonValue* text = member.empty() ? &item : any_member(&item, member);
        if (text != nullptr && text->kind == Kind::String) texts.push_back(Value::make_text(text->text));
    }
    return make_list_value(std::move(texts));
}

const json::JsonValue* any_member(const json::JsonValue* object, std::string_view name) {
    if (object == nullptr || object->kind != Kind::Object) return nullptr;
    return json::member(*object, name);
}

const json::JsonValue* object_member(const json::JsonValue* object, std::string_view name) {
    const json::JsonValue* found = any_member(object, name);
    return found != nullptr && found->kind == Kind::Object ? found : nullptr;
}

void append_texts(std::vector<std::string>& out, const json::JsonValue* array) {
    if (array == nullptr || array->kind != Kind::Array) return;
    for (const json::JsonValue& item : array->items)
        if (item.kind == Kind::String) out.push_back(item.text);
}

const std::string* string_member(const json::JsonValue* object, std::string_view name) {
    const json::JsonValue* found = any_member(object, name);
    return found != nullptr && found->kind == Kind::String ? &found->text : nullptr;
}

std::optional<std::int64_t> int_member(const json::JsonValue* object, std::string_view name) {
    const json::JsonValue* found = any_member(object, name);
    if (found == nullptr) return std::nullopt;
    if (found->kind == Kind::Int) return found->sint;
    if (found->kind == Kind::UInt && found->uint <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(found->uint);
    return std::nullopt;
}

bool true_member(const json::JsonValue* object, std::string_view name) {
    const json::JsonValue* found = any_member(object, name);
    return found != nullptr && found->kind == Kind::Bool && found->boolean;
}

std::optional<std::int64_t> parse_decimal(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative) {
        text.remove_prefix(1);
        if (text.starts_with('+')) return std::nullopt;
    }
    const std::optional<std::uint64_t> magnitude = git::parse_unsigned(text);
    if (!magnitude) return std::nullopt;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (*magnitude > kMax + 1) return std::nullopt;
        return *magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(*magnitude);
    }
    if (*magnitude > kMax) return std::nullopt;
    return static_cast<std::int64_t>(*magnitude);
}

std::optional<std::string> base64_text(std::string_view encoded) {
    std::string bytes;
    bytes.reserve(encoded.size() / 4 * 3 + 3);
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : encoded) {
        int six;
        if (c >= 'A' && c <= 'Z') six = c - 'A';
        else if (c >= 'a' && c <= 'z') six = c - 'a' + 26;
        else if (c >= '0' && c <= '9') six = c - '0' + 52;
        else if (c == '+') six = 62;
        else if (c == '/') six = 63;
        else if (c == '\n' || c == '\r' || c == ' ' || c == '=') continue;
        else return std::nullopt;
        bits = (bits << 6 | static_cast<std::uint32_t>(six)) & 0xFFFFFF;
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    if (!is_utf8(bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::string> file_content_text(const json::JsonValue& reply) {
    const std::string* content = string_member(&reply, "content");
    if (content == nullptr) return std::nullopt;
    if (const json::JsonValue* encoding = any_member(&reply, "encoding");
        encoding != nullptr && !(encoding->kind == Kind::String && encoding->text == "base64"))
        return std::nullopt;
    return base64_text(*content);
}

}  // namespace tolvo::forge
