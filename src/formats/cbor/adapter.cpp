#include "formats/cbor/adapter.h"

#include <algorithm>
#include <charconv>

#include "formats/cbor/builder.h"

namespace tolvo {

using cbor::CborNode;
using cbor::CborNodeKind;
using cbor::NameKind;

namespace cbor {

const char* kind_word(CborNodeKind kind) {
    switch (kind) {
        case CborNodeKind::Map: return "map";
        case CborNodeKind::Array: return "array";
        case CborNodeKind::String: return "string";
        case CborNodeKind::Number: return "number";
        case CborNodeKind::Boolean: return "boolean";
        case CborNodeKind::Bytes: return "bytes";
        case CborNodeKind::Null: return "null";
        case CborNodeKind::Instant: return "instant";
    }
    return "null";
}

bool is_scalar_kind(CborNodeKind kind) { return kind != CborNodeKind::Map && kind != CborNodeKind::Array; }

}  // namespace cbor

std::expected<CborAdapter, std::string> CborAdapter::open(std::string_view bytes, bool json2) {
    cbor::Decoded<cbor::CborTree> tree = cbor::build_tree(bytes, json2);
    if (!tree) return std::unexpected(tree.error().text());
    return CborAdapter(std::move(*tree));
}

std::string CborAdapter::name_text(const CborNode& node) const {
    if (node.name_kind == NameKind::Key) return tree_.names.substr(node.name, node.name_length);
    return std::to_string(node.name);
}

bool CborAdapter::name_equals(const CborNode& node, std::string_view wanted) const {
    if (node.name_kind == NameKind::Key) return std::string_view(tree_.names).substr(node.name, node.name_length) == wanted;
    if (node.name_kind != NameKind::Position) return false;
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, node.name);
    return std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)) == wanted;
}

std::vector<NodeId> CborAdapter::children(NodeId node) const {
    const CborNode* n = at(node);
    if (!n) return {};
    const auto first = tree_.child_ids.begin() + n->children_begin;
    return std::vector<NodeId>(first, first + n->children_count);
}

std::optional<std::string> CborAdapter::name(NodeId node) const {
    const CborNode* n = at(node);
    if (!n || n->name_kind == NameKind::None) return std::nullopt;
    return name_text(*n);
}

std::optional<NodeId> CborAdapter::parent(NodeId node) const {
    const CborNode* n = at(node);
    if (!n || n->parent == cbor::kNoNode) return std::nullopt;
    return n->parent;
}

std::vector<std::string> CborAdapter::traits(NodeId node) const {
    const CborNode* n = at(node);
    if (!n) return {};
    std::vector<std::string> out{cbor::kind_word(n->kind)};
    if (cbor::is_scalar_kind(n->kind)) out.emplace_back("scalar");
    return out;
}

std::optional<Value> CborAdapter::property(NodeId node, std::string_view wanted) const {
    const CborNode* n = at(node);
    if (!n) return std::nullopt;
    if (tree_.json2) {
        for (std::uint32_t i = 0; i < n->fields_count; ++i) {
            const cbor::CborField& field = tree_.fields[n->fields_begin + i];
            if (field.key == wanted) return field.value;
        }
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < n->children_count; ++i) {
        const CborNode& child = tree_.nodes[tree_.child_ids[n->children_begin + i]];
        if (!name_equals(child, wanted)) continue;
        if (child.value.is_null()) return std::nullopt;
        return child.value;
    }
    return std::nullopt;
}

PropertyList CborAdapter::properties(NodeId node) const {
    PropertyList out;
    const CborNode* n = at(node);
    if (!n) return out;
    for (std::uint32_t i = 0; i < n->fields_count; ++i) {
        const cbor::CborField& field = tree_.fields[n->fields_begin + i];
        out.emplace_back(field.key, field.value);
    }
    for (std::uint32_t i = 0; i < n->items_count; ++i) {
        const cbor::CborItem& item = tree_.items[n->items_begin + i];
        out.emplace_back(std::to_string(item.index), item.value);
    }
    return out;
}

std::optional<Value> CborAdapter::default_value(NodeId node) const {
    const CborNode* n = at(node);
    if (!n) return std::nullopt;
    if (n->items_count > 0) {
        ValueList values;
        values.reserve(n->items_count);
        for (std::uint32_t i = 0; i < n->items_count; ++i) values.push_back(tree_.items[n->items_begin + i].value);
        return make_list_value(std::move(values));
    }
    if (n->value.is_null()) return std::nullopt;
    return n->value;
}

namespace {

std::int64_t scalar_values(std::string_view text) {
    return std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

}  // namespace

std::optional<Value> CborAdapter::metadata(NodeId node, std::string_view key) const {
    const CborNode* n = at(node);
    if (!n) return std::nullopt;
    if (key == "type") return Value::make_text(cbor::kind_word(n->kind));
    if (key == "container") {
        if (n->kind == CborNodeKind::Map) return Value::make_text("object");
        if (n->kind == CborNodeKind::Array) return Value::make_text("array");
        return std::nullopt;
    }
    if (key == "tag") {
        if (!n->has_tag) return std::nullopt;
        return Value::make_int(static_cast<std::int64_t>(n->tag));
    }
    if (key != "length") return std::nullopt;
    if (!cbor::is_scalar_kind(n->kind)) {
        std::uint64_t length = std::uint64_t{n->children_count} + n->fields_count + n->items_count;
        // The member-key root array of scalars holds its elements as its value.
        if (const ValueList* held = n->value.if_list()) length += held->size();
        return Value::make_int(static_cast<std::int64_t>(length));
    }
    if (n->kind == CborNodeKind::String && n->value.is_text()) return Value::make_int(scalar_values(n->value.as_text()));
    if (n->has_byte_length) return Value::make_int(static_cast<std::int64_t>(n->value.as_text().size() / 2));
    return std::nullopt;
}

std::string CborAdapter::locator(NodeId node) const {
    std::vector<const CborNode*> chain;
    for (const CborNode* n = at(node); n && n->name_kind != NameKind::None;
         n = n->parent == cbor::kNoNode ? nullptr : &tree_.nodes[n->parent])
        chain.push_back(n);
    if (chain.empty()) return "/";
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        out += '/';
        out += name_text(**it);
    }
    return out;
}

}  // namespace tolvo
