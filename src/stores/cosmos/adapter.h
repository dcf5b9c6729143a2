// One database of a Cosmos DB account as a tree: a node a container, under
// it a node a document named by its id, under a document its members (the
// service's "_" properties hidden), objects holding named members and arrays
// unnamed elements at any depth. A container's documents are read whole, all
// pages, the first time they are asked for; a reference resolves by one id
// query per candidate container. A document met by a listing and by a
// resolution is one node, found by its container and resource id.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/adapter/adapter.h"
#include "formats/json/value_tree.h"
#include "stores/cosmos/request.h"
#include "stores/cosmos/target.h"

namespace tolvo::cosmos {

enum class CosmosNodeKind : std::uint8_t { Root, Container, Document, Field };

struct CosmosNode {
    std::optional<NodeId> parent;
    std::optional<std::string> name;
    CosmosNodeKind kind = CosmosNodeKind::Root;
    std::string container;  // Container: its id; Document: the container it was read from
    json::JsonValue value;  // Document: the body as the service sent it; Field: the member or element
    std::optional<std::vector<NodeId>> children;
};

class CosmosAdapter final : public Adapter {
public:
    static std::expected<CosmosAdapter, CosmosError> open(std::string_view target);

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

    // One request of the service, as the sender answers it.
    std::expected<json::JsonValue, CosmosError> request(const CosmosCall& call) const;

private:
    explicit CosmosAdapter(CosmosTarget target);

    NodeId push_node(CosmosNode node) const;
    const CosmosNode& node_at(NodeId node) const;
    // The container's documents, or none after recording why the listing failed.
    std::optional<std::vector<NodeId>> list_documents(NodeId container) const;
    std::vector<NodeId> field_children(NodeId node) const;
    // The document node of that container and resource id, appended when met for the first time.
    NodeId intern_document(NodeId container, json::JsonValue body) const;

    CosmosTarget target_;
    mutable std::vector<CosmosNode> nodes_;
    mutable std::unordered_map<std::string, NodeId> documents_;  // by container node and "_rid"
};

}  // namespace tolvo::cosmos
