#include "graph/age/agtype.h"

#include <limits>

#include "core/text/white_space.h"
#include "formats/json/reply.h"
#include "graph/cypher/json_values.h"

namespace tolvo::age {

namespace {

bool is_annotation_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The text without "::" and the name after it wherever they stand outside a string.
std::string without_annotations(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            out += c;
            if (c == '\\' && i + 1 < text.size()) out += text[++i];
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
            i += 2;
            while (i < text.size() && is_annotation_char(text[i])) ++i;
            --i;
            continue;
        }
        if (c == '"') in_string = true;
        out += c;
    }
    return out;
}

}  // namespace

std::optional<json::JsonValue> parse_agtype(std::string_view text) {
    std::expected<json::JsonValue, std::string> value = json::read_reply(without_annotations(trim_white_space(text)));
    if (!value) return std::nullopt;
    return std::move(*value);
}

std::optional<std::int64_t> agtype_id(const json::JsonValue& entity) {
    const json::JsonValue* id = json::member(entity, "id");
    if (id == nullptr) return std::nullopt;
    if (id->kind == json::JsonValue::Kind::Int) return id->sint;
    if (id->kind == json::JsonValue::Kind::UInt &&
        id->uint <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(id->uint);
    return std::nullopt;
}

const std::string* agtype_label(const json::JsonValue& entity) {
    const json::JsonValue* label = json::member(entity, "label");
    return label != nullptr && label->kind == json::JsonValue::Kind::String ? &label->text : nullptr;
}

PropertyList agtype_properties(const json::JsonValue& entity) {
    const json::JsonValue* properties = json::member(entity, "properties");
    return properties != nullptr ? cypher::json_result_properties(*properties) : PropertyList{};
}

}  // namespace tolvo::age
