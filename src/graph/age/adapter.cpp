#include "graph/age/adapter.h"

#include <charconv>

#include "exec/run/frame.h"
#include "formats/json/reply.h"
#include "graph/age/agtype.h"
#include "graph/age/sql_text.h"
#include "graph/cypher/json_values.h"
#include "graph/cypher/text.h"

namespace tolvo::age {

namespace {

using cypher::cypher_ident;
using cypher::key_terms;
using json::JsonValue;

std::string label_match(std::string_view label) { return "MATCH (m:" + cypher_ident(label) + ")"; }

}  // namespace

AgeAdapter::AgeAdapter(PgConnection connection, std::string graph, std::vector<std::string> keys)
    : connection_(std::move(connection)), graph_(std::move(graph)), table_({}, std::move(keys)) {}

std::expected<AgeAdapter, AgeError> AgeAdapter::open(std::string_view text) {
    std::expected<AgeTarget, AgeError> target = read_age_target(text);
    if (!target) return std::unexpected(std::move(target.error()));
    const std::string settings = age_connection_text(*target);
    // The connection refuses to send a password where TLS would not check the host's name;
    // the session's setup runs again on every connection made after one is lost.
    std::expected<PgConnection, std::string> connection = connect_postgres(settings, std::string(kSetupBatch));
    if (!connection) return std::unexpected(AgeError::message(std::move(connection.error())));

    AgeAdapter adapter(std::move(*connection), std::move(target->graph), std::move(target->keys));
    std::expected<Rows, AgeError> labels = adapter.sql(std::string(kLabelQuery), {adapter.graph_});
    if (!labels) return std::unexpected(std::move(labels.error()));
    if (labels->empty()) {
        std::expected<Rows, AgeError> graph = adapter.sql(std::string(kGraphCheck), {adapter.graph_});
        if (!graph) return std::unexpected(std::move(graph.error()));
        if (graph->empty()) return std::unexpected(AgeError::message("no graph named '" + adapter.graph_ + "'"));
    }
    std::vector<std::string> vertex_labels;
    for (std::vector<std::string>& row : *labels) {
        if (row.size() < 2 || row[1].size() != 1) continue;
        if (row[1] == "v") vertex_labels.push_back(std::move(row[0]));
        else if (row[1] == "e") adapter.edge_labels_.push_back(std::move(row[0]));
    }
    adapter.table_ = cypher::GraphTable(std::move(vertex_labels), adapter.table_.keys());
    return adapter;
}

std::expected<Rows, AgeError> AgeAdapter::sql(const std::string& text,
                                              const std::vector<std::optional<std::string>>& parameters) const {
    std::expected<PgResult, std::string> result = postgres_run(connection_, text, parameters);
    if (!result) return std::unexpected(AgeError::message(std::move(result.error())));
    Rows rows(static_cast<std::size_t>(result->rows()));
    for (int r = 0; r < result->rows(); ++r) {
        std::vector<std::string>& row = rows[static_cast<std::size_t>(r)];
        row.reserve(static_cast<std::size_t>(result->columns()));
        for (int c = 0; c < result->columns(); ++c) row.emplace_back(result->text(r, c));
    }
    return rows;
}

std::expected<Rows, AgeError> AgeAdapter::cypher(std::string_view text, std::size_t columns,
                                                 const JsonValue* parameters) const {
    std::vector<std::optional<std::string>> bound;
    if (parameters != nullptr) bound.emplace_back(json::compact_json(*parameters));
    return sql(cypher_sql(graph_, text, columns, parameters != nullptr), bound);
}

void AgeAdapter::record(std::string_view context, const AgeError& error) const {
    record_run_error(std::string(context) + ": " + error.display());
}

std::optional<NodeId> AgeAdapter::intern(const JsonValue& vertex) const {
    const std::optional<std::int64_t> id = agtype_id(vertex);
    if (!id) return std::nullopt;
    std::string identity = std::to_string(*id);
    // A known vertex is not decoded again, whatever else its cell holds.
    if (std::optional<NodeId> known = table_.find(identity)) return known;
    const std::string* label = agtype_label(vertex);
    if (label == nullptr) return std::nullopt;
    std::string name = identity;
    return table_.intern(std::move(identity), {*label}, agtype_properties(vertex), std::move(name));
}

std::optional<NodeId> AgeAdapter::intern_cell(const std::vector<std::string>& row) const {
    if (row.empty()) return std::nullopt;
    const std::optional<JsonValue> vertex = parse_agtype(row.front());
    if (!vertex) return std::nullopt;
    return intern(*vertex);
}

std::vector<NodeId> AgeAdapter::children(NodeId node) const {
    if (node == 0) return table_.children_of_root();
    if (!table_.is_label(node)) return {};
    if (const std::optional<std::vector<NodeId>>& cached = table_.entry(node).children) return *cached;
    const std::string label = *table_.entry(node).name;
    const std::vector<std::string>& keys = table_.keys();
    const std::string order = keys.empty() ? "id(m)" : "coalesce(" + key_terms(keys) + ", id(m))";
    std::expected<Rows, AgeError> rows = cypher(label_match(label) + " RETURN m ORDER BY " + order, 1);
    if (!rows) {
        record("age: listing label " + label, rows.error());
        return {};
    }
    std::vector<NodeId> nodes;
    nodes.reserve(rows->size());
    for (const std::vector<std::string>& row : *rows)
        if (std::optional<NodeId> id = intern_cell(row)) nodes.push_back(*id);
    table_.entry(node).children = nodes;
    return nodes;
}

std::optional<std::string> AgeAdapter::name(NodeId node) const { return table_.name(node); }

std::optional<NodeId> AgeAdapter::parent(NodeId node) const { return table_.parent(node); }

std::vector<std::string> AgeAdapter::traits(NodeId node) const { return table_.traits(node); }

std::optional<Value> AgeAdapter::property(NodeId node, std::string_view name) const {
    return table_.property(node, name);
}

bool AgeAdapter::is_plain_property(NodeId, std::string_view) const { return true; }

std::optional<std::string> AgeAdapter::reference_label(NodeId node) const { return table_.reference_label(node); }

std::optional<Value> AgeAdapter::metadata(NodeId node, std::string_view key) const {
    const cypher::GraphEntry& entry = table_.entry(node);
    switch (entry.kind) {
        case cypher::GraphNodeKind::Root: {
            if (node != 0) return std::nullopt;
            if (key == "labels") return table_.label_list();
            if (key != "rel-types") return std::nullopt;
            ValueList types;
            for (const std::string& type : edge_labels_) types.push_back(Value::make_text(type));
            return make_list_value(std::move(types));
        }
        case cypher::GraphNodeKind::Label: {
            if (key != "n-rows") return std::nullopt;
            std::expected<Rows, AgeError> rows = cypher(label_match(*entry.name) + " RETURN count(m)", 1);
            if (!rows) {
                record("age: counting a label", rows.error());
                return std::nullopt;
            }
            if (rows->empty() || rows->front().empty()) return std::nullopt;
            const std::optional<JsonValue> count = parse_agtype(rows->front().front());
            if (!count) return std::nullopt;
            return cypher::json_result_value(*count);
        }
        case cypher::GraphNodeKind::Node: {
            if (key == "id") {
                std::int64_t id = 0;
                std::from_chars(entry.identity.data(), entry.identity.data() + entry.identity.size(), id);
                return Value::make_int(id);
            }
            if (key != "label" || entry.labels.empty()) return std::nullopt;
            return Value::make_text(entry.labels.front());
        }
    }
    return std::nullopt;
}

std::vector<Link> AgeAdapter::edges(NodeId node, bool incoming) const {
    if (std::optional<std::vector<Link>> cached = edges_.get(node, incoming)) return std::move(*cached);
    if (!table_.is_graph_node(node)) return {};
    const std::string id = table_.entry(node).identity;
    std::expected<Rows, AgeError> rows = cypher("MATCH (n)" + std::string(incoming ? "<-[r]-" : "-[r]->") +
                                                    "(m) WHERE id(n) = " + id + " RETURN r, m ORDER BY id(r)",
                                                2);
    if (!rows) {
        // Not kept: the next call reads again rather than answer "no edges".
        record("age: reading the edges of vertex " + id, rows.error());
        return {};
    }
    std::vector<Link> links;
    links.reserve(rows->size());
    for (const std::vector<std::string>& row : *rows) {
        if (row.size() < 2) continue;
        const std::optional<JsonValue> edge = parse_agtype(row[0]);
        const std::optional<JsonValue> vertex = parse_agtype(row[1]);
        if (!edge || !vertex) continue;
        const std::string* label = agtype_label(*edge);
        if (label == nullptr) continue;
        const std::optional<NodeId> other = intern(*vertex);
        if (!other) continue;
        link_properties_.record(*label, incoming ? *other : node, incoming ? node : *other, agtype_properties(*edge));
        links.push_back(Link{*label, *other});
    }
    edges_.insert(node, incoming, links);
    return links;
}

std::vector<Link> AgeAdapter::links(NodeId node) const { return edges(node, false); }

std::vector<Link> AgeAdapter::backlinks(NodeId node) const { return edges(node, true); }

std::optional<NodeId> AgeAdapter::resolve(NodeId node, std::string_view property,
                                          std::optional<std::string_view> label) const {
    if (!label) return std::nullopt;
    const std::optional<Value> value = table_.property(node, property);
    if (!value) return std::nullopt;
    const cypher::NameMatch match = cypher::name_match(table_.keys(), *value);
    JsonValue parameters = JsonValue::object();
    parameters.members.emplace_back("v", cypher::json_parameter_value(match.parameter));
    std::expected<Rows, AgeError> rows =
        cypher(label_match(*label) + " WHERE " + match.condition + " RETURN m LIMIT 1", 1, &parameters);
    if (!rows) {
        record("age: resolving into label " + std::string(*label), rows.error());
        return std::nullopt;
    }
    if (rows->empty()) return std::nullopt;
    return intern_cell(rows->front());
}

std::optional<Value> AgeAdapter::link_property(NodeId source, std::string_view label, NodeId target,
                                               std::string_view property) const {
    const PropertyList* found = link_properties_.find(label, source, target);
    if (found == nullptr && table_.is_graph_node(source)) {
        (void)edges(source, false);
        found = link_properties_.find(label, source, target);
    }
    if (found == nullptr) return std::nullopt;
    const Value* value = cypher::find_property(*found, property);
    if (value == nullptr) return std::nullopt;
    return *value;
}

std::string AgeAdapter::locator(NodeId node) const { return table_.locator(node); }

}  // namespace tolvo::age
