#include "python/document_readers.h"

#include "core/codec/document_value.h"
#include "formats/json/adapter.h"
#include "formats/toml/reader.h"
#include "formats/xml/decode.h"
#include "formats/yaml/reader.h"

namespace tolvo::py {

namespace {

// The reader bounds the nesting, so the walk stays shallow.
Value json_node_value(const JsonAdapter& adapter, const json::JsonNode& node) {
    const json::JsonDocument& doc = adapter.document();
    if (json::is_scalar_kind(node.kind) || node.child_count() == 0) {
        if (node.kind == json::JsonKind::Object) return Value::make_record({});
        if (node.kind == json::JsonKind::Array && node.value_tag != json::ScalarTag::List)
            return Value::make_list(ValueList{});
        return adapter.value_of(node.value());
    }
    if (node.kind == json::JsonKind::Array) {
        ValueList items;
        items.reserve(node.child_count());
        for (std::uint32_t child : doc.children(node)) items.push_back(json_node_value(adapter, doc.arena[child]));
        return Value::make_list(std::move(items));
    }
    Record fields;
    fields.reserve(node.child_count());
    for (std::uint32_t child : doc.children(node))
        fields.push_back(RecordEntry{doc.name_text(doc.arena[child]), json_node_value(adapter, doc.arena[child])});
    return Value::make_record(std::move(fields));
}

std::optional<Value> json_value(std::string_view text) {
    std::expected<JsonAdapter, json::JsonError> adapter = parse_json(text);
    if (!adapter || adapter->document().arena.size() == 0) return std::nullopt;
    return json_node_value(*adapter, adapter->document().arena[0]);
}

template <auto Read, bool Toml>
std::optional<Value> tree_value(std::string_view text) {
    auto tree = Read(text);
    if (!tree) return std::nullopt;
    return document_to_value(*tree, Toml);
}

}  // namespace

std::shared_ptr<const DocumentReaders> format_document_readers() {
    static const auto readers = std::make_shared<const DocumentReaders>(DocumentReaders{
        json_value, tree_value<yaml::read_yaml, false>, tree_value<toml::read_toml, true>, decode_xml});
    return readers;
}

}  // namespace tolvo::py
