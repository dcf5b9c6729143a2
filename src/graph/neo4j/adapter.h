// A Neo4j database as the graph tree, read through its HTTP transaction
// endpoint: one POST a statement, every varying value a statement parameter.
// Nodes are identified by their element ids; a failed read is recorded for
// the run and read again the next time.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapter/adapter.h"
#include "formats/json/value_tree.h"
#include "graph/cypher/graph_table.h"
#include "graph/neo4j/target.h"

namespace tolvo::neo4j {

// The rows of an answer, each the JSON values of its columns.
using Rows = std::vector<std::vector<json::JsonValue>>;

class Neo4jAdapter final : public Adapter {
public:
    static std::expected<Neo4jAdapter, Neo4jError> open(std::string_view target);

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    bool is_plain_property(NodeId node, std::string_view property) const override;
    std::optional<std::string> reference_label(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<Link> links(NodeId node) const override;
    std::vector<Link> backlinks(NodeId node) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
    std::optional<Value> link_property(NodeId source, std::string_view label, NodeId target,
                                       std::string_view property) const override;
    void prefetch(std::span<const NodeId> nodes, std::uint8_t kind) const override;

    std::string locator(NodeId node) const;

    // One statement with its parameters (a JSON object), as the endpoint answers it.
    std::expected<Rows, Neo4jError> post(std::string_view statement, json::JsonValue parameters) const;

private:
    Neo4jAdapter(Neo4jTarget target, std::vector<std::string> labels, std::vector<std::string> rel_types);

    std::vector<Link> edges(NodeId node, std::uint8_t direction) const;
    // The node whose element id, labels and properties stand in `cells` from `first` on.
    std::optional<NodeId> intern(const std::vector<json::JsonValue>& cells, std::size_t first) const;
    std::optional<Value> count(std::string_view statement, json::JsonValue parameters, std::string_view context) const;
    void record(std::string_view context, const Neo4jError& error) const;

    std::string endpoint_;
    std::optional<std::string> authorization_;
    std::vector<std::string> rel_types_;
    mutable cypher::GraphTable table_;
    mutable cypher::LinkPropertyCache link_properties_;
    mutable cypher::EdgeCache edges_;
};

// The name of a node without a key property: its element id after the last ":".
std::string element_id_name(std::string_view element_id);

}  // namespace tolvo::neo4j
