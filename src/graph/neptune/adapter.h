// An Amazon Neptune graph as the graph tree, read through signed openCypher
// requests. Labels come from the statistics summary (a query when it has
// none); nodes are identified by their "~id"; values travel as query
// parameters. A failed read is recorded for the run and read again the next
// time.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapter/adapter.h"
#include "formats/json/value_tree.h"
#include "graph/cypher/graph_table.h"
#include "graph/neptune/target.h"

namespace tolvo::neptune {

class NeptuneAdapter final : public Adapter {
public:
    static std::expected<NeptuneAdapter, NeptuneError> open(std::string_view target);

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

private:
    NeptuneAdapter(NeptuneTarget target, std::vector<std::string> labels);

    std::expected<std::vector<json::JsonValue>, NeptuneError> cypher(std::string_view query,
                                                                     json::JsonValue parameters) const;
    // The node of a JSON node value; none when its "~id" is no text.
    std::optional<NodeId> intern_node(const json::JsonValue& value) const;
    std::vector<Link> read_relationships(NodeId node, bool incoming) const;
    std::optional<Link> decode_link(const json::JsonValue& row, NodeId node, bool incoming) const;
    void record(std::string_view context, const NeptuneError& error) const;

    NeptuneTarget target_;
    mutable cypher::GraphTable table_;
    mutable cypher::LinkPropertyCache link_properties_;
    mutable cypher::EdgeCache edges_;
};

}  // namespace tolvo::neptune
