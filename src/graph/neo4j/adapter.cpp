#include "graph/neo4j/adapter.h"

#include <algorithm>

#include "core/codec/base_encoding.h"
#include "exec/run/frame.h"
#include "formats/json/reply.h"
#include "graph/cypher/json_values.h"
#include "graph/cypher/text.h"
#include "net/http/agent.h"
#include "net/http/body_text.h"

namespace tolvo::neo4j {

namespace {

using json::JsonValue;
using cypher::cypher_ident;
using cypher::key_terms;

constexpr std::string_view kNodeColumns = "elementId(m), labels(m), properties(m)";

JsonValue parameters(std::initializer_list<std::pair<std::string_view, JsonValue>> members) {
    JsonValue object = JsonValue::object();
    for (const auto& [name, value] : members) object.members.emplace_back(std::string(name), value);
    return object;
}

const std::string* text_of(const JsonValue& value) {
    return value.kind == JsonValue::Kind::String ? &value.text : nullptr;
}

// The first column's texts, sorted by their bytes: labels and relationship types.
std::vector<std::string> sorted_names(const Rows& rows) {
    std::vector<std::string> names;
    for (const std::vector<JsonValue>& row : rows)
        if (!row.empty())
            if (const std::string* text = text_of(row.front())) names.push_back(*text);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::string element_id_name(std::string_view element_id) {
    const std::size_t colon = element_id.rfind(':');
    return std::string(colon == std::string_view::npos ? element_id : element_id.substr(colon + 1));
}

Neo4jAdapter::Neo4jAdapter(Neo4jTarget target, std::vector<std::string> labels, std::vector<std::string> rel_types)
    : endpoint_(target.endpoint()),
      rel_types_(std::move(rel_types)),
      table_(std::move(labels), std::move(target.keys)) {
    if (target.user) authorization_ = "Basic " + base64_encode(*target.user + ":" + target.password.value_or(""));
}

std::expected<Neo4jAdapter, Neo4jError> Neo4jAdapter::open(std::string_view text) {
    std::expected<Neo4jTarget, Neo4jError> target = read_neo4j_target(text);
    if (!target) return std::unexpected(std::move(target.error()));
    Neo4jAdapter adapter(std::move(*target), {}, {});
    std::expected<Rows, Neo4jError> labels = adapter.post("CALL db.labels()", JsonValue::object());
    if (!labels) return std::unexpected(std::move(labels.error()));
    std::expected<Rows, Neo4jError> types = adapter.post("CALL db.relationshipTypes()", JsonValue::object());
    if (!types) return std::unexpected(std::move(types.error()));
    adapter.table_ = cypher::GraphTable(sorted_names(*labels), adapter.table_.keys());
    adapter.rel_types_ = sorted_names(*types);
    return adapter;
}

std::expected<Rows, Neo4jError> Neo4jAdapter::post(std::string_view statement, JsonValue params) const {
    JsonValue entry = JsonValue::object();
    entry.members.emplace_back("statement", JsonValue::of_text(std::string(statement)));
    entry.members.emplace_back("parameters", std::move(params));
    JsonValue body = JsonValue::object();
    body.members.emplace_back("statements", JsonValue::array());
    body.members.back().second.items.push_back(std::move(entry));

    http::HttpRequest request;
    request.method = "POST";
    request.url = endpoint_;
    request.headers.emplace_back("Content-Type", "application/json");
    if (authorization_) request.headers.emplace_back("Authorization", *authorization_);
    request.body = json::compact_json(body);
    std::expected<http::HttpResponse, http::HttpFailure> response = http::http_agent().send(request);
    if (!response) return std::unexpected(Neo4jError::message(std::move(response.error().message)));

    std::expected<std::string, std::string> text = http::body_text(std::move(response->body));
    if (!text) return std::unexpected(Neo4jError::message("decoding response: Failed to read JSON: " + text.error()));
    std::expected<JsonValue, std::string> answer = json::read_reply(*text);
    if (!answer) return std::unexpected(Neo4jError::message("decoding response: Failed to read JSON: " + answer.error()));

    if (const JsonValue* errors = json::member(*answer, "errors");
        errors != nullptr && errors->kind == JsonValue::Kind::Array && !errors->items.empty()) {
        const JsonValue& first = errors->items.front();
        const JsonValue* code = json::member(first, "code");
        const JsonValue* message = json::member(first, "message");
        const std::string* code_text = code != nullptr ? text_of(*code) : nullptr;
        const std::string* message_text = message != nullptr ? text_of(*message) : nullptr;
        return std::unexpected(Neo4jError::message((code_text != nullptr ? *code_text : std::string()) + ": " +
                                                   (message_text != nullptr ? *message_text : "unknown error")));
    }
    Rows rows;
    JsonValue* data = json::at_pointer(*answer, "/results/0/data");
    if (data == nullptr || data->kind != JsonValue::Kind::Array) return rows;
    rows.reserve(data->items.size());
    for (JsonValue& element : data->items) {
        JsonValue* row = json::member(element, "row");
        if (row != nullptr && row->kind == JsonValue::Kind::Array) rows.push_back(std::move(row->items));
    }
    return rows;
}

void Neo4jAdapter::record(std::string_view context, const Neo4jError& error) const {
    record_run_error(std::string(context) + ": " + error.display());
}

std::optional<NodeId> Neo4jAdapter::intern(const std::vector<JsonValue>& cells, std::size_t first) const {
    if (cells.size() <= first) return std::nullopt;
    const std::string* element_id = text_of(cells[first]);
    if (element_id == nullptr) return std::nullopt;
    if (std::optional<NodeId> known = table_.find(*element_id)) return known;
    if (cells.size() < first + 3 || cells[first + 1].kind != JsonValue::Kind::Array) return std::nullopt;
    std::vector<std::string> labels;
    for (const JsonValue& label : cells[first + 1].items)
        if (const std::string* text = text_of(label)) labels.push_back(*text);
    return table_.intern(*element_id, std::move(labels), cypher::json_result_properties(cells[first + 2]),
                         element_id_name(*element_id));
}

std::vector<NodeId> Neo4jAdapter::children(NodeId node) const {
    if (node == 0) return table_.children_of_root();
    if (!table_.is_label(node)) return {};
    if (const std::optional<std::vector<NodeId>>& cached = table_.entry(node).children) return *cached;
    const std::string label = *table_.entry(node).name;
    const std::vector<std::string>& keys = table_.keys();
    const std::string order = keys.empty() ? "id(m)" : "coalesce(" + key_terms(keys) + ", toString(id(m)))";
    std::expected<Rows, Neo4jError> rows = post(
        "MATCH (m:" + cypher_ident(label) + ") RETURN " + std::string(kNodeColumns) + " ORDER BY " + order,
        JsonValue::object());
    if (!rows) {
        record("neo4j: listing label " + label, rows.error());
        return {};
    }
    std::vector<NodeId> nodes;
    nodes.reserve(rows->size());
    for (const std::vector<JsonValue>& row : *rows)
        if (std::optional<NodeId> id = intern(row, 0)) nodes.push_back(*id);
    table_.entry(node).children = nodes;
    return nodes;
}

std::optional<std::string> Neo4jAdapter::name(NodeId node) const { return table_.name(node); }

std::optional<NodeId> Neo4jAdapter::parent(NodeId node) const { return table_.parent(node); }

std::vector<std::string> Neo4jAdapter::traits(NodeId node) const { return table_.traits(node); }

std::optional<Value> Neo4jAdapter::property(NodeId node, std::string_view name) const {
    return table_.property(node, name);
}

bool Neo4jAdapter::is_plain_property(NodeId, std::string_view) const { return true; }

std::optional<std::string> Neo4jAdapter::reference_label(NodeId node) const { return table_.reference_label(node); }

std::optional<Value> Neo4jAdapter::count(std::string_view statement, JsonValue params,
                                         std::string_view context) const {
    std::expected<Rows, Neo4jError> rows = post(statement, std::move(params));
    if (!rows) {
        record(context, rows.error());
        return std::nullopt;
    }
    if (rows->empty() || rows->front().empty()) return std::nullopt;
    return cypher::json_result_value(rows->front().front());
}

std::optional<Value> Neo4jAdapter::metadata(NodeId node, std::string_view key) const {
    const cypher::GraphEntry& entry = table_.entry(node);
    switch (entry.kind) {
        case cypher::GraphNodeKind::Root:
            if (node != 0) return std::nullopt;
            if (key == "labels") return table_.label_list();
            if (key == "rel-types") {
                ValueList types;
                for (const std::string& type : rel_types_) types.push_back(Value::make_text(type));
                return make_list_value(std::move(types));
            }
            return std::nullopt;
        case cypher::GraphNodeKind::Label:
            if (key == "loaded") return Value::make_bool(entry.children.has_value());
            if (key == "n-rows")
                return count("MATCH (m:" + cypher_ident(*entry.name) + ") RETURN count(m)", JsonValue::object(),
                             "neo4j: counting label " + *entry.name);
            return std::nullopt;
        case cypher::GraphNodeKind::Node: {
            if (key == "label") {
                if (entry.labels.empty()) return std::nullopt;
                return Value::make_text(entry.labels.front());
            }
            if (key == "labels") {
                ValueList labels;
                for (const std::string& label : entry.labels) labels.push_back(Value::make_text(label));
                return make_list_value(std::move(labels));
            }
            if (key == "element-id") return Value::make_text(entry.identity);
            if (key == "in-degree" || key == "out-degree") {
                const std::string arrow = key == "in-degree" ? "<--" : "-->";
                return count("MATCH (n) WHERE elementId(n) = $eid RETURN COUNT { (n)" + arrow + "() }",
                             parameters({{"eid", JsonValue::of_text(entry.identity)}}),
                             "neo4j: counting relationships");
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::vector<Link> Neo4jAdapter::edges(NodeId node, std::uint8_t direction) const {
    const bool incoming = direction != 0;
    if (std::optional<std::vector<Link>> cached = edges_.get(node, incoming)) return std::move(*cached);
    if (!table_.is_graph_node(node)) return {};
    const std::string element_id = table_.entry(node).identity;
    std::expected<Rows, Neo4jError> rows =
        post("MATCH (n) WHERE elementId(n) = $eid MATCH (n)" + std::string(incoming ? "<-[r]-" : "-[r]->") +
                 "(m) RETURN type(r), properties(r), " + std::string(kNodeColumns) + " ORDER BY type(r), id(m)",
             parameters({{"eid", JsonValue::of_text(element_id)}}));
    if (!rows) {
        // Not kept: the next call reads again rather than answer "no relationships".
        record("neo4j: reading the relationships of " + element_id, rows.error());
        return {};
    }
    std::vector<Link> links;
    links.reserve(rows->size());
    for (const std::vector<JsonValue>& row : *rows) {
        if (row.size() < 3) continue;
        const std::string* type = text_of(row[0]);
        if (type == nullptr) continue;
        const std::optional<NodeId> other = intern(row, 2);
        if (!other) continue;
        link_properties_.record(*type, incoming ? *other : node, incoming ? node : *other,
                                cypher::json_result_properties(row[1]));
        links.push_back(Link{*type, *other});
    }
    edges_.insert(node, incoming, links);
    return links;
}

std::vector<Link> Neo4jAdapter::links(NodeId node) const { return edges(node, 0); }

std::vector<Link> Neo4jAdapter::backlinks(NodeId node) const { return edges(node, 1); }

std::optional<NodeId> Neo4jAdapter::resolve(NodeId node, std::string_view property,
                                            std::optional<std::string_view> label) const {
    if (!label) return std::nullopt;
    const std::optional<Value> value = table_.property(node, property);
    if (!value) return std::nullopt;
    const cypher::NameMatch match = cypher::name_match(table_.keys(), *value);
    std::expected<Rows, Neo4jError> rows =
        post("MATCH (m:" + cypher_ident(*label) + ") WHERE " + match.condition + " RETURN " +
                 std::string(kNodeColumns) + " LIMIT 1",
             parameters({{"v", cypher::json_parameter_value(match.parameter)}}));
    if (!rows) {
        record("neo4j: resolving into label " + std::string(*label), rows.error());
        return std::nullopt;
    }
    if (rows->empty()) return std::nullopt;
    return intern(rows->front(), 0);
}

std::optional<Value> Neo4jAdapter::link_property(NodeId source, std::string_view label, NodeId target,
                                                 std::string_view property) const {
    const auto answer = [&](const PropertyList& properties) -> std::optional<Value> {
        const Value* value = cypher::find_property(properties, property);
        if (value == nullptr) return std::nullopt;
        return *value;
    };
    if (const PropertyList* cached = link_properties_.find(label, source, target)) return answer(*cached);
    if (!table_.is_graph_node(source) || !table_.is_graph_node(target)) return std::nullopt;
    std::expected<Rows, Neo4jError> rows =
        post("MATCH (a)-[r:" + cypher_ident(label) +
                 "]->(b) WHERE elementId(a) = $s AND elementId(b) = $t RETURN properties(r) LIMIT 1",
             parameters({{"s", JsonValue::of_text(table_.entry(source).identity)},
                         {"t", JsonValue::of_text(table_.entry(target).identity)}}));
    if (!rows) {
        record("neo4j: reading the properties of a " + std::string(label) + " relationship", rows.error());
        return std::nullopt;
    }
    if (rows->empty() || rows->front().empty() || rows->front().front().kind != JsonValue::Kind::Object)
        return std::nullopt;
    PropertyList properties = cypher::json_result_properties(rows->front().front());
    std::optional<Value> value = answer(properties);
    link_properties_.replace(std::string(label), source, target, std::move(properties));
    return value;
}

std::string Neo4jAdapter::locator(NodeId node) const { return table_.locator(node); }

}  // namespace tolvo::neo4j
