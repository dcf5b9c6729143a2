#include "graph/falkordb/adapter.h"

#include <algorithm>
#include <charconv>

#include "exec/run/frame.h"
#include "graph/cypher/text.h"
#include "graph/falkordb/entity.h"

namespace tolvo::falkordb {

namespace {

using cypher::cypher_ident;
using cypher::key_terms;
using resp::RespValue;

// The first cell's texts, sorted by their bytes: labels and relationship types.
std::vector<std::string> sorted_names(const Rows& rows) {
    std::vector<std::string> names;
    for (const std::vector<RespValue>& row : rows)
        if (!row.empty())
            if (std::optional<std::string> text = falkor_reply_text(row.front())) names.push_back(std::move(*text));
    std::sort(names.begin(), names.end());
    return names;
}

// A server without the read-only command answers this; a refused query does not.
bool unknown_command(const resp::RespFailure& failure) {
    return failure.server_error && failure.message.starts_with("ERR unknown command");
}

}  // namespace

FalkorAdapter::FalkorAdapter(std::string graph, std::vector<std::string> keys, resp::RespConnection connection)
    : graph_(std::move(graph)), connection_(std::move(connection)), table_({}, std::move(keys)) {}

std::expected<FalkorAdapter, FalkorError> FalkorAdapter::open(std::string_view text) {
    std::expected<FalkorTarget, FalkorError> target = read_falkor_target(text);
    if (!target) return std::unexpected(std::move(target.error()));
    std::expected<resp::RespAddress, std::string> address = resp::read_resp_address(target->address, "falkors://");
    if (!address) return std::unexpected(FalkorError::redis(std::move(address.error())));
    std::expected<resp::RespConnection, std::string> connection = resp::RespConnection::open(std::move(*address));
    if (!connection) return std::unexpected(FalkorError::redis(std::move(connection.error())));
    FalkorAdapter adapter(std::move(target->graph), std::move(target->keys), std::move(*connection));
    std::expected<Rows, FalkorError> labels = adapter.query("CALL db.labels()");
    if (!labels) return std::unexpected(std::move(labels.error()));
    std::expected<Rows, FalkorError> types = adapter.query("CALL db.relationshipTypes()");
    if (!types) return std::unexpected(std::move(types.error()));
    adapter.table_ = cypher::GraphTable(sorted_names(*labels), adapter.table_.keys());
    adapter.rel_types_ = sorted_names(*types);
    return adapter;
}

std::expected<Rows, FalkorError> FalkorAdapter::query(std::string_view text, const Parameters& parameters) const {
    std::string statement;
    if (!parameters.empty()) {
        statement = "CYPHER";
        for (const auto& [name, value] : parameters) statement += " " + name + "=" + cypher::cypher_literal(value);
        statement += ' ';
    }
    statement += text;
    std::expected<RespValue, resp::RespFailure> reply = connection_.command({"GRAPH.RO_QUERY", graph_, statement});
    if (!reply && unknown_command(reply.error())) reply = connection_.command({"GRAPH.QUERY", graph_, statement});
    if (!reply) return std::unexpected(FalkorError::redis(std::move(reply.error().message)));
    Rows rows;
    if (reply->kind != RespValue::Kind::Array || reply->items.size() < 3 ||
        reply->items[1].kind != RespValue::Kind::Array)
        return rows;
    rows.reserve(reply->items[1].items.size());
    for (RespValue& row : reply->items[1].items)
        if (row.kind == RespValue::Kind::Array) rows.push_back(std::move(row.items));
    return rows;
}

void FalkorAdapter::record(std::string_view context, const FalkorError& error) const {
    record_run_error(std::string(context) + ": " + error.display());
}

std::optional<NodeId> FalkorAdapter::intern(const RespValue& cell) const {
    std::optional<GraphEntity> entity = falkor_entity(cell);
    if (!entity) return std::nullopt;
    std::string identity = std::to_string(entity->id);
    std::string name = identity;
    return table_.intern(std::move(identity), std::move(entity->labels), std::move(entity->properties), std::move(name));
}

std::vector<NodeId> FalkorAdapter::children(NodeId node) const {
    if (node == 0) return table_.children_of_root();
    if (!table_.is_label(node)) return {};
    if (const std::optional<std::vector<NodeId>>& cached = table_.entry(node).children) return *cached;
    const std::string label = *table_.entry(node).name;
    const std::vector<std::string>& keys = table_.keys();
    std::expected<Rows, FalkorError> rows = query("MATCH (m:" + cypher_ident(label) + ") RETURN m ORDER BY " +
                                                  (keys.empty() ? "id(m)" : key_terms(keys)));
    if (!rows) {
        record("falkordb: listing label " + label, rows.error());
        return {};
    }
    std::vector<NodeId> nodes;
    nodes.reserve(rows->size());
    for (const std::vector<RespValue>& row : *rows)
        if (!row.empty())
            if (std::optional<NodeId> id = intern(row.front())) nodes.push_back(*id);
    table_.entry(node).children = nodes;
    return nodes;
}

std::optional<std::string> FalkorAdapter::name(NodeId node) const { return table_.name(node); }

std::optional<NodeId> FalkorAdapter::parent(NodeId node) const { return table_.parent(node); }

std::vector<std::string> FalkorAdapter::traits(NodeId node) const { return table_.traits(node); }

std::optional<Value> FalkorAdapter::property(NodeId node, std::string_view name) const {
    return table_.property(node, name);
}

bool FalkorAdapter::is_plain_property(NodeId, std::string_view) const { return true; }

std::optional<std::string> FalkorAdapter::reference_label(NodeId node) const { return table_.reference_label(node); }

std::optional<Value> FalkorAdapter::metadata(NodeId node, std::string_view key) const {
    const cypher::GraphEntry& entry = table_.entry(node);
    switch (entry.kind) {
        case cypher::GraphNodeKind::Root: {
            if (node != 0) return std::nullopt;
            if (key == "labels") return table_.label_list();
            if (key != "rel-types") return std::nullopt;
            ValueList types;
            for (const std::string& type : rel_types_) types.push_back(Value::make_text(type));
            return make_list_value(std::move(types));
        }
        case cypher::GraphNodeKind::Label: {
            if (key != "n-rows") return std::nullopt;
            std::expected<Rows, FalkorError> rows = query("MATCH (m:" + cypher_ident(*entry.name) + ") RETURN count(m)");
            if (!rows) {
                record("falkordb: counting a label", rows.error());
                return std::nullopt;
            }
            if (rows->empty() || rows->front().empty()) return std::nullopt;
            return falkor_reply_value(rows->front().front());
        }
        case cypher::GraphNodeKind::Node: {
            if (key == "id") {
                std::int64_t id = 0;
                std::from_chars(entry.identity.data(), entry.identity.data() + entry.identity.size(), id);
                return Value::make_int(id);
            }
            if (key != "labels") return std::nullopt;
            ValueList labels;
            for (const std::string& label : entry.labels) labels.push_back(Value::make_text(label));
            return make_list_value(std::move(labels));
        }
    }
    return std::nullopt;
}

std::vector<Link> FalkorAdapter::edges(NodeId node, bool incoming) const {
    if (std::optional<std::vector<Link>> cached = edges_.get(node, incoming)) return std::move(*cached);
    if (!table_.is_graph_node(node)) return {};
    const std::string id = table_.entry(node).identity;
    std::expected<Rows, FalkorError> rows = query(cypher::edge_match_query("id(n) = " + id, incoming));
    if (!rows) {
        // Not kept: the next call reads again rather than answer "no relationships".
        record("falkordb: reading the relationships of node " + id, rows.error());
        return {};
    }
    std::vector<Link> links;
    links.reserve(rows->size());
    for (const std::vector<RespValue>& row : *rows) {
        if (row.size() < 2) continue;
        std::optional<GraphEntity> relationship = falkor_entity(row[0]);
        if (!relationship || !relationship->type) continue;
        const std::optional<NodeId> other = intern(row[1]);
        if (!other) continue;
        link_properties_.record(*relationship->type, incoming ? *other : node, incoming ? node : *other,
                                std::move(relationship->properties));
        links.push_back(Link{*relationship->type, *other});
    }
    edges_.insert(node, incoming, links);
    return links;
}

std::vector<Link> FalkorAdapter::links(NodeId node) const { return edges(node, false); }

std::vector<Link> FalkorAdapter::backlinks(NodeId node) const { return edges(node, true); }

std::optional<NodeId> FalkorAdapter::resolve(NodeId node, std::string_view property,
                                             std::optional<std::string_view> label) const {
    if (!label) return std::nullopt;
    const std::optional<Value> value = table_.property(node, property);
    if (!value) return std::nullopt;
    cypher::NameMatch match = cypher::name_match(table_.keys(), *value);
    std::expected<Rows, FalkorError> rows = query("MATCH (m:" + cypher_ident(*label) + ") WHERE " + match.condition +
                                                      " RETURN m LIMIT 1",
                                                  {{"v", std::move(match.parameter)}});
    if (!rows) {
        record("falkordb: resolving into label " + std::string(*label), rows.error());
        return std::nullopt;
    }
    if (rows->empty() || rows->front().empty()) return std::nullopt;
    return intern(rows->front().front());
}

std::optional<Value> FalkorAdapter::link_property(NodeId source, std::string_view label, NodeId target,
                                                  std::string_view property) const {
    const PropertyList* cached = link_properties_.find(label, source, target);
    if (cached == nullptr) {
        (void)links(source);
        cached = link_properties_.find(label, source, target);
    }
    if (cached == nullptr) return std::nullopt;
    const Value* value = cypher::find_property(*cached, property);
    if (value == nullptr) return std::nullopt;
    return *value;
}

std::string FalkorAdapter::locator(NodeId node) const { return table_.locator(node); }

}  // namespace tolvo::falkordb
