#include "graph/sparql/adapter.h"

#include "core/text/ascii_case.h"
#include "exec/run/frame.h"
#include "formats/json/reply.h"
#include "graph/sparql/terms.h"

namespace tolvo::sparql {

namespace {

using json::JsonValue;

const std::string* text_at(const JsonValue& row, std::string_view pointer) {
    const JsonValue* found = json::at_pointer(row, pointer);
    return found != nullptr && found->kind == JsonValue::Kind::String ? &found->text : nullptr;
}

// The IRI a row binds to the variable. Blank nodes are left out: their
// labels hold only within one reply, so they can name no node that a later
// query could ask about.
const std::string* iri_at(const JsonValue& row, std::string_view variable) {
    const JsonValue* term = json::member(row, variable);
    if (term == nullptr) return nullptr;
    const std::string* type = text_at(*term, "/type");
    if (type == nullptr || *type != "uri") return nullptr;
    return text_at(*term, "/value");
}

// A language tag is taken when it is the wanted one, or its primary subtag is.
bool language_matches(std::string_view tag, std::string_view lang) {
    const std::string wanted = ascii_lower(lang);
    return ascii_lower(tag) == wanted || ascii_lower(tag.substr(0, tag.find('-'))) == wanted;
}

}  // namespace

SparqlAdapter::SparqlAdapter(SparqlTarget target) : target_(std::move(target)) { nodes_.emplace_back(); }

std::expected<SparqlAdapter, SparqlError> SparqlAdapter::open(std::string_view text) {
    std::expected<SparqlTarget, SparqlError> target = read_sparql_target(text);
    if (!target) return std::unexpected(std::move(target.error()));
    SparqlAdapter adapter(std::move(*target));
    std::expected<std::vector<JsonValue>, SparqlError> rows =
        adapter.select("SELECT DISTINCT ?t WHERE { ?s a ?t } ORDER BY ?t LIMIT " + std::to_string(adapter.target_.limit));
    if (!rows) return std::unexpected(std::move(rows.error()));
    for (const JsonValue& row : *rows) {
        const std::string* iri = iri_at(row, "t");
        if (iri == nullptr) continue;
        SparqlNode entry;
        entry.parent = 0;
        entry.name = local_name(*iri);
        entry.kind = SparqlNodeKind::Class;
        entry.iri = *iri;
        adapter.nodes_.push_back(std::move(entry));
        ++adapter.classes_;
    }
    return adapter;
}

std::expected<std::vector<JsonValue>, SparqlError> SparqlAdapter::select(std::string_view query) const {
    return sparql::select(target_.endpoint, query);
}

const SparqlNode& SparqlAdapter::node(NodeId id) const { return id < nodes_.size() ? nodes_[id] : nodes_[0]; }

NodeId SparqlAdapter::intern(const std::string& iri, std::optional<NodeId> parent) const {
    if (const auto known = iri_index_.find(iri); known != iri_index_.end()) return known->second;
    std::string name = local_name(iri);
    const std::optional<std::string>& key = target_.label_key;
    if (key && is_writable_iri(iri) && is_writable_iri(*key) && is_language_range(target_.lang)) {
        std::expected<std::vector<JsonValue>, SparqlError> rows =
            select("SELECT ?n WHERE { <" + iri + "> <" + *key + "> ?n . FILTER (lang(?n) = '' || langMatches(lang(?n), " +
                   string_literal(target_.lang) + ")) } LIMIT 1");
        if (!rows) record_run_error("sparql: reading the label of " + iri + ": " + rows.error().display());
        else if (!rows->empty())
            if (const std::string* label = text_at(rows->front(), "/n/value")) name = *label;
    }
    SparqlNode entry;
    entry.parent = parent;
    entry.name = std::move(name);
    entry.kind = SparqlNodeKind::Resource;
    entry.iri = iri;
    nodes_.push_back(std::move(entry));
    const NodeId id = nodes_.size() - 1;
    iri_index_.emplace(iri, id);
    return id;
}

std::vector<NodeId> SparqlAdapter::children(NodeId id) const {
    const SparqlNode& entry = node(id);
    if (id == 0) {
        std::vector<NodeId> out;
        for (NodeId i = 1; i <= classes_; ++i) out.push_back(i);
        return out;
    }
    if (entry.kind != SparqlNodeKind::Class) return {};
    if (entry.children) return *entry.children;
    if (!is_writable_iri(entry.iri)) {
        nodes_[id].complete = target_.limit > 0;
        nodes_[id].children.emplace();
        return {};
    }
    const std::string iri = entry.iri;
    std::expected<std::vector<JsonValue>, SparqlError> rows =
        select("SELECT ?s WHERE { ?s a <" + iri + "> } ORDER BY ?s LIMIT " + std::to_string(target_.limit));
    if (!rows) {
        // Not kept: the next call asks again, and whether the class is complete stays unknown.
        record_run_error("sparql: listing the instances of " + iri + ": " + rows.error().display());
        return {};
    }
    std::vector<NodeId> out;
    for (const JsonValue& row : *rows)
        if (const std::string* instance = iri_at(row, "s")) out.push_back(intern(*instance, id));
    nodes_[id].complete = rows->size() < target_.limit;
    nodes_[id].children = out;
    return out;
}

std::optional<std::string> SparqlAdapter::name(NodeId id) const { return node(id).name; }

std::optional<NodeId> SparqlAdapter::parent(NodeId id) const { return node(id).parent; }

std::vector<std::string> SparqlAdapter::traits(NodeId id) const {
    if (node(id).kind == SparqlNodeKind::Class && id != 0) return {"class"};
    return {};
}

bool SparqlAdapter::declares_references() const { return false; }

std::optional<ResourceTriples> SparqlAdapter::triples(NodeId id) const {
    const SparqlNode& entry = node(id);
    if (entry.kind != SparqlNodeKind::Resource || id == 0) return ResourceTriples{};
    if (entry.triples) return *entry.triples;
    ResourceTriples out;
    if (is_writable_iri(entry.iri)) {
        const std::string iri = entry.iri;
        std::expected<std::vector<JsonValue>, SparqlError> rows =
            select("SELECT ?p ?o WHERE { <" + iri + "> ?p ?o } ORDER BY ?p LIMIT " + std::to_string(target_.limit));
        if (!rows) {
            record_run_error("sparql: reading the triples of " + iri + ": " + rows.error().display());
            return std::nullopt;
        }
        for (const JsonValue& row : *rows) {
            const std::string* predicate = text_at(row, "/p/value");
            const JsonValue* object = json::member(row, "o");
            const std::string* type = object != nullptr ? text_at(*object, "/type") : nullptr;
            if (predicate == nullptr || type == nullptr) continue;
            std::string property = local_name(*predicate);
            if (*type == "literal" || *type == "typed-literal") {
                if (const std::string* tag = text_at(*object, "/xml:lang"); tag != nullptr && !language_matches(*tag, target_.lang))
                    continue;
                auto at = out.property_values.begin();
                while (at != out.property_values.end() && at->first != property) ++at;
                if (at == out.property_values.end()) at = out.property_values.insert(at, {std::move(property), {}});
                at->second.push_back(term_value(*object));
            } else if (*type == "uri") {
                if (const std::string* target = text_at(*object, "/value"))
                    out.link_targets.emplace_back(std::move(property), *target);
            }
        }
    }
    nodes_[id].triples = out;
    return out;
}

std::optional<Value> SparqlAdapter::property(NodeId id, std::string_view name) const {
    const std::optional<ResourceTriples> found = triples(id);
    if (!found) return std::nullopt;
    for (const auto& [property, values] : found->property_values) {
        if (property != name) continue;
        if (values.size() == 1) return values.front();
        return make_list_value(values);
    }
    return std::nullopt;
}

std::vector<Link> SparqlAdapter::links(NodeId id) const {
    const std::optional<ResourceTriples> found = triples(id);
    if (!found) return {};
    std::vector<Link> out;
    for (const auto& [label, iri] : found->link_targets) out.push_back(Link{label, intern(iri, std::nullopt)});
    return out;
}

std::vector<Link> SparqlAdapter::backlinks(NodeId id) const {
    const SparqlNode& entry = node(id);
    if (entry.kind != SparqlNodeKind::Resource || id == 0 || !is_writable_iri(entry.iri)) return {};
    const std::string iri = entry.iri;
    std::expected<std::vector<JsonValue>, SparqlError> rows =
        select("SELECT ?p ?s WHERE { ?s ?p <" + iri + "> } ORDER BY ?p ?s LIMIT " + std::to_string(target_.limit));
    if (!rows) {
        record_run_error("sparql: reading the triples that point at " + iri + ": " + rows.error().display());
        return {};
    }
    std::vector<Link> out;
    for (const JsonValue& row : *rows) {
        const std::string* predicate = text_at(row, "/p/value");
        const std::string* subject = iri_at(row, "s");
        if (predicate != nullptr && subject != nullptr) out.push_back(Link{local_name(*predicate), intern(*subject, std::nullopt)});
    }
    return out;
}

std::optional<Value> SparqlAdapter::metadata(NodeId id, std::string_view key) const {
    const SparqlNode& entry = node(id);
    if (id == 0 || entry.kind == SparqlNodeKind::Root) return std::nullopt;
    if (key == "iri") return Value::make_text(entry.iri);
    if (entry.kind != SparqlNodeKind::Class) return std::nullopt;
    if (key == "complete") {
        if (!entry.complete) (void)children(id);
        if (!nodes_[id].complete) return std::nullopt;
        return Value::make_bool(*nodes_[id].complete);
    }
    if (key != "n-rows" || !is_writable_iri(entry.iri)) return std::nullopt;
    const std::string iri = entry.iri;
    std::expected<std::vector<JsonValue>, SparqlError> rows =
        select("SELECT (COUNT(?s) AS ?c) WHERE { ?s a <" + iri + "> }");
    if (!rows) {
        record_run_error("sparql: counting the instances of " + iri + ": " + rows.error().display());
        return std::nullopt;
    }
    if (rows->empty()) return std::nullopt;
    const JsonValue* count = json::member(rows->front(), "c");
    if (count == nullptr) return std::nullopt;
    return term_value(*count);
}

std::string SparqlAdapter::locator(NodeId id) const { return node_path(*this, id); }

}  // namespace tolvo::sparql
