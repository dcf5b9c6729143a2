// A Memgraph database as the graph tree, read over Bolt: every read is one
// Cypher text with its values sent beside it as parameters, run to its end on
// the calling thread. Nodes are identified by Memgraph's node ids; their
// properties are kept sorted by name. A failed read is recorded for the run
// and read again the next time.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapter/adapter.h"
#include "graph/cypher/graph_table.h"
#include "graph/memgraph/bolt/client.h"
#include "graph/memgraph/target.h"

namespace tolvo::memgraph {

class MemgraphAdapter final : public Adapter {
public:
    static std::expected<MemgraphAdapter, MemgraphError> open(std::string_view target);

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

    std::string locator(NodeId node) const;

    // One query with its parameters (a map, empty by default), all its rows.
    std::expected<bolt::QueryResult, MemgraphError> query(std::string_view text,
                                                          const bolt::PackValue& parameters = bolt::PackValue::map()) const;

private:
    MemgraphAdapter(bolt::BoltClient client, std::vector<std::string> keys);

    // The node a cell holds, interned; none when the cell is no node.
    std::optional<NodeId> intern(const bolt::PackValue& cell) const;
    std::vector<Link> edges(NodeId node, bool incoming) const;
    // The first row's cell of that column, when the query succeeds and has one.
    std::optional<bolt::PackValue> first_cell(std::string_view text, const bolt::PackValue& parameters,
                                              std::string_view column, std::string_view context) const;

    mutable bolt::BoltClient client_;
    mutable cypher::GraphTable table_;
    mutable cypher::LinkPropertyCache link_properties_;
    mutable cypher::EdgeCache edges_;
};

// A node's or relationship's properties: each value in its JSON form as a
// value (one without a form left out), sorted by name.
PropertyList memgraph_properties(const bolt::PackValue& map);

// A value as a query parameter, in the Bolt type of its kind: null, booleans,
// integers, floats (not-a-number and the infinities too), texts and lists as
// themselves; any other kind as its display text.
bolt::PackValue memgraph_parameter(const Value& value);

}  // namespace tolvo::memgraph
