#include "stores/dynamodb/adapter.h"

#include <algorithm>
#include <numeric>

#include "core/adapter/parent_locator.h"
#include "exec/run/frame.h"
#include "formats/json/reply.h"
#include "net/http/paging.h"
#include "stores/dynamodb/request.h"

namespace tolvo::dynamodb {

namespace {

using json::JsonValue;
using AdapterKind = JsonValue::Kind;

JsonValue object_of(std::initializer_list<std::pair<std::string_view, JsonValue>> members) {
    JsonValue out = JsonValue::object();
    for (const auto& [name, value] : members) out.members.emplace_back(std::string(name), value);
    return out;
}

const JsonValue* array_at(const JsonValue& reply, std::string_view pointer) {
    const JsonValue* value = json::at_pointer(reply, pointer);
    return value != nullptr && value->kind == AdapterKind::Array ? value : nullptr;
}

std::string key_text(const JsonValue& item, const std::optional<std::string>& name) {
    if (!name) return {};
    const JsonValue* attribute = json::member(item, *name);
    return attribute != nullptr ? attribute_text(*attribute) : std::string();
}

std::string length_prefixed(std::string_view text) { return std::to_string(text.size()) + ":" + std::string(text); }

// The table names of every page, in reply order.
std::expected<std::vector<std::string>, DynamodbError> list_tables(const DynamodbAdapter& adapter) {
    std::vector<std::string> names;
    JsonValue body = JsonValue::object();
    http::EmptyPageGuard guard;
    for (;;) {
        std::expected<JsonValue, DynamodbError> reply = adapter.request("ListTables", body);
        if (!reply) return std::unexpected(std::move(reply.error()));
        const std::size_t before = names.size();
        if (const JsonValue* tables = array_at(*reply, "/TableNames"))
            for (const JsonValue& name : tables->items)
                if (name.kind == AdapterKind::String) names.push_back(name.text);
        const JsonValue* next = json::at_pointer(*reply, "/LastEvaluatedTableName");
        if (next == nullptr || next->kind != AdapterKind::String) return names;
        if (!guard.next(names.size() > before))
            return std::unexpected(DynamodbError::request("ListTables: " + http::EmptyPageGuard::message()));
        body = object_of({{"ExclusiveStartTableName", *next}});
    }
}

}  // namespace

DynamodbAdapter::DynamodbAdapter(DynamodbTarget target) : target_(std::move(target)) {
    nodes_.push_back(DynamodbNode{});
}

std::expected<DynamodbAdapter, DynamodbError> DynamodbAdapter::open(std::string_view text) {
    std::expected<DynamodbTarget, DynamodbError> target = read_dynamodb_target(text);
    if (!target) return std::unexpected(std::move(target.error()));
    DynamodbAdapter adapter(std::move(*target));
    std::expected<std::vector<std::string>, DynamodbError> names = list_tables(adapter);
    if (!names) return std::unexpected(std::move(names.error()));
    std::stable_sort(names->begin(), names->end());
    std::vector<NodeId> tables;
    tables.reserve(names->size());
    for (std::string& name : *names) {
        DynamodbNode table;
        table.parent = 0;
        table.name = name;
        table.kind = DynamodbNodeKind::Table;
        table.table = std::move(name);
        tables.push_back(adapter.push_node(std::move(table)));
    }
    adapter.nodes_[0].children = std::move(tables);
    return adapter;
}

std::expected<JsonValue, DynamodbError> DynamodbAdapter::request(std::string_view operation,
                                                                 const JsonValue& body) const {
    return send_operation(target_, operation, body);
}

NodeId DynamodbAdapter::push_node(DynamodbNode node) const {
    nodes_.push_back(std::move(node));
    return nodes_.size() - 1;
}

// An id this adapter never issued reads as the root.
const DynamodbNode& DynamodbAdapter::node_at(NodeId node) const {
    return node < nodes_.size() ? nodes_[node] : nodes_[0];
}

std::expected<KeySchema, DynamodbError> DynamodbAdapter::key_schema(const std::string& table) const {
    if (const auto found = key_schemas_.find(table); found != key_schemas_.end()) return found->second;
    std::expected<JsonValue, DynamodbError> reply =
        request("DescribeTable", object_of({{"TableName", JsonValue::of_text(table)}}));
    if (!reply) return std::unexpected(std::move(reply.error()));
    KeySchema schema;
    if (const JsonValue* keys = array_at(*reply, "/Table/KeySchema")) {
        for (const JsonValue& key : keys->items) {
            const JsonValue* name = json::member(key, "AttributeName");
            const JsonValue* type = json::member(key, "KeyType");
            std::string attribute = name != nullptr && name->kind == AdapterKind::String ? name->text : std::string();
            if (type == nullptr || type->kind != AdapterKind::String) continue;
            if (type->text == "HASH") schema.hash = std::move(attribute);
            else if (type->text == "RANGE") schema.range = std::move(attribute);
        }
    }
    key_schemas_.emplace(table, schema);
    return schema;
}

NodeId DynamodbAdapter::intern_item(NodeId table, const KeySchema& schema, const JsonValue& item) const {
    const JsonValue* hash = schema.hash.empty() ? nullptr : json::member(item, schema.hash);
    const JsonValue* range = schema.range ? json::member(item, *schema.range) : nullptr;
    // Only a whole key names one item; an item without it is a node of its own.
    const bool keyed = hash != nullptr && (!schema.range || range != nullptr);
    const std::string hash_text = hash != nullptr ? attribute_text(*hash) : std::string();
    std::string key;
    if (keyed) {
        key = std::to_string(table) + ":" + length_prefixed(hash_text) +
              (range != nullptr ? length_prefixed(attribute_text(*range)) : std::string());
        if (const auto found = items_.find(key); found != items_.end()) return found->second;
    }
    DynamodbNode node;
    node.parent = table;
    node.name = hash_text;
    node.kind = DynamodbNodeKind::Item;
    node.table = node_at(table).table;
    node.attributes = convert_attribute_map(item);
    const NodeId id = push_node(std::move(node));
    if (keyed) items_.emplace(std::move(key), id);
    return id;
}

std::optional<std::vector<NodeId>> DynamodbAdapter::scan_table(NodeId table) const {
    const std::string name = node_at(table).table;
    const auto fail = [&](const DynamodbError& error) -> std::optional<std::vector<NodeId>> {
        record_run_error("dynamodb: scanning table " + name + ": " + error.display());
        return std::nullopt;
    };
    std::expected<KeySchema, DynamodbError> schema = key_schema(name);
    if (!schema) return fail(schema.error());

    std::vector<JsonValue> items;
    std::optional<JsonValue> start;
    http::EmptyPageGuard guard;
    for (;;) {
        JsonValue body = object_of({{"TableName", JsonValue::of_text(name)}});
        if (start) body.members.emplace_back("ExclusiveStartKey", std::move(*start));
        std::expected<JsonValue, DynamodbError> reply = request("Scan", body);
        if (!reply) return fail(reply.error());
        const std::size_t before = items.size();
        if (JsonValue* page = json::member(*reply, "Items"); page != nullptr && page->kind == AdapterKind::Array)
            for (JsonValue& item : page->items) items.push_back(std::move(item));
        JsonValue* next = json::member(*reply, "LastEvaluatedKey");
        if (next == nullptr || next->kind != AdapterKind::Object || next->members.empty()) break;
        if (!guard.next(items.size() > before))
            return fail(DynamodbError::request("Scan: " + http::EmptyPageGuard::message()));
        start = std::move(*next);
    }

    std::vector<std::pair<std::string, std::string>> keys;
    keys.reserve(items.size());
    for (const JsonValue& item : items) keys.emplace_back(key_text(item, schema->hash), key_text(item, schema->range));
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<NodeId> ids;
    ids.reserve(items.size());
    for (const std::size_t i : order) ids.push_back(intern_item(table, *schema, items[i]));
    return ids;
}

std::vector<NodeId> DynamodbAdapter::attribute_children(NodeId node) const {
    // Copied out first: appending may move the table.
    const DynamodbNode& source = node_at(node);
    const AttributeMap* named = source.kind == DynamodbNodeKind::Item ? &source.attributes : source.value.map();
    AttributeMap entries = named != nullptr ? *named : AttributeMap();
    AttributeList elements = source.kind == DynamodbNodeKind::Attribute && source.value.list() != nullptr
                                 ? *source.value.list()
                                 : AttributeList();
    std::vector<NodeId> ids;
    ids.reserve(entries.size() + elements.size());
    for (auto& [name, value] : entries) {
        DynamodbNode child;
        child.parent = node;
        child.name = std::move(name);
        child.kind = DynamodbNodeKind::Attribute;
        child.value = std::move(value);
        ids.push_back(push_node(std::move(child)));
    }
    for (AttributeValue& value : elements) {
        DynamodbNode child;
        child.parent = node;
        child.kind = DynamodbNodeKind::Attribute;
        child.value = std::move(value);
        ids.push_back(push_node(std::move(child)));
    }
    return ids;
}

std::vector<NodeId> DynamodbAdapter::children(NodeId node) const {
    if (node >= nodes_.size()) return {};
    if (const std::optional<std::vector<NodeId>>& cached = nodes_[node].children) return *cached;
    std::vector<NodeId> ids;
    switch (nodes_[node].kind) {
        case DynamodbNodeKind::Root: return {};
        case DynamodbNodeKind::Table: {
            std::optional<std::vector<NodeId>> scanned = scan_table(node);
            // A failed scan keeps nothing, so that the next access scans again.
            if (!scanned) return {};
            ids = std::move(*scanned);
            break;
        }
        case DynamodbNodeKind::Item:
        case DynamodbNodeKind::Attribute: ids = attribute_children(node); break;
    }
    nodes_[node].children = ids;
    return ids;
}

std::optional<std::string> DynamodbAdapter::name(NodeId node) const { return node_at(node).name; }

std::optional<NodeId> DynamodbAdapter::parent(NodeId node) const { return node_at(node).parent; }

std::vector<std::string> DynamodbAdapter::traits(NodeId node) const {
    switch (node_at(node).kind) {
        case DynamodbNodeKind::Table: return {"table"};
        case DynamodbNodeKind::Item: return {"item"};
        default: return {};
    }
}

std::optional<Value> DynamodbAdapter::property(NodeId node, std::string_view name) const {
    const DynamodbNode& entry = node_at(node);
    const AttributeMap* attributes = entry.kind == DynamodbNodeKind::Item        ? &entry.attributes
                                     : entry.kind == DynamodbNodeKind::Attribute ? entry.value.map()
                                                                                 : nullptr;
    if (attributes == nullptr) return std::nullopt;
    for (const auto& [key, value] : *attributes) {
        if (key != name) continue;
        if (const Value* scalar = value.scalar()) return *scalar;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> DynamodbAdapter::reference_label(NodeId node) const {
    const std::optional<NodeId> up = node_at(node).parent;
    if (!up) return std::nullopt;
    return node_at(*up).name;
}

std::optional<Value> DynamodbAdapter::default_value(NodeId node) const {
    const DynamodbNode& entry = node_at(node);
    if (entry.kind != DynamodbNodeKind::Attribute) return std::nullopt;
    if (const Value* scalar = entry.value.scalar()) return *scalar;
    return std::nullopt;
}

std::optional<Value> DynamodbAdapter::metadata(NodeId node, std::string_view key) const {
    const DynamodbNode& entry = node_at(node);
    if (entry.kind == DynamodbNodeKind::Item && key == "table") return Value::make_text(entry.table);
    if (entry.kind != DynamodbNodeKind::Table || (key != "hash-key" && key != "range-key")) return std::nullopt;
    const std::string table = entry.table;
    const std::expected<KeySchema, DynamodbError> schema = key_schema(table);
    if (!schema) return std::nullopt;
    if (key == "hash-key") return Value::make_text(schema->hash);
    if (!schema->range) return std::nullopt;
    return Value::make_text(*schema->range);
}

std::optional<NodeId> DynamodbAdapter::resolve(NodeId node, std::string_view property_name,
                                               std::optional<std::string_view> label) const {
    const std::optional<Value> value = property(node, property_name);
    if (!value) return std::nullopt;
    std::vector<std::string> candidates;
    if (label) {
        candidates.emplace_back(*label);
    } else {
        std::string_view stem = property_name;
        if (stem.size() >= 3 && stem.ends_with("_id")) stem.remove_suffix(3);
        candidates.push_back(std::string(stem) + "s");
        candidates.emplace_back(stem);
    }
    const std::vector<NodeId> tables = *nodes_[0].children;
    for (const std::string& candidate : candidates) {
        const auto known = std::find_if(tables.begin(), tables.end(),
                                        [&](NodeId table) { return nodes_[table].table == candidate; });
        if (known == tables.end()) continue;
        std::expected<KeySchema, DynamodbError> schema = key_schema(candidate);
        if (!schema) {
            record_run_error("dynamodb: describing table " + candidate + ": " + schema.error().display());
            continue;
        }
        if (schema->hash.empty()) continue;
        JsonValue key_attribute = key_attribute_for(*value);
        std::expected<JsonValue, DynamodbError> reply;
        if (!schema->range) {
            JsonValue key = JsonValue::object();
            key.members.emplace_back(schema->hash, std::move(key_attribute));
            reply = request("GetItem", object_of({{"TableName", JsonValue::of_text(candidate)}, {"Key", key}}));
        } else {
            reply = request("Query", object_of({{"TableName", JsonValue::of_text(candidate)},
                                                {"KeyConditionExpression", JsonValue::of_text("#k = :v")},
                                                {"ExpressionAttributeNames", object_of({{"#k", JsonValue::of_text(schema->hash)}})},
                                                {"ExpressionAttributeValues", object_of({{":v", key_attribute}})},
                                                {"Limit", JsonValue::of_int(1)}}));
        }
        if (!reply) continue;
        const JsonValue* item = json::at_pointer(*reply, schema->range ? "/Items/0" : "/Item");
        if (item == nullptr || item->kind != AdapterKind::Object || item->members.empty()) continue;
        return intern_item(*known, *schema, *item);
    }
    return std::nullopt;
}

std::string DynamodbAdapter::locator(NodeId node) const { return parent_chain_locator(*this, node); }

}  // namespace tolvo::dynamodb
