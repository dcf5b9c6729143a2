#include "formats/json/tree_builder.h"

#include <bit>
#include <limits>

#include "formats/json/builder.h"

namespace tolvo::json {

// The three number forms become values as the JSON reader's do.
void emit_scalar(DocumentBuilder& b, const JsonValue& v) {
    switch (v.kind) {
        case JsonValue::Kind::Null: b.scalar(JsonKind::Null, JsonScalar{0, 0, ScalarTag::Null}); return;
        case JsonValue::Kind::Bool:
            b.scalar(JsonKind::Boolean, JsonScalar{v.boolean ? 1u : 0u, 0, ScalarTag::Bool});
            return;
        case JsonValue::Kind::UInt:
            if (v.uint <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                b.scalar(JsonKind::Number, JsonScalar{v.uint, 0, ScalarTag::Int});
            else
                b.scalar(JsonKind::Number,
                         JsonScalar{std::bit_cast<std::uint64_t>(static_cast<double>(v.uint)), 0, ScalarTag::Float});
            return;
        case JsonValue::Kind::Int:
            b.scalar(JsonKind::Number, JsonScalar{static_cast<std::uint64_t>(v.sint), 0, ScalarTag::Int});
            return;
        case JsonValue::Kind::Float:
            b.scalar(JsonKind::Number, JsonScalar{std::bit_cast<std::uint64_t>(v.number), 0, ScalarTag::Float});
            return;
        case JsonValue::Kind::String: {
            const std::size_t head = b.begin_text();
            b.text_pool().append(v.text.data(), v.text.size());
            b.scalar(JsonKind::String, b.end_text(head));
            return;
        }
        default: return;
    }
}

std::optional<JsonDocument> document_from_value(const JsonValue& tree, bool json2) {
    DocumentBuilder b(json2);
    // Explicit stack of (container, next member or item position).
    std::vector<std::pair<const JsonValue*, std::size_t>> stack;
    auto visit = [&](const JsonValue& v) {
        if (v.kind == JsonValue::Kind::Object || v.kind == JsonValue::Kind::Array) {
            b.begin_container(v.kind == JsonValue::Kind::Object ? JsonKind::Object : JsonKind::Array);
            stack.emplace_back(&v, 0);
        } else {
            emit_scalar(b, v);
        }
    };
    visit(tree);
    while (!stack.empty()) {
        auto& [v, pos] = stack.back();
        if (v->kind == JsonValue::Kind::Object) {
            if (pos == v->members.size()) {
                b.end_container();
                stack.pop_back();
                continue;
            }
            const auto& member = v->members[pos++];
            b.key(member.first);
            visit(member.second);
        } else {
            if (pos == v->items.size()) {
                b.end_container();
                stack.pop_back();
                continue;
            }
            visit(v->items[pos++]);
        }
    }
    if (b.too_large()) return std::nullopt;
    return b.take();
}

}  // namespace tolvo::json
