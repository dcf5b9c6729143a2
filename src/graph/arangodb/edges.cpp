// The edges of a document, asked of every edge collection at each call, and
// the documents that references name.
#include "core/value/text.h"
#include "exec/run/frame.h"
#include "formats/json/reply.h"
#include "graph/arangodb/adapter.h"
#include "graph/cypher/graph_table.h"
#include "graph/cypher/json_values.h"

namespace tolvo::arangodb {

namespace {

using json::JsonValue;

std::string edge_query(bool incoming) {
    const std::string near = incoming ? "_to" : "_from";
    const std::string far = incoming ? "_from" : "_to";
    return "FOR e IN @@ec FILTER e." + near + " == @id SORT e._key RETURN { e: e, t: DOCUMENT(e." + far + ") }";
}

}  // namespace

void ArangoAdapter::keep_edge_attributes(const std::string& label, NodeId source, NodeId target,
                                         const JsonValue& edge) const {
    EdgeAttributes kept;
    const JsonValue* id = json::member(edge, "_id");
    if (id != nullptr && id->kind == JsonValue::Kind::String) kept.id = id->text;
    for (const auto& [name, value] : edge.members)
        if (!name.starts_with('_')) kept.attributes.emplace_back(name, cypher::json_result_value(value));
    std::vector<EdgeAttributes>& parallel = edge_attributes_[{label, source, target}];
    // Each edge is entered once, by its id; the list stays in the order of the ids.
    auto at = parallel.begin();
    while (at != parallel.end() && at->id < kept.id) ++at;
    if (at != parallel.end() && at->id == kept.id) return;
    parallel.insert(at, std::move(kept));
}

std::vector<Link> ArangoAdapter::edges(NodeId id, bool incoming) const {
    if (node(id).kind != ArangoNodeKind::Document) return {};
    const std::string document = node(id).id;
    const std::string aql = edge_query(incoming);
    std::vector<Link> links;
    for (const std::string& collection : edge_collections_) {
        JsonValue bind_vars = JsonValue::object();
        bind_vars.members.emplace_back("@ec", JsonValue::of_text(collection));
        bind_vars.members.emplace_back("id", JsonValue::of_text(document));
        std::expected<std::vector<JsonValue>, ArangoError> rows = query(aql, std::move(bind_vars));
        if (!rows) {
            record_run_error("arangodb: reading the edges of " + document + " in " + collection + ": " +
                             rows.error().display());
            continue;
        }
        for (const JsonValue& row : *rows) {
            const JsonValue* far = json::member(row, "t");
            if (far == nullptr || far->kind == JsonValue::Kind::Null) continue;
            const std::optional<NodeId> other = intern_document(*far);
            if (!other) continue;
            const JsonValue* edge = json::member(row, "e");
            keep_edge_attributes(collection, incoming ? *other : id, incoming ? id : *other,
                                 edge != nullptr && edge->kind == JsonValue::Kind::Object ? *edge : JsonValue::object());
            links.push_back(Link{collection, *other});
        }
    }
    return links;
}

std::vector<Link> ArangoAdapter::links(NodeId id) const { return edges(id, false); }

std::vector<Link> ArangoAdapter::backlinks(NodeId id) const { return edges(id, true); }

std::optional<Value> ArangoAdapter::link_property(NodeId source, std::string_view label, NodeId target,
                                                  std::string_view property) const {
    const std::tuple<std::string, NodeId, NodeId> key{std::string(label), source, target};
    if (!edge_attributes_.contains(key)) (void)links(source);
    const auto found = edge_attributes_.find(key);
    if (found == edge_attributes_.end()) return std::nullopt;
    // A walk cannot say which of parallel edges it took, so each one's value
    // is answered, in the order of the edges' ids, rather than one edge's
    // value for all of them.
    ValueList values;
    for (const EdgeAttributes& edge : found->second)
        if (const Value* value = cypher::find_property(edge.attributes, property)) values.push_back(*value);
    if (values.empty()) return std::nullopt;
    if (values.size() == 1) return std::move(values.front());
    return make_list_value(std::move(values));
}

std::optional<NodeId> ArangoAdapter::resolve(NodeId id, std::string_view name,
                                             std::optional<std::string_view> label) const {
    const std::optional<Value> value = property(id, name);
    if (!value) return std::nullopt;
    const std::string wanted = label ? std::string(*label) + "/" + value_display(*value) : value_display(*value);
    if (wanted.find('/') == std::string::npos) return std::nullopt;
    if (const auto known = id_index_.find(wanted); known != id_index_.end()) return known->second;
    JsonValue bind_vars = JsonValue::object();
    bind_vars.members.emplace_back("id", JsonValue::of_text(wanted));
    std::expected<std::vector<JsonValue>, ArangoError> rows = query("RETURN DOCUMENT(@id)", std::move(bind_vars));
    if (!rows) {
        record_run_error("arangodb: reading document " + wanted + ": " + rows.error().display());
        return std::nullopt;
    }
    if (rows->empty() || rows->front().kind == JsonValue::Kind::Null) return std::nullopt;
    return intern_document(rows->front());
}

}  // namespace tolvo::arangodb
