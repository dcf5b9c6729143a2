// A FalkorDB graph as the graph tree, over one Redis connection. Every query
// goes as GRAPH.RO_QUERY, and as GRAPH.QUERY only to a server that does not
// know the read-only command; values travel as query parameters. Nodes are
// identified by FalkorDB's integer ids; a failed read is recorded for the
// run and read again the next time.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"
#include "graph/cypher/graph_table.h"
#include "graph/falkordb/target.h"
#include "net/resp/connection.h"

namespace tolvo::falkordb {

// The rows of a reply, each the cells of its columns.
using Rows = std::vector<std::vector<resp::RespValue>>;
using Parameters = std::vector<std::pair<std::string, Value>>;

class FalkorAdapter final : public Adapter {
public:
    static std::expected<FalkorAdapter, FalkorError> open(std::string_view target);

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

    // One query, its parameters written in front of it as "CYPHER name=value".
    std::expected<Rows, FalkorError> query(std::string_view text, const Parameters& parameters = {}) const;

private:
    FalkorAdapter(std::string graph, std::vector<std::string> keys, resp::RespConnection connection);

    std::vector<Link> edges(NodeId node, bool incoming) const;
    std::optional<NodeId> intern(const resp::RespValue& cell) const;
    void record(std::string_view context, const FalkorError& error) const;

    std::string graph_;
    std::vector<std::string> rel_types_;
    mutable resp::RespConnection connection_;
    mutable cypher::GraphTable table_;
    mutable cypher::LinkPropertyCache link_properties_;
    mutable cypher::EdgeCache edges_;
};

}  // namespace tolvo::falkordb
