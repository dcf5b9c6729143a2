// The relationships of a whole batch of nodes read in requests of up to 500
// element ids, so that a step from many nodes costs a few requests, not one
// a node.
#include <algorithm>
#include <unordered_map>

#include "formats/json/value_tree.h"
#include "graph/cypher/json_values.h"
#include "graph/neo4j/adapter.h"

namespace tolvo::neo4j {

namespace {

constexpr std::size_t kChunk = 500;

}  // namespace

void Neo4jAdapter::prefetch(std::span<const NodeId> nodes, std::uint8_t kind) const {
    const bool incoming = kind != 0;
    std::vector<std::pair<NodeId, std::string>> pending;
    for (const NodeId node : nodes) {
        if (!table_.is_graph_node(node) || edges_.get(node, incoming)) continue;
        pending.emplace_back(node, table_.entry(node).identity);
    }
    if (pending.size() < 2) return;
    const std::string statement = "MATCH (n) WHERE elementId(n) IN $eids MATCH (n)" +
                                  std::string(incoming ? "<-[r]-" : "-[r]->") +
                                  "(m) RETURN elementId(n), type(r), properties(r), "
                                  "elementId(m), labels(m), properties(m)"
                                  " ORDER BY elementId(n), type(r), id(m)";
    for (std::size_t start = 0; start < pending.size(); start += kChunk) {
        const std::size_t end = std::min(pending.size(), start + kChunk);
        json::JsonValue ids = json::JsonValue::array();
        std::unordered_map<std::string, NodeId> by_id;
        for (std::size_t i = start; i < end; ++i) {
            ids.items.push_back(json::JsonValue::of_text(pending[i].second));
            by_id.emplace(pending[i].second, pending[i].first);
        }
        json::JsonValue params = json::JsonValue::object();
        params.members.emplace_back("eids", std::move(ids));
        std::expected<Rows, Neo4jError> rows = post(statement, std::move(params));
        if (!rows) {
            record("neo4j: reading the relationships of a hop", rows.error());
            return;
        }
        std::unordered_map<NodeId, std::vector<Link>> gathered;
        for (const std::vector<json::JsonValue>& row : *rows) {
            if (row.size() < 4 || row[0].kind != json::JsonValue::Kind::String ||
                row[1].kind != json::JsonValue::Kind::String)
                continue;
            const auto from = by_id.find(row[0].text);
            if (from == by_id.end()) continue;
            const std::optional<NodeId> other = intern(row, 3);
            if (!other) continue;
            const NodeId n = from->second;
            link_properties_.record(row[1].text, incoming ? *other : n, incoming ? n : *other,
                                    cypher::json_result_properties(row[2]));
            gathered[n].push_back(Link{row[1].text, *other});
        }
        for (std::size_t i = start; i < end; ++i) {
            const auto found = gathered.find(pending[i].first);
            edges_.insert(pending[i].first, incoming, found == gathered.end() ? std::vector<Link>() : found->second);
        }
    }
}

}  // namespace tolvo::neo4j
