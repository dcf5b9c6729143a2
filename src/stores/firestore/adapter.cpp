#include "stores/firestore/adapter.h"

#include "core/url/url_parts.h"
#include "core/adapter/parent_locator.h"
#include "exec/run/frame.h"
#include "formats/json/reply.h"
#include "net/gcp/access_token.h"
#include "net/http/paging.h"
#include "stores/google/rest.h"

namespace tolvo::firestore {

namespace {

using json::JsonValue;
using AdapterKind = JsonValue::Kind;

constexpr std::string_view kDotSegment = "the path holds a \".\" or \"..\" segment";

const JsonValue* text_member(const JsonValue& value, std::string_view name) {
    const JsonValue* found = json::member(value, name);
    return found != nullptr && found->kind == AdapterKind::String ? found : nullptr;
}

std::string query_encoded(std::string_view text) {
    std::string out;
    url::append_percent_encoded(out, text, url::EncodeSet::Component);
    return out;
}

// The document id: the text after the path's last "/".
std::string last_segment(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string document_path(const std::string& name) {
    const std::size_t at = name.find("/documents/");
    return at == std::string::npos ? std::string() : name.substr(at + 11);
}

}  // namespace

FirestoreAdapter::FirestoreAdapter(FirestoreTarget target, std::string base, std::string token)
    : target_(std::move(target)), base_(std::move(base)), token_(std::move(token)) {
    nodes_.push_back(FirestoreNode{});
}

std::expected<FirestoreAdapter, FirestoreError> FirestoreAdapter::open(std::string_view text) {
    std::expected<FirestoreTarget, FirestoreError> target = read_firestore_target(text);
    if (!target) return std::unexpected(std::move(target.error()));
    std::expected<std::string, std::string> service =
        google::service_base("FIRESTORE_EMULATOR_HOST", "https://firestore.googleapis.com");
    if (!service) return std::unexpected(FirestoreError::message(std::move(service.error())));
    std::expected<std::string, std::string> token = gcp::gcp_access_token(target->account);
    if (!token) return std::unexpected(FirestoreError::message(std::move(token.error())));
    // The names were checked at reading, so both encode.
    const std::string base = *service + "/v1/projects/" + *google::encoded_path(target->project) + "/databases/" +
                             *google::encoded_path(target->database) + "/documents";
    FirestoreAdapter adapter(std::move(*target), base, std::move(*token));
    std::expected<std::vector<std::string>, FirestoreError> probe = adapter.list_collection_ids("");
    if (!probe) return std::unexpected(std::move(probe.error()));
    return adapter;
}

std::expected<JsonValue, std::string> FirestoreAdapter::request(std::string_view method, const std::string& url,
                                                                const JsonValue* body) const {
    return google::google_request({.method = method,
                                   .url = url,
                                   .token = token_,
                                   .routing = google::routing_params(target_.project, target_.database),
                                   .body = body});
}

std::optional<std::string> FirestoreAdapter::documents_url(const std::string& path) const {
    std::optional<std::string> encoded = google::encoded_path(path);
    if (!encoded) return std::nullopt;
    return path.empty() ? base_ : base_ + "/" + *encoded;
}

std::expected<std::vector<std::string>, FirestoreError> FirestoreAdapter::list_collection_ids(
    const std::string& parent) const {
    const std::optional<std::string> url = documents_url(parent);
    if (!url) return std::unexpected(FirestoreError::message(std::string(kDotSegment)));
    std::vector<std::string> ids;
    JsonValue body = JsonValue::object();
    http::EmptyPageGuard guard;
    for (;;) {
        std::expected<JsonValue, std::string> reply = request("POST", *url + ":listCollectionIds", &body);
        if (!reply) return std::unexpected(FirestoreError::message(std::move(reply.error())));
        const std::size_t before = ids.size();
        if (const JsonValue* found = json::member(*reply, "collectionIds"); found != nullptr && found->kind == AdapterKind::Array)
            for (const JsonValue& id : found->items)
                if (id.kind == AdapterKind::String) ids.push_back(id.text);
        const JsonValue* next = text_member(*reply, "nextPageToken");
        if (next == nullptr || next->text.empty()) return ids;
        if (!guard.next(ids.size() > before)) return std::unexpected(FirestoreError::message(http::EmptyPageGuard::message()));
        body = JsonValue::object();
        body.members.emplace_back("pageToken", *next);
    }
}

NodeId FirestoreAdapter::add_node(FirestoreNode node) const {
    nodes_.push_back(std::move(node));
    return nodes_.size() - 1;
}

// An id this adapter never issued reads as the root.
const FirestoreNode& FirestoreAdapter::node_at(NodeId node) const {
    return node < nodes_.size() ? nodes_[node] : nodes_[0];
}

NodeId FirestoreAdapter::intern_document(const std::string& path, std::optional<NodeId> parent,
                                         FirestoreFields fields) const {
    documents_[path] = std::move(fields);
    if (const auto known = document_index_.find(path); known != document_index_.end()) {
        if (!nodes_[known->second].parent) nodes_[known->second].parent = parent;
        return known->second;
    }
    FirestoreNode node;
    node.parent = parent;
    node.name = last_segment(path);
    node.kind = FirestoreNodeKind::Document;
    node.path = path;
    const NodeId id = add_node(std::move(node));
    document_index_.emplace(path, id);
    return id;
}

std::vector<NodeId> FirestoreAdapter::collection_nodes(NodeId parent, const std::string& prefix,
                                                       const std::vector<std::string>& ids) const {
    std::vector<NodeId> out;
    out.reserve(ids.size());
    for (const std::string& id : ids) {
        FirestoreNode node;
        node.parent = parent;
        node.name = id;
        node.kind = FirestoreNodeKind::Collection;
        node.path = prefix.empty() ? id : prefix + "/" + id;
        out.push_back(add_node(std::move(node)));
    }
    return out;
}

std::optional<std::vector<NodeId>> FirestoreAdapter::list_documents(NodeId collection) const {
    const std::string path = nodes_[collection].path;
    const auto fail = [&](std::string_view how, const std::string& message) -> std::optional<std::vector<NodeId>> {
        record_run_error("firestore: listing " + path + std::string(how) + FirestoreError::message(message).display());
        return std::nullopt;
    };
    const std::optional<std::string> url = documents_url(path);
    if (!url) return fail(": ", std::string(kDotSegment));
    // Every page is read before any node is made, so a failed listing leaves nothing behind.
    std::vector<JsonValue> documents;
    std::optional<std::string> page_token;
    http::EmptyPageGuard guard;
    for (;;) {
        std::string page_url = *url + "?pageSize=300";
        if (page_token) page_url += "&pageToken=" + query_encoded(*page_token);
        std::expected<JsonValue, std::string> reply = request("GET", page_url, nullptr);
        if (!reply) return fail(page_token ? " truncated mid-pagination: " : ": ", reply.error());
        const std::size_t before = documents.size();
        if (JsonValue* page = json::member(*reply, "documents"); page != nullptr && page->kind == AdapterKind::Array)
            for (JsonValue& document : page->items) documents.push_back(std::move(document));
        const JsonValue* next = text_member(*reply, "nextPageToken");
        if (next == nullptr) break;
        if (!guard.next(documents.size() > before)) return fail(": ", http::EmptyPageGuard::message());
        page_token = next->text;
    }
    std::vector<NodeId> ids;
    ids.reserve(documents.size());
    for (const JsonValue& document : documents) {
        const JsonValue* name = text_member(document, "name");
        if (name == nullptr) continue;
        const JsonValue* fields = json::member(document, "fields");
        ids.push_back(intern_document(document_path(name->text), collection,
                                      fields != nullptr ? decode_firestore_fields(*fields) : FirestoreFields()));
    }
    return ids;
}

std::optional<std::vector<NodeId>> FirestoreAdapter::document_children(NodeId document) const {
    if (!nodes_[document].field_nodes) {
        const auto found = documents_.find(nodes_[document].path);
        const FirestoreFields fields = found != documents_.end() ? found->second : FirestoreFields();
        std::vector<NodeId> made;
        made.reserve(fields.size());
        for (const FirestoreField& field : fields) {
            FirestoreNode node;
            node.parent = document;
            node.name = field.name;
            node.kind = FirestoreNodeKind::Field;
            node.value = field.value;
            made.push_back(add_node(std::move(node)));
        }
        nodes_[document].field_nodes = std::move(made);
    }
    const std::string path = nodes_[document].path;
    std::expected<std::vector<std::string>, FirestoreError> ids = list_collection_ids(path);
    if (!ids) {
        record_run_error("firestore: listing the collections under " + path + ": " + ids.error().display());
        return std::nullopt;
    }
    std::vector<NodeId> out = *nodes_[document].field_nodes;
    for (const NodeId id : collection_nodes(document, path, *ids)) out.push_back(id);
    return out;
}

std::vector<NodeId> FirestoreAdapter::field_children(NodeId field) const {
    const FirestoreValue value = nodes_[field].value;
    std::vector<std::pair<std::string, FirestoreValue>> entries;
    if (const FirestoreFields* map = value.map())
        for (const FirestoreField& entry : *map) entries.emplace_back(entry.name, entry.value);
    if (const FirestoreList* array = value.array())
        for (std::size_t i = 0; i < array->size(); ++i) entries.emplace_back(std::to_string(i), (*array)[i]);
    std::vector<NodeId> out;
    out.reserve(entries.size());
    for (auto& [name, entry] : entries) {
        FirestoreNode node;
        node.parent = field;
        node.name = std::move(name);
        node.kind = FirestoreNodeKind::Field;
        node.value = std::move(entry);
        out.push_back(add_node(std::move(node)));
    }
    return out;
}

std::vector<NodeId> FirestoreAdapter::children(NodeId node) const {
    if (node >= nodes_.size()) return {};
    if (const std::optional<std::vector<NodeId>>& cached = nodes_[node].children) return *cached;
    std::vector<NodeId> ids;
    switch (nodes_[node].kind) {
        case FirestoreNodeKind::Root: {
            std::expected<std::vector<std::string>, FirestoreError> names = list_collection_ids("");
            if (!names) {
                record_run_error("firestore: listing collections: " + names.error().display());
                return {};
            }
            ids = collection_nodes(0, "", *names);
            break;
        }
        case FirestoreNodeKind::Collection: {
            std::optional<std::vector<NodeId>> listed = list_documents(node);
            if (!listed) return {};
            ids = std::move(*listed);
            break;
        }
        case FirestoreNodeKind::Document: {
            std::optional<std::vector<NodeId>> listed = document_children(node);
            // The fields stand while the subcollections are asked for again.
            if (!listed) return *nodes_[node].field_nodes;
            ids = std::move(*listed);
            break;
        }
        case FirestoreNodeKind::Field: ids = field_children(node); break;
    }
    nodes_[node].children = ids;
    return ids;
}

std::optional<NodeId> FirestoreAdapter::document_node(const FirestoreReference& reference) const {
    // A reference into another project or database is not followed: the
    // token was given for this one.
    if (reference.name.find("/documents/") != std::string::npos) {
        const std::string own = "projects/" + target_.project + "/databases/" + target_.database + "/documents/";
        if (!reference.name.starts_with(own)) return std::nullopt;
    }
    const std::string& path = reference.path;
    if (const auto known = document_index_.find(path); known != document_index_.end()) return known->second;
    const auto fail = [&](const std::string& message) -> std::optional<NodeId> {
        record_run_error("firestore: reading document " + path + ": " + FirestoreError::message(message).display());
        return std::nullopt;
    };
    const std::optional<std::string> url = documents_url(path);
    if (!url || path.empty()) return fail(std::string(kDotSegment));
    std::expected<JsonValue, std::string> reply = request("GET", *url, nullptr);
    if (!reply) return fail(reply.error());
    if (json::member(*reply, "name") == nullptr) return std::nullopt;
    const JsonValue* fields = json::member(*reply, "fields");
    return intern_document(path, std::nullopt, fields != nullptr ? decode_firestore_fields(*fields) : FirestoreFields());
}

const FirestoreFields* FirestoreAdapter::fields_of(NodeId node) const {
    const FirestoreNode& entry = node_at(node);
    if (entry.kind != FirestoreNodeKind::Document) return nullptr;
    const auto found = documents_.find(entry.path);
    return found != documents_.end() ? &found->second : nullptr;
}

std::optional<std::string> FirestoreAdapter::name(NodeId node) const { return node_at(node).name; }

std::optional<NodeId> FirestoreAdapter::parent(NodeId node) const { return node_at(node).parent; }

std::vector<std::string> FirestoreAdapter::traits(NodeId node) const {
    const FirestoreNode& entry = node_at(node);
    switch (entry.kind) {
        case FirestoreNodeKind::Root: return {};
        case FirestoreNodeKind::Collection: return {"collection"};
        case FirestoreNodeKind::Document: return {"document"};
        case FirestoreNodeKind::Field: return {std::string(firestore_kind_word(entry.value))};
    }
    return {};
}

std::optional<Value> FirestoreAdapter::property(NodeId node, std::string_view name) const {
    const FirestoreFields* fields = fields_of(node);
    if (fields == nullptr) return std::nullopt;
    for (const FirestoreField& field : *fields) {
        if (field.name != name) continue;
        if (field.value.map() != nullptr || field.value.array() != nullptr) return std::nullopt;
        std::optional<Value> value = firestore_scalar(field.value);
        if (value && value->is_null()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<Value> FirestoreAdapter::default_value(NodeId node) const {
    const FirestoreNode& entry = node_at(node);
    if (entry.kind != FirestoreNodeKind::Field) return std::nullopt;
    return firestore_scalar(entry.value);
}

std::optional<Value> FirestoreAdapter::metadata(NodeId node, std::string_view key) const {
    if (key == "path") return Value::make_text(locator(node));
    if (key != "n-fields") return std::nullopt;
    const FirestoreFields* fields = fields_of(node);
    if (fields == nullptr) return std::nullopt;
    return Value::make_int(static_cast<std::int64_t>(fields->size()));
}

std::vector<Link> FirestoreAdapter::links(NodeId node) const {
    const FirestoreFields* fields = fields_of(node);
    if (fields == nullptr) return {};
    // Copied: resolving may read documents and grow the map.
    const FirestoreFields own = *fields;
    std::vector<Link> out;
    for (const FirestoreField& field : own)
        if (const FirestoreReference* reference = field.value.reference())
            if (const std::optional<NodeId> target = document_node(*reference)) out.push_back(Link{field.name, *target});
    return out;
}

std::optional<NodeId> FirestoreAdapter::resolve(NodeId node, std::string_view property_name,
                                                std::optional<std::string_view>) const {
    const FirestoreFields* fields = fields_of(node);
    if (fields == nullptr) return std::nullopt;
    for (const FirestoreField& field : *fields) {
        if (field.name != property_name) continue;
        const FirestoreReference* reference = field.value.reference();
        if (reference == nullptr) return std::nullopt;
        const FirestoreReference own = *reference;
        return document_node(own);
    }
    return std::nullopt;
}

std::string FirestoreAdapter::locator(NodeId node) const { return parent_chain_locator(*this, node); }

}  // namespace tolvo::firestore
