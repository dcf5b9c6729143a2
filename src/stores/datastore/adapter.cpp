#include "stores/datastore/adapter.h"

#include "core/adapter/parent_locator.h"
#include "exec/run/frame.h"

namespace tolvo::datastore {

namespace {

// One text for a key's two parts that no other pair shares.
std::string entity_slot(const EntityKey& key) { return std::to_string(key.kind.size()) + ":" + key.kind + key.name; }

}  // namespace

DatastoreAdapter::DatastoreAdapter(DatastoreClient client) : client_(std::move(client)) {
    nodes_.push_back(DatastoreNode{});
}

std::expected<DatastoreAdapter, DatastoreError> DatastoreAdapter::open(std::string_view target) {
    std::expected<DatastoreClient, DatastoreError> client = open_datastore_client(target);
    if (!client) return std::unexpected(std::move(client.error()));
    std::expected<std::vector<std::string>, DatastoreError> probe = list_kind_names(*client);
    if (!probe) return std::unexpected(std::move(probe.error()));
    return DatastoreAdapter(std::move(*client));
}

NodeId DatastoreAdapter::add_node(DatastoreNode node) const {
    nodes_.push_back(std::move(node));
    return nodes_.size() - 1;
}

// An id this adapter never issued reads as the root.
const DatastoreNode& DatastoreAdapter::node_at(NodeId node) const {
    return node < nodes_.size() ? nodes_[node] : nodes_[0];
}

std::optional<std::vector<NodeId>> DatastoreAdapter::list_children(NodeId node) const {
    std::vector<NodeId> ids;
    const auto value_node = [&](std::string name, EntityValue value) {
        DatastoreNode child;
        child.parent = node;
        child.name = std::move(name);
        child.kind = DatastoreNodeKind::Value;
        child.value = std::move(value);
        ids.push_back(add_node(std::move(child)));
    };
    switch (nodes_[node].kind) {
        case DatastoreNodeKind::Root: {
            std::expected<std::vector<std::string>, DatastoreError> kinds = list_kind_names(client_);
            if (!kinds) {
                record_run_error("datastore: listing kinds: " + kinds.error().display());
                return std::nullopt;
            }
            for (std::string& kind : *kinds) {
                DatastoreNode child;
                child.parent = 0;
                child.name = kind;
                child.kind = DatastoreNodeKind::Kind;
                child.kind_name = kind;
                const NodeId id = add_node(std::move(child));
                kind_index_[kind] = id;
                ids.push_back(id);
            }
            break;
        }
        case DatastoreNodeKind::Kind: {
            const std::string kind = nodes_[node].kind_name;
            std::expected<EntityResults, DatastoreError> entities = list_entities(client_, kind);
            if (!entities) {
                record_run_error("datastore: listing kind " + kind + ": " + entities.error().display());
                return std::nullopt;
            }
            for (auto& [key, properties] : *entities) {
                const std::string slot = entity_slot(key);
                property_lists_[slot] = std::move(properties);
                DatastoreNode child;
                child.parent = node;
                child.name = key.name;
                child.kind = DatastoreNodeKind::Entity;
                child.key = std::move(key);
                const NodeId id = add_node(std::move(child));
                entity_index_[slot] = id;
                ids.push_back(id);
            }
            break;
        }
        case DatastoreNodeKind::Entity:
            if (std::optional<PropertyList> properties = entity_properties(node))
                for (EntityProperty& property : *properties) value_node(std::move(property.name), std::move(property.value));
            break;
        case DatastoreNodeKind::Value: {
            const EntityValue value = nodes_[node].value;
            if (const EntityList* array = value.array())
                for (std::size_t i = 0; i < array->size(); ++i) value_node(std::to_string(i), (*array)[i]);
            if (const PropertyList* map = value.map())
                for (const EntityProperty& member : *map) value_node(member.name, member.value);
            break;
        }
    }
    return ids;
}

std::vector<NodeId> DatastoreAdapter::children(NodeId node) const {
    if (node >= nodes_.size()) return {};
    if (const std::optional<std::vector<NodeId>>& cached = nodes_[node].children) return *cached;
    std::optional<std::vector<NodeId>> ids = list_children(node);
    // A failed listing keeps nothing, so that the next run lists again.
    if (!ids) return {};
    nodes_[node].children = *ids;
    return std::move(*ids);
}

std::optional<PropertyList> DatastoreAdapter::entity_properties(NodeId node) const {
    const DatastoreNode& entry = node_at(node);
    if (entry.kind != DatastoreNodeKind::Entity) return std::nullopt;
    const auto found = property_lists_.find(entity_slot(entry.key));
    if (found == property_lists_.end()) return std::nullopt;
    return found->second;
}

std::optional<NodeId> DatastoreAdapter::find_entity(const EntityKey& key) const {
    const std::string slot = entity_slot(key);
    if (const auto found = entity_index_.find(slot); found != entity_index_.end()) return found->second;
    const auto kind = kind_index_.find(key.kind);
    if (kind == kind_index_.end()) return std::nullopt;
    children(kind->second);
    if (const auto found = entity_index_.find(slot); found != entity_index_.end()) return found->second;
    return std::nullopt;
}

std::optional<std::string> DatastoreAdapter::name(NodeId node) const { return node_at(node).name; }

std::optional<NodeId> DatastoreAdapter::parent(NodeId node) const { return node_at(node).parent; }

std::vector<std::string> DatastoreAdapter::traits(NodeId node) const {
    const DatastoreNode& entry = node_at(node);
    switch (entry.kind) {
        case DatastoreNodeKind::Root: return {};
        case DatastoreNodeKind::Kind: return {"kind"};
        case DatastoreNodeKind::Entity: return {"entity"};
        case DatastoreNodeKind::Value: break;
    }
    if (entry.value.array() != nullptr) return {"array"};
    if (entry.value.map() != nullptr) return {"map"};
    if (entry.value.key() != nullptr) return {"key"};
    const Value& scalar = *entry.value.scalar();
    if (scalar.is_bool()) return {"boolean"};
    if (scalar.is_int() || scalar.is_float()) return {"number"};
    if (scalar.is_text()) return {"string"};
    return {"null"};
}

std::optional<Value> DatastoreAdapter::property(NodeId node, std::string_view name) const {
    const DatastoreNode& entry = node_at(node);
    if (entry.kind != DatastoreNodeKind::Entity) return std::nullopt;
    const auto found = property_lists_.find(entity_slot(entry.key));
    if (found == property_lists_.end()) return std::nullopt;
    for (const EntityProperty& property : found->second) {
        if (property.name != name) continue;
        if (const EntityKey* key = property.value.key()) return Value::make_text(key_text(*key));
        const Value* scalar = property.value.scalar();
        if (scalar == nullptr || scalar->is_null()) return std::nullopt;
        return *scalar;
    }
    return std::nullopt;
}

std::optional<Value> DatastoreAdapter::default_value(NodeId node) const {
    const DatastoreNode& entry = node_at(node);
    if (entry.kind != DatastoreNodeKind::Value) return std::nullopt;
    if (const EntityKey* key = entry.value.key()) return Value::make_text(key_text(*key));
    if (const Value* scalar = entry.value.scalar()) return *scalar;
    return std::nullopt;
}

std::optional<Value> DatastoreAdapter::metadata(NodeId node, std::string_view key) const {
    if (key == "path") return Value::make_text(locator(node));
    if (key != "n-entities" || node_at(node).kind != DatastoreNodeKind::Kind || node >= nodes_.size())
        return std::nullopt;
    return Value::make_int(static_cast<std::int64_t>(children(node).size()));
}

std::vector<Link> DatastoreAdapter::links(NodeId node) const {
    const std::optional<PropertyList> properties = entity_properties(node);
    if (!properties) return {};
    children(0);
    std::vector<Link> out;
    for (const EntityProperty& property : *properties)
        if (const EntityKey* key = property.value.key())
            if (const std::optional<NodeId> target = find_entity(*key)) out.push_back(Link{property.name, *target});
    return out;
}

std::optional<NodeId> DatastoreAdapter::resolve(NodeId node, std::string_view property_name,
                                                std::optional<std::string_view>) const {
    const std::optional<PropertyList> properties = entity_properties(node);
    if (!properties) return std::nullopt;
    for (const EntityProperty& property : *properties) {
        if (property.name != property_name) continue;
        const EntityKey* key = property.value.key();
        if (key == nullptr) return std::nullopt;
        children(0);
        return find_entity(*key);
    }
    return std::nullopt;
}

std::string DatastoreAdapter::locator(NodeId node) const { return parent_chain_locator(*this, node); }

}  // namespace tolvo::datastore
