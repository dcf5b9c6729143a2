// The tables of one DynamoDB region as a tree: a node a table, under it a
// node an item named by its hash key, under an item its attributes, maps
// holding named attributes and lists unnamed elements at any depth. A table
// is scanned whole the first time its items are asked for; a reference
// resolves by one keyed read. An item met by a scan and by a resolution is
// one node, found by its table and key.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/adapter/adapter.h"
#include "formats/json/value_tree.h"
#include "stores/dynamodb/attributes.h"
#include "stores/dynamodb/target.h"

namespace tolvo::dynamodb {

enum class DynamodbNodeKind : std::uint8_t { Root, Table, Item, Attribute };

struct DynamodbNode {
    std::optional<NodeId> parent;
    std::optional<std::string> name;
    DynamodbNodeKind kind = DynamodbNodeKind::Root;
    std::string table;          // Table: its name; Item: the table it was read from
    AttributeMap attributes;    // Item
    AttributeValue value;       // Attribute
    std::optional<std::vector<NodeId>> children;
};

struct KeySchema {
    std::string hash;  // empty when the description names none
    std::optional<std::string> range;
};

class DynamodbAdapter final : public Adapter {
public:
    static std::expected<DynamodbAdapter, DynamodbError> open(std::string_view target);

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    std::optional<std::string> reference_label(NodeId node) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;

    std::string locator(NodeId node) const;

    // One operation of the service, as the sender answers it.
    std::expected<json::JsonValue, DynamodbError> request(std::string_view operation,
                                                          const json::JsonValue& body) const;
    std::expected<KeySchema, DynamodbError> key_schema(const std::string& table) const;

private:
    explicit DynamodbAdapter(DynamodbTarget target);

    NodeId push_node(DynamodbNode node) const;
    const DynamodbNode& node_at(NodeId node) const;
    // The table's items, or none after recording why the scan failed.
    std::optional<std::vector<NodeId>> scan_table(NodeId table) const;
    std::vector<NodeId> attribute_children(NodeId node) const;
    // The item node of that table and key, appended when met for the first time.
    NodeId intern_item(NodeId table, const KeySchema& schema, const json::JsonValue& item) const;

    DynamodbTarget target_;
    mutable std::vector<DynamodbNode> nodes_;
    mutable std::map<std::string, KeySchema> key_schemas_;
    mutable std::unordered_map<std::string, NodeId> items_;  // by table node and key texts
};

}  // namespace tolvo::dynamodb
