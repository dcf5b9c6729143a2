#include "stores/cosmos/adapter.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "core/value/text.h"
#include "exec/run/frame.h"
#include "formats/json/reply.h"
#include "net/http/paging.h"
#include "stores/cosmos/calls.h"

namespace tolvo::cosmos {

namespace {

using json::JsonValue;
using AdapterKind = JsonValue::Kind;

// The elements of the array at `items` of every page of the feed, following
// its continuation; with `first_only` the read stops at the first page that
// brings an element.
std::expected<std::vector<JsonValue>, CosmosError> read_feed(const CosmosAdapter& adapter, CosmosCall call,
                                                             std::string_view items, bool first_only) {
    std::vector<JsonValue> out;
    const std::size_t fixed_headers = call.headers.size();
    http::EmptyPageGuard guard;
    for (;;) {
        std::expected<JsonValue, CosmosError> reply = adapter.request(call);
        if (!reply) return std::unexpected(std::move(reply.error()));
        const std::size_t before = out.size();
        if (JsonValue* page = json::at_pointer(*reply, items); page != nullptr && page->kind == AdapterKind::Array)
            for (JsonValue& item : page->items) out.push_back(std::move(item));
        if (first_only && out.size() > before) return out;
        const JsonValue* next = json::member(*reply, "__continuation");
        if (reply->kind != AdapterKind::Object || next == nullptr || next->kind != AdapterKind::String) return out;
        if (!guard.next(out.size() > before))
            return std::unexpected(
                CosmosError::request(call.verb + " " + call.path + ": " + http::EmptyPageGuard::message()));
        call.headers.resize(fixed_headers);
        call.headers.emplace_back("x-ms-continuation", next->text);
    }
}

std::string text_at(const JsonValue& value, std::string_view pointer) {
    const JsonValue* found = json::at_pointer(value, pointer);
    return found != nullptr && found->kind == AdapterKind::String ? found->text : std::string();
}

// Scalars become values; arrays and objects have none (they are children).
std::optional<Value> scalar_value(const JsonValue* value) {
    if (value == nullptr) return std::nullopt;
    switch (value->kind) {
        case AdapterKind::Null: return Value::null();
        case AdapterKind::Bool: return Value::make_bool(value->boolean);
        case AdapterKind::UInt:
            if (value->uint > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return Value::make_float(static_cast<double>(value->uint));
            return Value::make_int(static_cast<std::int64_t>(value->uint));
        case AdapterKind::Int: return Value::make_int(value->sint);
        case AdapterKind::Float: return Value::make_float(value->number);
        case AdapterKind::String: return Value::make_text(value->text);
        case AdapterKind::Array:
        case AdapterKind::Object: return std::nullopt;
    }
    return std::nullopt;
}

bool is_system_name(std::string_view name) { return name.starts_with('_'); }

}  // namespace

CosmosAdapter::CosmosAdapter(CosmosTarget target) : target_(std::move(target)) { nodes_.push_back(CosmosNode{}); }

std::expected<CosmosAdapter, CosmosError> CosmosAdapter::open(std::string_view text) {
    std::expected<CosmosTarget, CosmosError> target = read_cosmos_target(text);
    if (!target) return std::unexpected(std::move(target.error()));
    std::expected<CosmosCall, CosmosError> call = containers_call(target->database);
    if (!call) return std::unexpected(CosmosError{CosmosError::Kind::Target, std::string(text)});
    CosmosAdapter adapter(std::move(*target));
    std::expected<std::vector<JsonValue>, CosmosError> listed =
        read_feed(adapter, std::move(*call), "/DocumentCollections", false);
    if (!listed) return std::unexpected(std::move(listed.error()));
    std::vector<std::string> ids;
    for (const JsonValue& entry : *listed)
        if (const JsonValue* id = json::member(entry, "id"); id != nullptr && id->kind == AdapterKind::String)
            ids.push_back(id->text);
    std::stable_sort(ids.begin(), ids.end());
    std::vector<NodeId> containers;
    containers.reserve(ids.size());
    for (std::string& id : ids) {
        CosmosNode container;
        container.parent = 0;
        container.name = id;
        container.kind = CosmosNodeKind::Container;
        container.container = std::move(id);
        containers.push_back(adapter.push_node(std::move(container)));
    }
    adapter.nodes_[0].children = std::move(containers);
    return adapter;
}

std::expected<JsonValue, CosmosError> CosmosAdapter::request(const CosmosCall& call) const {
    return send_cosmos(target_, call);
}

NodeId CosmosAdapter::push_node(CosmosNode node) const {
    nodes_.push_back(std::move(node));
    return nodes_.size() - 1;
}

// An id this adapter never issued reads as the root.
const CosmosNode& CosmosAdapter::node_at(NodeId node) const { return node < nodes_.size() ? nodes_[node] : nodes_[0]; }

NodeId CosmosAdapter::intern_document(NodeId container, JsonValue body) const {
    // The resource id names one document of the container, whatever its partition.
    const JsonValue* rid = json::member(body, "_rid");
    std::string key;
    if (rid != nullptr && rid->kind == AdapterKind::String) {
        key = std::to_string(container) + ":" + rid->text;
        if (const auto found = documents_.find(key); found != documents_.end()) return found->second;
    }
    CosmosNode node;
    node.parent = container;
    node.name = text_at(body, "/id");
    node.kind = CosmosNodeKind::Document;
    node.container = node_at(container).container;
    node.value = std::move(body);
    const NodeId id = push_node(std::move(node));
    if (!key.empty()) documents_.emplace(std::move(key), id);
    return id;
}

std::optional<std::vector<NodeId>> CosmosAdapter::list_documents(NodeId container) const {
    const std::string id = node_at(container).container;
    const auto fail = [&](const CosmosError& error) -> std::optional<std::vector<NodeId>> {
        record_run_error("cosmos: listing container " + id + ": " + error.display());
        return std::nullopt;
    };
    std::expected<CosmosCall, CosmosError> call = documents_call(target_.database, id);
    if (!call) return fail(call.error());
    std::expected<std::vector<JsonValue>, CosmosError> documents = read_feed(*this, std::move(*call), "/Documents", false);
    if (!documents) return fail(documents.error());
    std::vector<std::string> names;
    names.reserve(documents->size());
    for (const JsonValue& document : *documents) names.push_back(text_at(document, "/id"));
    std::vector<std::size_t> order(documents->size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    std::vector<NodeId> ids;
    ids.reserve(order.size());
    for (const std::size_t i : order) ids.push_back(intern_document(container, std::move((*documents)[i])));
    return ids;
}

std::vector<NodeId> CosmosAdapter::field_children(NodeId node) const {
    // Copied out first: appending may move the table.
    const CosmosNode& source = node_at(node);
    const bool document = source.kind == CosmosNodeKind::Document;
    const JsonValue value = source.value;
    std::vector<NodeId> ids;
    if (value.kind == AdapterKind::Object) {
        for (const auto& [name, member] : value.members) {
            if (document && is_system_name(name)) continue;
            CosmosNode child;
            child.parent = node;
            child.name = name;
            child.kind = CosmosNodeKind::Field;
            child.value = member;
            ids.push_back(push_node(std::move(child)));
        }
    } else if (value.kind == AdapterKind::Array) {
        for (const JsonValue& element : value.items) {
            CosmosNode child;
            child.parent = node;
            child.kind = CosmosNodeKind::Field;
            child.value = element;
            ids.push_back(push_node(std::move(child)));
        }
    }
    return ids;
}

std::vector<NodeId> CosmosAdapter::children(NodeId node) const {
    if (node >= nodes_.size()) return {};
    if (const std::optional<std::vector<NodeId>>& cached = nodes_[node].children) return *cached;
    std::vector<NodeId> ids;
    switch (nodes_[node].kind) {
        case CosmosNodeKind::Root: return {};
        case CosmosNodeKind::Container: {
            std::optional<std::vector<NodeId>> listed = list_documents(node);
            // A failed listing keeps nothing, so that the next access lists again.
            if (!listed) return {};
            ids = std::move(*listed);
            break;
        }
        case CosmosNodeKind::Document:
        case CosmosNodeKind::Field: ids = field_children(node); break;
    }
    nodes_[node].children = ids;
    return ids;
}

std::optional<std::string> CosmosAdapter::name(NodeId node) const { return node_at(node).name; }

std::optional<NodeId> CosmosAdapter::parent(NodeId node) const { return node_at(node).parent; }

std::vector<std::string> CosmosAdapter::traits(NodeId node) const {
    switch (node_at(node).kind) {
        case CosmosNodeKind::Container: return {"container"};
        case CosmosNodeKind::Document: return {"document"};
        default: return {};
    }
}

std::optional<Value> CosmosAdapter::property(NodeId node, std::string_view name) const {
    const CosmosNode& entry = node_at(node);
    if (entry.kind == CosmosNodeKind::Document && is_system_name(name)) return std::nullopt;
    if (entry.kind != CosmosNodeKind::Document && entry.kind != CosmosNodeKind::Field) return std::nullopt;
    return scalar_value(json::at_pointer(entry.value, "/" + std::string(name)));
}

std::optional<std::string> CosmosAdapter::reference_label(NodeId node) const {
    const std::optional<NodeId> up = node_at(node).parent;
    if (!up) return std::nullopt;
    return node_at(*up).name;
}

std::optional<Value> CosmosAdapter::default_value(NodeId node) const {
    const CosmosNode& entry = node_at(node);
    if (entry.kind != CosmosNodeKind::Field) return std::nullopt;
    return scalar_value(&entry.value);
}

std::optional<Value> CosmosAdapter::metadata(NodeId node, std::string_view key) const {
    const CosmosNode& entry = node_at(node);
    if (entry.kind != CosmosNodeKind::Document) return std::nullopt;
    if (key == "ts") return scalar_value(json::member(entry.value, "_ts"));
    if (key == "rid") return scalar_value(json::member(entry.value, "_rid"));
    if (key == "etag") return scalar_value(json::member(entry.value, "_etag"));
    return std::nullopt;
}

std::optional<NodeId> CosmosAdapter::resolve(NodeId node, std::string_view property_name,
                                             std::optional<std::string_view> label) const {
    const std::optional<Value> value = property(node, property_name);
    if (!value) return std::nullopt;
    const std::string wanted = value_display(*value);
    std::vector<std::string> candidates;
    if (label) {
        candidates.emplace_back(*label);
    } else {
        std::string_view stem = property_name;
        if (stem.size() >= 3 && stem.ends_with("_id")) stem.remove_suffix(3);
        candidates.push_back(std::string(stem) + "s");
        candidates.emplace_back(stem);
    }
    const std::vector<NodeId> containers = *nodes_[0].children;
    for (const std::string& candidate : candidates) {
        const auto known = std::find_if(containers.begin(), containers.end(),
                                        [&](NodeId container) { return nodes_[container].container == candidate; });
        if (known == containers.end()) continue;
        std::expected<CosmosCall, CosmosError> call = id_query_call(target_.database, candidate, wanted);
        std::expected<std::vector<JsonValue>, CosmosError> found =
            call ? read_feed(*this, std::move(*call), "/Documents", true)
                 : std::expected<std::vector<JsonValue>, CosmosError>(std::unexpected(call.error()));
        if (!found) {
            record_run_error("cosmos: resolving " + wanted + " in container " + candidate + ": " +
                             found.error().display());
            continue;
        }
        if (found->empty()) continue;
        return intern_document(*known, std::move(found->front()));
    }
    return std::nullopt;
}

std::string CosmosAdapter::locator(NodeId node) const {
    std::vector<const std::string*> names;
    std::optional<NodeId> at = node;
    // Parents always come before their children, so the walk ends at the root.
    while (at && *at < nodes_.size()) {
        if (const std::optional<std::string>& name = nodes_[*at].name) names.push_back(&*name);
        at = *at == 0 ? std::nullopt : nodes_[*at].parent;
    }
    std::string out;
    for (auto it = names.rbegin(); it != names.rend(); ++it) out += "/" + **it;
    return out.empty() ? "/" : out;
}

}  // namespace tolvo::cosmos
