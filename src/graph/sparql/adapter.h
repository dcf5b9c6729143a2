// The data behind a SPARQL 1.1 endpoint as a tree: the classes its data uses,
// under each class its instances (at most `limit`), on each instance its
// literal values as properties and its IRI values as links, and the triples
// that point at it as backlinks. A failed read is recorded for the run and
// asked again the next time.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"
#include "formats/json/value_tree.h"
#include "graph/sparql/request.h"
#include "graph/sparql/target.h"

namespace tolvo::sparql {

enum class SparqlNodeKind : std::uint8_t { Root, Class, Resource };

// The outgoing triples of one resource, in reply order.
struct ResourceTriples {
    std::vector<std::pair<std::string, ValueList>> property_values;  // one entry a property name
    std::vector<std::pair<std::string, std::string>> link_targets;   // (label, IRI), repeats kept
};

struct SparqlNode {
    std::optional<NodeId> parent;
    std::optional<std::string> name;
    SparqlNodeKind kind = SparqlNodeKind::Root;
    std::string iri;
    // Class: whether its listing brought fewer rows than the limit, once listed.
    std::optional<bool> complete;
    std::optional<std::vector<NodeId>> children;
    std::optional<ResourceTriples> triples;
};

class SparqlAdapter final : public Adapter {
public:
    static std::expected<SparqlAdapter, SparqlError> open(std::string_view target);

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    bool declares_references() const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<Link> links(NodeId node) const override;
    std::vector<Link> backlinks(NodeId node) const override;

    std::string locator(NodeId node) const;

    // One query's rows, from the endpoint the target names.
    std::expected<std::vector<json::JsonValue>, SparqlError> select(std::string_view query) const;

private:
    explicit SparqlAdapter(SparqlTarget target);

    const SparqlNode& node(NodeId id) const;
    NodeId intern(const std::string& iri, std::optional<NodeId> parent) const;
    std::optional<ResourceTriples> triples(NodeId id) const;

    SparqlTarget target_;
    std::size_t classes_ = 0;  // the class nodes are 1 to this
    mutable std::deque<SparqlNode> nodes_;  // a deque: a node read while others are appended stays put
    mutable std::unordered_map<std::string, NodeId> iri_index_;
};

}  // namespace tolvo::sparql
