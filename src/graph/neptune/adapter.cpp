#include "graph/neptune/adapter.h"

#include <algorithm>

#include "exec/run/frame.h"
#include "formats/json/reply.h"
#include "graph/cypher/json_values.h"
#include "graph/cypher/text.h"
#include "graph/neptune/request.h"

namespace tolvo::neptune {

namespace {

using json::JsonValue;
using cypher::cypher_ident;
using cypher::key_terms;
using Rows = std::vector<JsonValue>;

const std::string* text_at(const JsonValue& value, std::string_view pointer) {
    const JsonValue* found = json::at_pointer(value, pointer);
    return found != nullptr && found->kind == JsonValue::Kind::String ? &found->text : nullptr;
}

JsonValue parameter(std::string_view name, JsonValue value) {
    JsonValue object = JsonValue::object();
    object.members.emplace_back(std::string(name), std::move(value));
    return object;
}

// The labels of the statistics summary; a failed or empty summary gives
// none, but a server that kept the summary past its limit fails the call:
// asking the label query of it too would only wait as long again.
std::expected<std::vector<std::string>, NeptuneError> summary_labels(const NeptuneTarget& target,
                                                                     WaitClock::time_point call_start) {
    std::vector<std::string> labels;
    std::expected<JsonValue, NeptuneError> summary =
        signed_request(target, "GET", target.endpoint + "/propertygraph/statistics/summary", {}, call_start);
    if (!summary && summary.error().timed_out) return std::unexpected(std::move(summary.error()));
    if (!summary) return labels;
    if (const JsonValue* names = json::at_pointer(*summary, "/payload/graphSummary/nodeLabels");
        names != nullptr && names->kind == JsonValue::Kind::Array)
        for (const JsonValue& name : names->items)
            if (name.kind == JsonValue::Kind::String) labels.push_back(name.text);
    return labels;
}

}  // namespace

NeptuneAdapter::NeptuneAdapter(NeptuneTarget target, std::vector<std::string> labels)
    : target_(std::move(target)), table_(std::move(labels), target_.keys) {}

std::expected<NeptuneAdapter, NeptuneError> NeptuneAdapter::open(std::string_view text) {
    std::expected<NeptuneTarget, NeptuneError> target = read_neptune_target(text);
    if (!target) return std::unexpected(std::move(target.error()));
    // Opening waits for up to two requests, under one deadline.
    const WaitClock::time_point call_start = WaitClock::now();
    std::expected<std::vector<std::string>, NeptuneError> summary = summary_labels(*target, call_start);
    if (!summary) return std::unexpected(std::move(summary.error()));
    std::vector<std::string> labels = std::move(*summary);
    if (labels.empty()) {
        std::expected<Rows, NeptuneError> rows = run_cypher(
            *target, "MATCH (n) UNWIND labels(n) AS l RETURN DISTINCT l ORDER BY l", JsonValue::object(), call_start);
        if (!rows) return std::unexpected(std::move(rows.error()));
        for (const JsonValue& row : *rows)
            if (const std::string* label = text_at(row, "/l")) labels.push_back(*label);
    }
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    return NeptuneAdapter(std::move(*target), std::move(labels));
}

std::expected<Rows, NeptuneError> NeptuneAdapter::cypher(std::string_view query, JsonValue parameters) const {
    return run_cypher(target_, query, parameters);
}

void NeptuneAdapter::record(std::string_view context, const NeptuneError& error) const {
    record_run_error(std::string(context) + ": " + error.display());
}

std::optional<NodeId> NeptuneAdapter::intern_node(const JsonValue& value) const {
    const std::string* id = text_at(value, "/~id");
    if (id == nullptr) return std::nullopt;
    if (std::optional<NodeId> known = table_.find(*id)) return known;
    std::vector<std::string> labels;
    if (const JsonValue* names = json::at_pointer(value, "/~labels");
        names != nullptr && names->kind == JsonValue::Kind::Array)
        for (const JsonValue& name : names->items)
            if (name.kind == JsonValue::Kind::String) labels.push_back(name.text);
    const JsonValue* properties = json::at_pointer(value, "/~properties");
    return table_.intern(*id, std::move(labels),
                         properties != nullptr ? cypher::json_result_properties(*properties) : PropertyList(), *id);
}

std::vector<NodeId> NeptuneAdapter::children(NodeId node) const {
    if (node == 0) return table_.children_of_root();
    if (!table_.is_label(node)) return {};
    if (const std::optional<std::vector<NodeId>>& cached = table_.entry(node).children) return *cached;
    const std::string label = *table_.entry(node).name;
    const std::vector<std::string>& keys = table_.keys();
    const std::string order = keys.empty() ? "id(m)" : "coalesce(" + key_terms(keys) + ", id(m))";
    std::expected<Rows, NeptuneError> rows =
        cypher("MATCH (m:" + cypher_ident(label) + ") RETURN m ORDER BY " + order, JsonValue::object());
    if (!rows) {
        record("neptune: listing label " + label, rows.error());
        return {};
    }
    std::vector<NodeId> nodes;
    nodes.reserve(rows->size());
    for (const JsonValue& row : *rows)
        if (const JsonValue* m = json::member(row, "m"))
            if (std::optional<NodeId> id = intern_node(*m)) nodes.push_back(*id);
    table_.entry(node).children = nodes;
    return nodes;
}

std::optional<std::string> NeptuneAdapter::name(NodeId node) const { return table_.name(node); }

std::optional<NodeId> NeptuneAdapter::parent(NodeId node) const { return table_.parent(node); }

std::vector<std::string> NeptuneAdapter::traits(NodeId node) const { return table_.traits(node); }

std::optional<Value> NeptuneAdapter::property(NodeId node, std::string_view name) const {
    return table_.property(node, name);
}

bool NeptuneAdapter::is_plain_property(NodeId, std::string_view) const { return true; }

std::optional<std::string> NeptuneAdapter::reference_label(NodeId node) const { return table_.reference_label(node); }

std::optional<Value> NeptuneAdapter::metadata(NodeId node, std::string_view key) const {
    const cypher::GraphEntry& entry = table_.entry(node);
    switch (entry.kind) {
        case cypher::GraphNodeKind::Root:
            if (node == 0 && key == "labels") return table_.label_list();
            return std::nullopt;
        case cypher::GraphNodeKind::Label: {
            if (key != "n-rows") return std::nullopt;
            std::expected<Rows, NeptuneError> rows =
                cypher("MATCH (m:" + cypher_ident(*entry.name) + ") RETURN count(m) AS c", JsonValue::object());
            if (!rows) {
                record("neptune: counting a label", rows.error());
                return std::nullopt;
            }
            if (rows->empty()) return std::nullopt;
            const JsonValue* count = json::member(rows->front(), "c");
            if (count == nullptr) return std::nullopt;
            return cypher::json_result_value(*count);
        }
        case cypher::GraphNodeKind::Node: {
            if (key == "id") return Value::make_text(entry.identity);
            if (key != "labels") return std::nullopt;
            ValueList labels;
            for (const std::string& label : entry.labels) labels.push_back(Value::make_text(label));
            return make_list_value(std::move(labels));
        }
    }
    return std::nullopt;
}

std::optional<Link> NeptuneAdapter::decode_link(const JsonValue& row, NodeId node, bool incoming) const {
    const JsonValue* r = json::member(row, "r");
    const JsonValue* m = json::member(row, "m");
    if (r == nullptr || m == nullptr) return std::nullopt;
    const std::string* type = text_at(*r, "/~type");
    if (type == nullptr) return std::nullopt;
    const std::optional<NodeId> other = intern_node(*m);
    if (!other) return std::nullopt;
    const JsonValue* properties = json::at_pointer(*r, "/~properties");
    link_properties_.record(*type, incoming ? *other : node, incoming ? node : *other,
                            properties != nullptr ? cypher::json_result_properties(*properties) : PropertyList());
    return Link{*type, *other};
}

std::vector<Link> NeptuneAdapter::read_relationships(NodeId node, bool incoming) const {
    if (std::optional<std::vector<Link>> cached = edges_.get(node, incoming)) return std::move(*cached);
    if (!table_.is_graph_node(node)) return {};
    std::expected<Rows, NeptuneError> rows =
        cypher("MATCH (n)" + std::string(incoming ? "<-[r]-" : "-[r]->") +
                   "(m) WHERE id(n) = $id RETURN r, m ORDER BY type(r), id(m)",
               parameter("id", JsonValue::of_text(table_.entry(node).identity)));
    if (!rows) {
        // Not kept: the next call reads again rather than answer "no relationships".
        record("neptune: reading the relationships of a node", rows.error());
        return {};
    }
    std::vector<Link> links;
    links.reserve(rows->size());
    for (const JsonValue& row : *rows)
        if (std::optional<Link> link = decode_link(row, node, incoming)) links.push_back(std::move(*link));
    edges_.insert(node, incoming, links);
    return links;
}

std::vector<Link> NeptuneAdapter::links(NodeId node) const { return read_relationships(node, false); }

std::vector<Link> NeptuneAdapter::backlinks(NodeId node) const { return read_relationships(node, true); }

std::optional<NodeId> NeptuneAdapter::resolve(NodeId node, std::string_view property_name,
                                              std::optional<std::string_view> label) const {
    if (!label) return std::nullopt;
    const std::optional<Value> value = table_.property(node, property_name);
    if (!value) return std::nullopt;
    const std::vector<std::string>& keys = table_.keys();
    // The same rule as naming: the first key property a node holds, else the
    // node's id, which is a text here and compares as it is.
    const std::string subject = keys.empty() ? "id(m)" : cypher::key_name_term(keys);
    std::expected<Rows, NeptuneError> rows =
        cypher("MATCH (m:" + cypher_ident(*label) + ") WHERE " + subject + " = $v RETURN m LIMIT 1",
               parameter("v", cypher::json_parameter_value(*value)));
    if (!rows) {
        record("neptune: resolving into label " + std::string(*label), rows.error());
        return std::nullopt;
    }
    if (rows->empty()) return std::nullopt;
    const JsonValue* m = json::member(rows->front(), "m");
    return m != nullptr ? intern_node(*m) : std::nullopt;
}

std::optional<Value> NeptuneAdapter::link_property(NodeId source, std::string_view label, NodeId target,
                                                   std::string_view property_name) const {
    const auto answer = [&]() -> std::optional<std::optional<Value>> {
        const PropertyList* properties = link_properties_.find(label, source, target);
        if (properties == nullptr) return std::nullopt;
        const Value* value = cypher::find_property(*properties, property_name);
        return value != nullptr ? std::optional<Value>(*value) : std::nullopt;
    };
    if (std::optional<std::optional<Value>> known = answer()) return *known;
    read_relationships(source, false);
    return answer().value_or(std::nullopt);
}

std::string NeptuneAdapter::locator(NodeId node) const { return table_.locator(node); }

}  // namespace tolvo::neptune
