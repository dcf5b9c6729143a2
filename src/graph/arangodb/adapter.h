// One database of an ArangoDB server as a tree: its document collections,
// their documents named by key, and each document's attributes at any depth.
// Edge collections are the documents' links and backlinks, an edge's own
// attributes the link's properties. Everything is read through AQL cursors,
// collection names and ids bound as parameters; a failed read is recorded
// for the run and asked again the next time.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/adapter/adapter.h"
#include "formats/json/value_tree.h"
#include "graph/arangodb/target.h"

namespace tolvo::arangodb {

enum class ArangoNodeKind : std::uint8_t { Root, Collection, Document, Field };

struct ArangoNode {
    std::optional<NodeId> parent;
    std::optional<std::string> name;
    ArangoNodeKind kind = ArangoNodeKind::Root;
    // Document: its "_id", "_rev" and collection (the id before its first "/").
    std::string id;
    std::string rev;
    std::string collection;
    // Document: the whole document as first read; Field: the member's or element's value.
    json::JsonValue value;
    std::optional<std::vector<NodeId>> children;
};

// The attributes of one edge, by its own "_id".
struct EdgeAttributes {
    std::string id;
    PropertyList attributes;
};

class ArangoAdapter final : public Adapter {
public:
    static std::expected<ArangoAdapter, ArangoError> open(std::string_view target);

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    std::optional<std::string> reference_label(NodeId node) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<Link> links(NodeId node) const override;
    std::vector<Link> backlinks(NodeId node) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
    std::optional<Value> link_property(NodeId source, std::string_view label, NodeId target,
                                       std::string_view property) const override;

    std::string locator(NodeId node) const;

    // Every row an AQL query answers, its cursor read to the end.
    std::expected<std::vector<json::JsonValue>, ArangoError> query(std::string_view aql,
                                                                  json::JsonValue bind_vars) const;

private:
    explicit ArangoAdapter(ArangoTarget target);

    const ArangoNode& node(NodeId id) const;
    NodeId push_node(ArangoNode node) const;
    std::optional<NodeId> intern_document(const json::JsonValue& document) const;
    std::vector<NodeId> field_children(NodeId id, bool top_level) const;
    std::vector<Link> edges(NodeId id, bool incoming) const;
    void keep_edge_attributes(const std::string& label, NodeId source, NodeId target, const json::JsonValue& edge) const;
    std::expected<json::JsonValue, ArangoError> send(std::string method, std::string path, std::string body) const;

    std::string base_url_;
    std::optional<std::string> authorization_;
    std::vector<std::string> collections_;
    std::vector<std::string> edge_collections_;
    // A deque, so that a node read while others are appended stays where it is.
    mutable std::deque<ArangoNode> nodes_;
    mutable std::unordered_map<std::string, NodeId> id_index_;
    // Parallel edges each keep their own attributes, in the order of their ids.
    mutable std::map<std::tuple<std::string, NodeId, NodeId>, std::vector<EdgeAttributes>> edge_attributes_;
};

}  // namespace tolvo::arangodb
