#include "stores/firebase/adapter.h"

#include <algorithm>
#include <limits>

#include "core/url/url_parts.h"
#include "core/value/text.h"
#include "exec/run/frame.h"
#include "formats/json/reply.h"
#include "net/http/endpoint.h"
#include "stores/google/rest.h"
#include "stores/google/typed.h"

namespace tolvo::firebase {

namespace {

using json::JsonValue;
using AdapterKind = JsonValue::Kind;

// Numeric keys first in numeric order, then the others by bytes; the sort is
// stable, so "7", "07" and "+7" keep the reply's order.
void sort_keys(std::vector<std::string>& keys) {
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        const std::optional<std::int64_t> x = google::read_integer_text(a);
        const std::optional<std::int64_t> y = google::read_integer_text(b);
        if (x && y) return *x < *y;
        if (x || y) return x.has_value();
        return a < b;
    });
}

Value scalar_value(const JsonValue& value) {
    switch (value.kind) {
        case AdapterKind::Bool: return Value::make_bool(value.boolean);
        case AdapterKind::UInt:
            if (value.uint > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return Value::make_float(static_cast<double>(value.uint));
            return Value::make_int(static_cast<std::int64_t>(value.uint));
        case AdapterKind::Int: return Value::make_int(value.sint);
        case AdapterKind::Float: return Value::make_float(value.number);
        case AdapterKind::String: return Value::make_text(value.text);
        default: return Value::null();
    }
}

std::int64_t scalar_count(std::string_view text) {
    std::int64_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

FirebaseAdapter::FirebaseAdapter(FirebaseTarget target, FirebaseRefs refs)
    : target_(std::move(target)), refs_(std::move(refs)) {
    nodes_.emplace_back();
}

std::expected<FirebaseAdapter, FirebaseError> FirebaseAdapter::open(std::string_view text, FirebaseRefs refs) {
    std::expected<FirebaseTarget, FirebaseError> target = read_firebase_target(text);
    if (!target) return std::unexpected(std::move(target.error()));
    FirebaseAdapter adapter(std::move(*target), std::move(refs));
    if (std::expected<void, std::string> probe = adapter.fetch(0); !probe)
        return std::unexpected(FirebaseError::message("probing the database root: " + probe.error()));
    // A refused root would read as an empty database: wrong or expired
    // credentials must not look like no data.
    if (adapter.nodes_[0].state == FirebaseState::Denied)
        return std::unexpected(
            FirebaseError::message("probing the database root: status code 401 (the database refused access)"));
    return adapter;
}

std::expected<FirebaseAdapter, FirebaseError> FirebaseAdapter::open_without_refs(std::string_view target) {
    return open(target, {});
}

const FirebaseNode& FirebaseAdapter::node_at(NodeId node) const {
    return node < nodes_.size() ? nodes_[node] : nodes_[0];
}

NodeId FirebaseAdapter::child(NodeId parent, std::string_view key) const {
    const FirebaseNode& above = node_at(parent);
    std::string url_path = above.url_path.empty() ? std::string() : above.url_path + "/";
    url::append_percent_encoded(url_path, key, url::EncodeSet::Component);
    if (const auto known = path_index_.find(url_path); known != path_index_.end()) return known->second;
    FirebaseNode node;
    node.parent = parent < nodes_.size() ? parent : 0;
    node.path = above.path.empty() ? std::string(key) : above.path + "/" + std::string(key);
    node.url_path = url_path;
    node.key = std::string(key);
    // No location has such a key, and no request may name one: "." and ".."
    // would move the request's path.
    if (key.empty() || key == "." || key == "..") node.state = FirebaseState::Scalar;
    nodes_.push_back(std::move(node));
    const NodeId id = nodes_.size() - 1;
    path_index_.emplace(std::move(url_path), id);
    return id;
}

std::expected<void, std::string> FirebaseAdapter::fetch(NodeId node) const {
    if (node >= nodes_.size() || nodes_[node].state != FirebaseState::Unfetched) return {};
    // The root of a whole database is "/.json": the host alone would take
    // the suffix into its name.
    const std::string location = node != 0 ? "/" + nodes_[node].url_path : target_.at_host ? "/" : "";
    std::string url = target_.base + location + ".json?shallow=true";
    if (!target_.query.empty()) url += "&" + target_.query;
    google::GoogleRequest request{.method = "GET", .url = url};
    // The query may carry the `auth=` token.
    request.shown_url = http::url_for_message(url);
    std::expected<JsonValue, google::GoogleFailure> reply = google::google_reply(request);
    if (!reply) {
        const long status = reply.error().status;
        if (status == 401) {
            nodes_[node].state = FirebaseState::Denied;
            return {};
        }
        if (status != 0) return std::unexpected("status code " + std::to_string(status));
        return std::unexpected(std::move(reply.error().message));
    }
    if (reply->kind != AdapterKind::Array && reply->kind != AdapterKind::Object) {
        nodes_[node].value = scalar_value(*reply);
        nodes_[node].state = FirebaseState::Scalar;
        return {};
    }
    std::vector<std::string> keys;
    if (reply->kind == AdapterKind::Array) {
        for (std::size_t i = 0; i < reply->items.size(); ++i) keys.push_back(std::to_string(i));
    } else {
        for (const auto& entry : reply->members) keys.push_back(entry.first);
        sort_keys(keys);
    }
    std::vector<NodeId> ids;
    ids.reserve(keys.size());
    for (const std::string& key : keys) ids.push_back(child(node, key));
    nodes_[node].children = std::move(ids);
    nodes_[node].state = FirebaseState::Children;
    return {};
}

bool FirebaseAdapter::ensure_loaded(NodeId node) const {
    const std::expected<void, std::string> done = fetch(node);
    if (!done) record_run_error("firebase: fetching " + locator(node) + ": " + done.error());
    return done.has_value();
}

FirebaseState FirebaseAdapter::loaded_state(NodeId node) const {
    ensure_loaded(node);
    return node_at(node).state;
}

std::optional<Value> FirebaseAdapter::scalar_of(NodeId node) const {
    if (loaded_state(node) != FirebaseState::Scalar || node_at(node).value.is_null()) return std::nullopt;
    return node_at(node).value;
}

std::vector<NodeId> FirebaseAdapter::children(NodeId node) const {
    if (node >= nodes_.size() || loaded_state(node) != FirebaseState::Children) return {};
    return nodes_[node].children;
}

std::optional<std::string> FirebaseAdapter::name(NodeId node) const { return node_at(node).key; }

std::optional<NodeId> FirebaseAdapter::parent(NodeId node) const { return node_at(node).parent; }

std::vector<std::string> FirebaseAdapter::traits(NodeId node) const {
    if (loaded_state(node) != FirebaseState::Scalar) return {"object"};
    const Value& value = node_at(node).value;
    if (value.is_null()) return {"null"};
    if (value.is_bool()) return {"boolean"};
    if (value.is_text()) return {"string"};
    return {"number"};
}

std::optional<Value> FirebaseAdapter::property(NodeId node, std::string_view key) const {
    return scalar_of(child(node, key));
}

std::optional<Value> FirebaseAdapter::default_value(NodeId node) const {
    if (loaded_state(node) != FirebaseState::Scalar) return std::nullopt;
    return node_at(node).value;
}

std::vector<NodeId> FirebaseAdapter::children_named(NodeId node, std::string_view key) const {
    std::vector<NodeId> out;
    if (node >= nodes_.size()) return out;
    const FirebaseState state = loaded_state(node);
    if (state == FirebaseState::Children) {
        for (const NodeId id : nodes_[node].children)
            if (nodes_[id].key == key) out.push_back(id);
        return out;
    }
    if (state != FirebaseState::Denied) return out;
    // A denied listing hides the keys; the child itself may still be readable.
    const NodeId probe = child(node, key);
    const bool absent = loaded_state(probe) == FirebaseState::Scalar && nodes_[probe].value.is_null();
    if (!absent) out.push_back(probe);
    return out;
}

std::optional<Value> FirebaseAdapter::metadata(NodeId node, std::string_view key) const {
    if (key == "path") return Value::make_text(locator(node));
    if (key == "type") return Value::make_text(traits(node).front());
    if (key != "length") return std::nullopt;
    const FirebaseState state = loaded_state(node);
    const FirebaseNode& entry = node_at(node);
    if (state == FirebaseState::Children) return Value::make_int(static_cast<std::int64_t>(entry.children.size()));
    if (state == FirebaseState::Scalar && entry.value.is_text()) return Value::make_int(scalar_count(entry.value.as_text()));
    return std::nullopt;
}

std::optional<NodeId> FirebaseAdapter::target_node(std::string_view container, const Value& value) const {
    const NodeId target = child(child(0, container), value_display(value));
    const bool absent = loaded_state(target) == FirebaseState::Scalar && nodes_[target].value.is_null();
    if (absent) return std::nullopt;
    return target;
}

std::vector<Link> FirebaseAdapter::links(NodeId node) const {
    std::vector<Link> out;
    for (const auto& [field, container] : refs_) {
        if (field.size() >= 2 && field.ends_with("/*")) {
            const std::string list = field.substr(0, field.size() - 2);
            for (const NodeId member : children(child(node, list)))
                if (const std::optional<Value> value = scalar_of(member))
                    if (const std::optional<NodeId> target = target_node(container, *value))
                        out.push_back(Link{list, *target});
            continue;
        }
        if (const std::optional<Value> value = property(node, field))
            if (const std::optional<NodeId> target = target_node(container, *value)) out.push_back(Link{field, *target});
    }
    return out;
}

std::optional<NodeId> FirebaseAdapter::resolve(NodeId node, std::string_view key,
                                               std::optional<std::string_view> label) const {
    std::string container;
    if (label) {
        container = std::string(*label);
    } else {
        const auto found = refs_.find(std::string(key));
        if (found == refs_.end()) return std::nullopt;
        container = found->second;
    }
    const std::optional<Value> value = property(node, key);
    if (!value) return std::nullopt;
    return target_node(container, *value);
}

std::optional<std::string> FirebaseAdapter::reference_label(NodeId node) const {
    const std::optional<NodeId> above = node_at(node).parent;
    if (!above) return std::nullopt;
    return node_at(*above).key;
}

std::string FirebaseAdapter::locator(NodeId node) const { return "/" + node_at(node).path; }

}  // namespace tolvo::firebase
