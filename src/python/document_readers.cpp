#include "python/document_readers.h"

#include "core/codec/document_value.h"
#include "formats/json/adapter.h"
#include "formats/toml/reader.h"
#include "formats/xml/decode.h"
#include "formats/yaml/reader.h"

namespace tolvo::py {

namespace {

// The reader bounds the nesting, so the walk stays shallow.
Value json_node_value(const JsonAdapter& adapter, std::uint32_t id) {
    const json::JsonDocument& doc = adapter.document();
    const json::JsonKind kind = doc.kind(id);
    if (json::is_scalar_kind(kind) || !doc.has_children(id)) {
        if (kind == json::JsonKind::Object) return Value::make_record({});
        if (kind == json::JsonKind::Array && doc.value(id).tag != json::ScalarTag::List)
            return Value::make_list(ValueList{});
        return adapter.value_of(doc.value(id));
    }
    if (kind == json::JsonKind::Array) {
        ValueList items;
        for (std::uint32_t child : doc.children(id)) items.push_back(json_node_value(adapter, child));
        return Value::make_list(std::move(items));
    }
    Record fields;
    for (std::uint32_t child : doc.children(id))
        fields.push_back(RecordEntry{doc.name_text(child), json_node_value(adapter, child)});
    return Value::make_record(std::move(fields));
}

std::optional<Value> json_value(std::string_view text) {
    std::expected<JsonAdapter, json::JsonError> adapter = parse_json(text);
    if (!adapter || adapter->document().arena.size() == 0) return std::nullopt;
    return json_node_value(*adapter, 0);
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
