#include "graph/memgraph/adapter.h"

#include <algorithm>
#include <charconv>

#include "core/value/text.h"
#include "exec/run/frame.h"
#include "graph/cypher/json_values.h"
#include "graph/cypher/text.h"
#include "graph/memgraph/bolt/json_form.h"
#include "graph/memgraph/bolt/structures.h"
#include "net/http/agent.h"

namespace tolvo::memgraph {

namespace {

using bolt::PackValue;
using cypher::cypher_ident;

std::string label_match(std::string_view label) { return "MATCH (m:" + cypher_ident(label) + ")"; }

// The cell of a column in a row, if both are there.
const PackValue* cell(const bolt::QueryResult& result, const std::vector<PackValue>& row, std::string_view column) {
    const std::optional<std::size_t> at = result.column(column);
    if (!at || *at >= row.size()) return nullptr;
    return &row[*at];
}

std::int64_t identity_number(const std::string& identity) {
    std::int64_t id = 0;
    std::from_chars(identity.data(), identity.data() + identity.size(), id);
    return id;
}

PackValue parameter_map(std::string name, PackValue value) {
    PackValue map = PackValue::map();
    map.entries.emplace_back(std::move(name), std::move(value));
    return map;
}

}  // namespace

PropertyList memgraph_properties(const PackValue& map) {
    PropertyList out;
    out.reserve(map.entries.size());
    for (const auto& [name, value] : map.entries)
        if (std::optional<json::JsonValue> form = bolt::json_form(value))
            out.emplace_back(name, cypher::json_result_value(*form));
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

PackValue memgraph_parameter(const Value& value) {
    if (value.is_null()) return PackValue();
    if (value.is_bool()) return PackValue::of_bool(value.as_bool());
    if (value.is_int()) return PackValue::of_int(value.as_int());
    if (value.is_float()) return PackValue::of_float(value.as_float());
    if (const std::string* text = value.if_text()) return PackValue::of_text(*text);
    if (const ValueList* items = value.if_list()) {
        PackValue list = PackValue::list();
        list.items.reserve(items->size());
        for (const Value& item : *items) list.items.push_back(memgraph_parameter(item));
        return list;
    }
    return PackValue::of_text(value_display(value));
}

MemgraphAdapter::MemgraphAdapter(bolt::BoltClient client, std::vector<std::string> keys)
    : client_(std::move(client)), table_({}, std::move(keys)) {}

std::expected<MemgraphAdapter, MemgraphError> MemgraphAdapter::open(std::string_view text) {
    std::expected<MemgraphTarget, MemgraphError> target = read_memgraph_target(text);
    if (!target) return std::unexpected(std::move(target.error()));
    bolt::BoltConfig config;
    config.address = std::move(target->address);
    config.tls = target->tls;
    config.login = {std::move(target->user), std::move(target->password)};
    config.database = std::move(target->database);
    config.idle_seconds = http::http_timeout_from_environment();
    std::expected<bolt::BoltClient, bolt::BoltError> client = bolt::BoltClient::make(std::move(config));
    if (!client) return std::unexpected(MemgraphError::api(std::move(client.error().text)));

    MemgraphAdapter adapter(std::move(*client), std::move(target->keys));
    std::expected<bolt::QueryResult, MemgraphError> rows =
        adapter.query("MATCH (n) UNWIND labels(n) AS l RETURN DISTINCT l ORDER BY l");
    if (!rows) return std::unexpected(std::move(rows.error()));
    std::vector<std::string> labels;
    for (const std::vector<PackValue>& row : rows->rows)
        if (const PackValue* label = cell(*rows, row, "l"); label != nullptr && label->kind == PackValue::Kind::String)
            labels.push_back(label->text);
    adapter.table_ = cypher::GraphTable(std::move(labels), adapter.table_.keys());
    return adapter;
}

std::expected<bolt::QueryResult, MemgraphError> MemgraphAdapter::query(std::string_view text,
                                                                     const PackValue& parameters) const {
    std::expected<bolt::QueryResult, bolt::BoltError> result = client_.execute(text, parameters);
    if (!result) return std::unexpected(MemgraphError::api(std::move(result.error().text)));
    return std::move(*result);
}

std::optional<NodeId> MemgraphAdapter::intern(const PackValue& value) const {
    std::optional<bolt::NodeCell> node = bolt::read_node(value);
    if (!node) return std::nullopt;
    std::string identity = std::to_string(node->id);
    if (std::optional<NodeId> known = table_.find(identity)) return known;
    std::string fallback = identity;
    return table_.intern(std::move(identity), std::move(node->labels), memgraph_properties(*node->properties),
                         std::move(fallback));
}

std::optional<PackValue> MemgraphAdapter::first_cell(std::string_view text, const PackValue& parameters,
                                                     std::string_view column, std::string_view context) const {
    std::expected<bolt::QueryResult, MemgraphError> result = query(text, parameters);
    if (!result) {
        record_run_error(std::string(context) + ": " + result.error().display());
        return std::nullopt;
    }
    if (result->rows.empty()) return std::nullopt;
    const PackValue* found = cell(*result, result->rows.front(), column);
    if (found == nullptr) return std::nullopt;
    return *found;
}

std::vector<NodeId> MemgraphAdapter::children(NodeId node) const {
    if (node == 0) return table_.children_of_root();
    if (!table_.is_label(node)) return {};
    if (const std::optional<std::vector<NodeId>>& cached = table_.entry(node).children) return *cached;
    const std::string label = *table_.entry(node).name;
    const std::vector<std::string>& keys = table_.keys();
    std::expected<bolt::QueryResult, MemgraphError> result =
        query(label_match(label) + " RETURN m ORDER BY " + (keys.empty() ? "id(m)" : cypher::key_terms(keys)));
    if (!result) {
        record_run_error("memgraph: listing label " + label + ": " + result.error().display());
        return {};
    }
    std::vector<NodeId> nodes;
    nodes.reserve(result->rows.size());
    for (const std::vector<PackValue>& row : result->rows)
        if (const PackValue* m = cell(*result, row, "m"))
            if (std::optional<NodeId> id = intern(*m)) nodes.push_back(*id);
    table_.entry(node).children = nodes;
    return nodes;
}

std::optional<std::string> MemgraphAdapter::name(NodeId node) const { return table_.name(node); }

std::optional<NodeId> MemgraphAdapter::parent(NodeId node) const { return table_.parent(node); }

std::vector<std::string> MemgraphAdapter::traits(NodeId node) const { return table_.traits(node); }

std::optional<Value> MemgraphAdapter::property(NodeId node, std::string_view name) const {
    return table_.property(node, name);
}

bool MemgraphAdapter::is_plain_property(NodeId, std::string_view) const { return true; }

std::optional<std::string> MemgraphAdapter::reference_label(NodeId node) const { return table_.reference_label(node); }

std::optional<Value> MemgraphAdapter::metadata(NodeId node, std::string_view key) const {
    const cypher::GraphEntry& entry = table_.entry(node);
    switch (entry.kind) {
        case cypher::GraphNodeKind::Root:
            if (node == 0 && key == "labels") return table_.label_list();
            return std::nullopt;
        case cypher::GraphNodeKind::Label: {
            if (key != "n-rows") return std::nullopt;
            std::optional<PackValue> count =
                first_cell(label_match(*entry.name) + " RETURN count(m) AS c", PackValue::map(), "c",
                           "memgraph: counting a label");
            if (!count || count->kind != PackValue::Kind::Int) return std::nullopt;
            return Value::make_int(count->integer);
        }
        case cypher::GraphNodeKind::Node: {
            if (key == "id") return Value::make_int(identity_number(entry.identity));
            if (key != "labels") return std::nullopt;
            ValueList labels;
            labels.reserve(entry.labels.size());
            for (const std::string& label : entry.labels) labels.push_back(Value::make_text(label));
            return make_list_value(std::move(labels));
        }
    }
    return std::nullopt;
}

std::vector<Link> MemgraphAdapter::edges(NodeId node, bool incoming) const {
    if (std::optional<std::vector<Link>> cached = edges_.get(node, incoming)) return std::move(*cached);
    if (!table_.is_graph_node(node)) return {};
    const std::string identity = table_.entry(node).identity;
    std::expected<bolt::QueryResult, MemgraphError> result =
        query(cypher::edge_match_query("id(n) = $id", incoming),
              parameter_map("id", PackValue::of_int(identity_number(identity))));
    if (!result) {
        // Not kept: the next call reads again rather than answer "no relationships".
        record_run_error("memgraph: reading the relationships of node " + identity + ": " + result.error().display());
        return {};
    }
    std::vector<Link> links;
    links.reserve(result->rows.size());
    for (const std::vector<PackValue>& row : result->rows) {
        const PackValue* r = cell(*result, row, "r");
        if (r == nullptr) continue;
        std::optional<bolt::RelationshipCell> relationship = bolt::read_relationship(*r);
        if (!relationship) continue;
        const PackValue* m = cell(*result, row, "m");
        const std::optional<NodeId> other = m != nullptr ? intern(*m) : std::nullopt;
        if (!other) continue;
        link_properties_.record(relationship->type, incoming ? *other : node, incoming ? node : *other,
                                memgraph_properties(*relationship->properties));
        links.push_back(Link{std::move(relationship->type), *other});
    }
    edges_.insert(node, incoming, links);
    return links;
}

std::vector<Link> MemgraphAdapter::links(NodeId node) const { return edges(node, false); }

std::vector<Link> MemgraphAdapter::backlinks(NodeId node) const { return edges(node, true); }

std::optional<NodeId> MemgraphAdapter::resolve(NodeId node, std::string_view property,
                                               std::optional<std::string_view> label) const {
    if (!label) return std::nullopt;
    const std::optional<Value> value = table_.property(node, property);
    if (!value) return std::nullopt;
    const cypher::NameMatch match = cypher::name_match(table_.keys(), *value);
    std::optional<PackValue> m =
        first_cell(label_match(*label) + " WHERE " + match.condition + " RETURN m LIMIT 1",
                   parameter_map("v", memgraph_parameter(match.parameter)), "m",
                   "memgraph: resolving into label " + std::string(*label));
    if (!m) return std::nullopt;
    return intern(*m);
}

std::optional<Value> MemgraphAdapter::link_property(NodeId source, std::string_view label, NodeId target,
                                                    std::string_view property) const {
    const PropertyList* found = link_properties_.find(label, source, target);
    if (found == nullptr && table_.is_graph_node(source)) {
        edges(source, false);
        found = link_properties_.find(label, source, target);
    }
    if (found == nullptr) return std::nullopt;
    const Value* value = cypher::find_property(*found, property);
    if (value == nullptr) return std::nullopt;
    return *value;
}

std::string MemgraphAdapter::locator(NodeId node) const { return table_.locator(node); }

}  // namespace tolvo::memgraph
