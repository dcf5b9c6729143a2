// One Datastore database as a tree: the root holds the kinds, a kind its
// entities, an entity one node per property, arrays and embedded entities
// their elements and members at any depth. A node's children are listed the
// first time they are asked for and kept; a failed listing is recorded for
// the run and kept not. A key-valued property links to the entity it names,
// listing that entity's kind when needed.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/adapter/adapter.h"
#include "stores/datastore/client.h"
#include "stores/datastore/values.h"

namespace tolvo::datastore {

enum class DatastoreNodeKind : std::uint8_t { Root, Kind, Entity, Value };

struct DatastoreNode {
    std::optional<NodeId> parent;
    std::optional<std::string> name;
    DatastoreNodeKind kind = DatastoreNodeKind::Root;
    std::string kind_name;  // Kind
    EntityKey key;          // Entity
    EntityValue value;      // Value
    std::optional<std::vector<NodeId>> children;
};

class DatastoreAdapter final : public Adapter {
public:
    static std::expected<DatastoreAdapter, DatastoreError> open(std::string_view target);

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<Link> links(NodeId node) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
    bool declares_references() const override { return true; }

    std::string locator(NodeId node) const;

private:
    explicit DatastoreAdapter(DatastoreClient client);

    NodeId add_node(DatastoreNode node) const;
    const DatastoreNode& node_at(NodeId node) const;
    std::optional<std::vector<NodeId>> list_children(NodeId node) const;
    std::optional<PropertyList> entity_properties(NodeId node) const;
    std::optional<NodeId> find_entity(const EntityKey& key) const;

    DatastoreClient client_;
    mutable std::vector<DatastoreNode> nodes_;
    mutable std::unordered_map<std::string, PropertyList> property_lists_;  // by `entity_slot`
    mutable std::unordered_map<std::string, NodeId> entity_index_;          // by `entity_slot`
    mutable std::unordered_map<std::string, NodeId> kind_index_;
};

}  // namespace tolvo::datastore
