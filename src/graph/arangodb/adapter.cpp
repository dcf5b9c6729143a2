#include "graph/arangodb/adapter.h"

#include <algorithm>

#include "core/value/text.h"
#include "exec/run/frame.h"
#include "formats/json/reply.h"
#include "graph/cypher/json_values.h"
#include "core/url/url_parts.h"
#include "net/http/agent.h"
#include "net/http/body_text.h"
#include "net/http/paging.h"

namespace tolvo::arangodb {

namespace {

using json::JsonValue;
using AdapterKind = JsonValue::Kind;

constexpr std::string_view kListing = "FOR d IN @@c SORT d._key RETURN d";

const std::string* text_at(const JsonValue& value, std::string_view pointer) {
    const JsonValue* found = json::at_pointer(value, pointer);
    return found != nullptr && found->kind == AdapterKind::String ? &found->text : nullptr;
}

// A system attribute: a name that begins with "_" (the empty name is none).
bool is_system(std::string_view name) { return name.starts_with('_'); }

JsonValue collection_vars(std::string_view name, std::string value) {
    JsonValue object = JsonValue::object();
    object.members.emplace_back(std::string(name), JsonValue::of_text(std::move(value)));
    return object;
}

std::optional<Value> converted(const JsonValue* value) {
    if (value == nullptr || value->kind == AdapterKind::Null) return std::nullopt;
    return cypher::json_result_value(*value);
}

}  // namespace

ArangoAdapter::ArangoAdapter(ArangoTarget target)
    : base_url_(std::move(target.base_url)), authorization_(std::move(target.authorization)) {
    nodes_.emplace_back();
}

std::expected<ArangoAdapter, ArangoError> ArangoAdapter::open(std::string_view text) {
    std::expected<ArangoTarget, ArangoError> target = read_arango_target(text);
    if (!target) return std::unexpected(std::move(target.error()));
    ArangoAdapter adapter(std::move(*target));
    std::expected<JsonValue, ArangoError> listing = adapter.send("GET", "/_api/collection?excludeSystem=true", {});
    if (!listing) return std::unexpected(std::move(listing.error()));
    if (const JsonValue* result = json::member(*listing, "result"); result != nullptr && result->kind == AdapterKind::Array) {
        for (const JsonValue& element : result->items) {
            const JsonValue* type = json::member(element, "type");
            if (type == nullptr || !(type->kind == AdapterKind::Int || type->kind == AdapterKind::UInt)) continue;
            const std::string* name = text_at(element, "/name");
            const std::string named = name != nullptr ? *name : std::string();
            if (type->kind == AdapterKind::UInt && type->uint == 2) adapter.collections_.push_back(named);
            if (type->kind == AdapterKind::UInt && type->uint == 3) adapter.edge_collections_.push_back(named);
        }
    }
    std::sort(adapter.collections_.begin(), adapter.collections_.end());
    std::sort(adapter.edge_collections_.begin(), adapter.edge_collections_.end());
    for (std::size_t i = 0; i < adapter.collections_.size(); ++i) {
        ArangoNode collection;
        collection.parent = 0;
        collection.name = adapter.collections_[i];
        collection.kind = ArangoNodeKind::Collection;
        adapter.push_node(std::move(collection));
    }
    return adapter;
}

std::expected<JsonValue, ArangoError> ArangoAdapter::send(std::string method, std::string path,
                                                          std::string body) const {
    http::HttpRequest request;
    request.method = std::move(method);
    request.url = base_url_ + path;
    if (request.method == "POST") request.headers.emplace_back("Content-Type", "application/json");
    if (authorization_) request.headers.emplace_back("Authorization", *authorization_);
    request.body = std::move(body);
    std::expected<http::HttpResponse, http::HttpFailure> response = http::http_agent().send(request);
    if (!response) {
        http::HttpFailure& failure = response.error();
        // The first request of a cursor quotes the server's own account of a refusal.
        if (failure.kind != http::HttpFailure::Kind::Status || request.method != "POST")
            return std::unexpected(ArangoError::request(std::move(failure.message)));
        std::string message = http::body_text(std::move(failure.body)).value_or(std::string());
        if (std::expected<JsonValue, std::string> reply = json::read_reply(message))
            if (const std::string* error = text_at(*reply, "/errorMessage")) message = *error;
        return std::unexpected(ArangoError::request(std::to_string(failure.status) + ": " + message));
    }
    std::expected<std::string, std::string> text = http::body_text(std::move(response->body));
    if (!text) return std::unexpected(ArangoError::request("Failed to read JSON: " + text.error()));
    // An integer written without fraction is an Int, "-0" as well.
    std::expected<JsonValue, std::string> reply = json::read_reply(*text, json::kReplyNesting, json::NegativeZero::Int);
    if (!reply) return std::unexpected(ArangoError::request("Failed to read JSON: " + reply.error()));
    return std::move(*reply);
}

std::expected<std::vector<JsonValue>, ArangoError> ArangoAdapter::query(std::string_view aql,
                                                                        JsonValue bind_vars) const {
    JsonValue body = JsonValue::object();
    body.members.emplace_back("query", JsonValue::of_text(std::string(aql)));
    body.members.emplace_back("bindVars", std::move(bind_vars));
    body.members.emplace_back("batchSize", JsonValue::of_int(1000));
    std::expected<JsonValue, ArangoError> page = send("POST", "/_api/cursor", json::compact_json(body));
    std::vector<JsonValue> rows;
    http::EmptyPageGuard guard;
    for (;;) {
        if (!page) return std::unexpected(std::move(page.error()));
        std::size_t brought = 0;
        if (JsonValue* result = json::member(*page, "result"); result != nullptr && result->kind == AdapterKind::Array) {
            brought = result->items.size();
            for (JsonValue& row : result->items) rows.push_back(std::move(row));
        }
        const JsonValue* more = json::member(*page, "hasMore");
        if (more == nullptr || more->kind != AdapterKind::Bool || !more->boolean) return rows;
        if (!guard.next(brought > 0)) return std::unexpected(ArangoError::request(http::EmptyPageGuard::message()));
        const std::string* id = text_at(*page, "/id");
        const std::string cursor = id != nullptr ? *id : std::string();
        if (cursor == "." || cursor == "..")
            return std::unexpected(ArangoError::request("the server's cursor id \"" + cursor + "\" names no cursor"));
        std::string path = "/_api/cursor/";
        url::append_percent_encoded(path, cursor, url::EncodeSet::Component);
        page = send("PUT", std::move(path), {});
    }
}

const ArangoNode& ArangoAdapter::node(NodeId id) const { return id < nodes_.size() ? nodes_[id] : nodes_[0]; }

NodeId ArangoAdapter::push_node(ArangoNode entry) const {
    nodes_.push_back(std::move(entry));
    return nodes_.size() - 1;
}

std::optional<NodeId> ArangoAdapter::intern_document(const JsonValue& document) const {
    const std::string* id = text_at(document, "/_id");
    if (id == nullptr) return std::nullopt;
    if (const auto known = id_index_.find(*id); known != id_index_.end()) return known->second;
    const std::string* key = text_at(document, "/_key");
    const std::size_t slash = id->find('/');
    if (key == nullptr || slash == std::string::npos) return std::nullopt;
    ArangoNode entry;
    entry.name = *key;
    entry.kind = ArangoNodeKind::Document;
    entry.id = *id;
    if (const std::string* rev = text_at(document, "/_rev")) entry.rev = *rev;
    entry.collection = id->substr(0, slash);
    const auto at = std::lower_bound(collections_.begin(), collections_.end(), entry.collection);
    if (at != collections_.end() && *at == entry.collection)
        entry.parent = static_cast<NodeId>(at - collections_.begin()) + 1;
    entry.value = document;
    const std::string key_of_index = *id;
    const NodeId made = push_node(std::move(entry));
    id_index_.emplace(key_of_index, made);
    return made;
}

std::vector<NodeId> ArangoAdapter::field_children(NodeId id, bool top_level) const {
    std::vector<NodeId> out;
    const JsonValue& value = node(id).value;
    if (value.kind == AdapterKind::Object) {
        for (const auto& [name, member] : value.members) {
            if (top_level && is_system(name)) continue;
            ArangoNode field;
            field.parent = id;
            field.name = name;
            field.kind = ArangoNodeKind::Field;
            field.value = member;
            out.push_back(push_node(std::move(field)));
        }
    } else if (value.kind == AdapterKind::Array) {
        for (const JsonValue& item : value.items) {
            ArangoNode field;
            field.parent = id;
            field.kind = ArangoNodeKind::Field;
            field.value = item;
            out.push_back(push_node(std::move(field)));
        }
    }
    return out;
}

std::vector<NodeId> ArangoAdapter::children(NodeId id) const {
    if (id == 0) {
        std::vector<NodeId> out;
        for (std::size_t i = 0; i < collections_.size(); ++i) out.push_back(static_cast<NodeId>(i + 1));
        return out;
    }
    if (id >= nodes_.size()) return {};
    if (const std::optional<std::vector<NodeId>>& stored = nodes_[id].children) return *stored;
    std::vector<NodeId> out;
    switch (nodes_[id].kind) {
        case ArangoNodeKind::Root: return {};
        case ArangoNodeKind::Collection: {
            const std::string collection = *nodes_[id].name;
            std::expected<std::vector<JsonValue>, ArangoError> rows = query(kListing, collection_vars("@c", collection));
            if (!rows) {
                // Not kept: the next call asks again rather than answer "no documents".
                record_run_error("arangodb: listing collection " + collection + ": " + rows.error().display());
                return {};
            }
            for (const JsonValue& row : *rows)
                if (const std::optional<NodeId> document = intern_document(row)) out.push_back(*document);
            break;
        }
        case ArangoNodeKind::Document: out = field_children(id, true); break;
        case ArangoNodeKind::Field: out = field_children(id, false); break;
    }
    nodes_[id].children = out;
    return out;
}

std::optional<std::string> ArangoAdapter::name(NodeId id) const { return node(id).name; }

std::optional<NodeId> ArangoAdapter::parent(NodeId id) const { return node(id).parent; }

std::vector<std::string> ArangoAdapter::traits(NodeId id) const {
    const ArangoNode& entry = node(id);
    if (entry.kind == ArangoNodeKind::Collection) return {"collection"};
    if (entry.kind == ArangoNodeKind::Document) return {entry.collection};
    return {};
}

std::optional<Value> ArangoAdapter::property(NodeId id, std::string_view name) const {
    const ArangoNode& entry = node(id);
    if (entry.kind == ArangoNodeKind::Document) {
        if (is_system(name)) return std::nullopt;
        return converted(json::at_pointer(entry.value, "/" + std::string(name)));
    }
    if (entry.kind == ArangoNodeKind::Field && entry.value.kind == AdapterKind::Object)
        return converted(json::member(entry.value, name));
    return std::nullopt;
}

std::optional<std::string> ArangoAdapter::reference_label(NodeId id) const {
    const std::optional<NodeId> up = node(id).parent;
    if (!up) return std::nullopt;
    return node(*up).name;
}

std::optional<Value> ArangoAdapter::default_value(NodeId id) const {
    const ArangoNode& entry = node(id);
    if (entry.kind != ArangoNodeKind::Field || entry.value.kind == AdapterKind::Array || entry.value.kind == AdapterKind::Object)
        return std::nullopt;
    return cypher::json_result_value(entry.value);
}

std::optional<Value> ArangoAdapter::metadata(NodeId id, std::string_view key) const {
    const auto names = [](const std::vector<std::string>& list) {
        ValueList items;
        for (const std::string& name : list) items.push_back(Value::make_text(name));
        return make_list_value(std::move(items));
    };
    const ArangoNode& entry = node(id);
    switch (entry.kind) {
        case ArangoNodeKind::Root:
            if (id != 0) return std::nullopt;
            if (key == "collections") return names(collections_);
            if (key == "edge-collections") return names(edge_collections_);
            return std::nullopt;
        case ArangoNodeKind::Collection: {
            if (key != "n-rows") return std::nullopt;
            std::expected<std::vector<JsonValue>, ArangoError> rows = query("RETURN LENGTH(@@c)", collection_vars("@c", *entry.name));
            if (!rows) {
                record_run_error("arangodb: counting a collection: " + rows.error().display());
                return std::nullopt;
            }
            if (rows->empty()) return std::nullopt;
            return cypher::json_result_value(rows->front());
        }
        case ArangoNodeKind::Document:
            if (key == "id") return Value::make_text(entry.id);
            if (key == "rev") return Value::make_text(entry.rev);
            return std::nullopt;
        case ArangoNodeKind::Field: return std::nullopt;
    }
    return std::nullopt;
}

std::string ArangoAdapter::locator(NodeId id) const { return node_path(*this, id); }

}  // namespace tolvo::arangodb
