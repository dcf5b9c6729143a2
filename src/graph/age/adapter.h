// An Apache AGE graph as the graph tree, read through the project's
// PostgreSQL connection: the catalogue by plain SQL, every graph question as
// openCypher inside AGE's cypher function, its answers agtype texts. libpq
// talks to the server on the calling thread, so no runtime of our own is
// needed. Vertices are identified by their AGE ids; values travel in the
// function's parameter map, and a failed read is recorded for the run and
// read again the next time.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapter/adapter.h"
#include "formats/json/value_tree.h"
#include "graph/age/target.h"
#include "graph/cypher/graph_table.h"
#include "net/postgres/connection.h"

namespace tolvo::age {

// The rows of an answer, each the texts of its cells (a NULL cell empty).
using Rows = std::vector<std::vector<std::string>>;

class AgeAdapter final : public Adapter {
public:
    static std::expected<AgeAdapter, AgeError> open(std::string_view target);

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

    // One openCypher query of that many columns; `parameters`, a JSON
    // object, is the map its $names read.
    std::expected<Rows, AgeError> cypher(std::string_view text, std::size_t columns,
                                         const json::JsonValue* parameters = nullptr) const;
    // One SQL statement, its parameters bound as text.
    std::expected<Rows, AgeError> sql(const std::string& text,
                                      const std::vector<std::optional<std::string>>& parameters) const;

private:
    AgeAdapter(PgConnection connection, std::string graph, std::vector<std::string> keys);

    std::vector<Link> edges(NodeId node, bool incoming) const;
    // The node of a vertex cell, interned on first sight.
    std::optional<NodeId> intern(const json::JsonValue& vertex) const;
    std::optional<NodeId> intern_cell(const std::vector<std::string>& row) const;
    void record(std::string_view context, const AgeError& error) const;

    PgConnection connection_;
    std::string graph_;
    std::vector<std::string> edge_labels_;
    mutable cypher::GraphTable table_;
    mutable cypher::LinkPropertyCache link_properties_;
    mutable cypher::EdgeCache edges_;
};

}  // namespace tolvo::age
