#include "open/serve/adapter.h"

#include "exec/run/frame.h"
#include "open/serve/channel.h"
#include "open/serve/values.h"

namespace tolvo {

namespace {

ServeRequest request_of(const char* op) {
    ServeRequest request = ServeRequest::object();
    request["op"] = op;
    return request;
}

ServeRequest node_request(const char* op, NodeId node) {
    ServeRequest request = request_of(op);
    request["node"] = node;
    return request;
}

ServeRequest named_request(const char* op, NodeId node, std::string_view name) {
    ServeRequest request = node_request(op, node);
    request["name"] = std::string(name);
    return request;
}

const ServeReply* adapter_member(const ServeReply& reply, const char* name) {
    if (!reply.is_object()) return nullptr;
    const auto at = reply.find(name);
    return at == reply.end() ? nullptr : &*at;
}

std::vector<NodeId> node_list(const ServeReply* nodes) {
    std::vector<NodeId> out;
    if (nodes == nullptr || !nodes->is_array()) return out;
    out.reserve(nodes->size());
    for (const ServeReply& item : *nodes)
        if (std::optional<std::uint64_t> node = reply_node(item)) out.push_back(*node);
    return out;
}

std::vector<Link> link_list(const ServeReply* links) {
    std::vector<Link> out;
    if (links == nullptr || !links->is_array()) return out;
    for (const ServeReply& item : *links) {
        const ServeReply* label = adapter_member(item, "label");
        const ServeReply* node = adapter_member(item, "node");
        if (label == nullptr || !label->is_string() || node == nullptr) continue;
        if (std::optional<std::uint64_t> id = reply_node(*node)) out.push_back(Link{label->get<std::string>(), *id});
    }
    return out;
}

// A "value" adapter_member; null counts as missing.
std::optional<Value> reply_value(const ServeReply* value) {
    if (value == nullptr || value->is_null()) return std::nullopt;
    return decode_served_value(*value);
}

}  // namespace

ServeAdapter::ServeAdapter(std::unique_ptr<ServeChannel> channel) : channel_(std::move(channel)) {}
ServeAdapter::ServeAdapter(ServeAdapter&&) noexcept = default;
ServeAdapter& ServeAdapter::operator=(ServeAdapter&&) noexcept = default;
ServeAdapter::~ServeAdapter() = default;

std::expected<ServeAdapter, ServeError> ServeAdapter::open(std::string_view command, const ServeLimits& limits) {
    std::expected<std::unique_ptr<ServeChannel>, ServeError> channel = ServeChannel::open(command, limits);
    if (!channel) return std::unexpected(std::move(channel.error()));
    return ServeAdapter(std::move(*channel));
}

std::expected<ServeReply, ServeError> ServeAdapter::call(const ServeRequest& request) const {
    std::expected<ServeReply, ServeError> reply = channel_->call(request);
    if (!reply) record_run_error(reply.error().text());
    return reply;
}

namespace {

// The reply adapter_member, or none when the exchange failed (already recorded).
template <class Read>
auto read_member(const ServeAdapter& adapter, const ServeRequest& request, const char* name, Read read) {
    std::expected<ServeReply, ServeError> reply = adapter.call(request);
    return read(reply ? adapter_member(*reply, name) : nullptr);
}

}  // namespace

NodeId ServeAdapter::root() const {
    return read_member(*this, request_of("root"), "node",
                       [](const ServeReply* node) { return node ? reply_node(*node).value_or(0) : 0; });
}

std::vector<NodeId> ServeAdapter::children(NodeId node) const {
    return read_member(*this, node_request("children", node), "nodes", node_list);
}

std::optional<std::string> ServeAdapter::name(NodeId node) const {
    return read_member(*this, node_request("name", node), "name", [](const ServeReply* name) {
        return name && name->is_string() ? std::optional<std::string>(name->get<std::string>()) : std::nullopt;
    });
}

std::optional<NodeId> ServeAdapter::parent(NodeId node) const {
    return read_member(*this, node_request("parent", node), "node", [](const ServeReply* up) {
        return up ? reply_node(*up) : std::nullopt;
    });
}

std::vector<std::string> ServeAdapter::traits(NodeId node) const {
    return read_member(*this, node_request("traits", node), "traits", [](const ServeReply* traits) {
        std::vector<std::string> out;
        if (traits != nullptr && traits->is_array())
            for (const ServeReply& trait : *traits)
                if (trait.is_string()) out.push_back(trait.get<std::string>());
        return out;
    });
}

std::optional<Value> ServeAdapter::property(NodeId node, std::string_view name) const {
    return read_member(*this, named_request("property", node, name), "value", reply_value);
}

PropertyList ServeAdapter::properties(NodeId node) const {
    return read_member(*this, node_request("properties", node), "properties", [](const ServeReply* entries) {
        PropertyList out;
        if (entries == nullptr || !entries->is_array()) return out;
        for (const ServeReply& entry : *entries) {
            const ServeReply* name = adapter_member(entry, "name");
            const ServeReply* value = adapter_member(entry, "value");
            if (name == nullptr || !name->is_string() || value == nullptr) continue;
            out.emplace_back(name->get<std::string>(), decode_served_value(*value));
        }
        return out;
    });
}

bool ServeAdapter::walks_for_references() const {
    return read_member(*this, request_of("walks_for_references"), "value", [](const ServeReply* value) {
        return value != nullptr && value->is_boolean() && value->get<bool>();
    });
}

std::vector<NodeId> ServeAdapter::non_tree_nodes() const {
    return read_member(*this, request_of("non_tree_nodes"), "nodes", node_list);
}

NodeId ServeAdapter::child_host(NodeId node) const {
    return read_member(*this, node_request("child_host", node), "node", [node](const ServeReply* host) {
        return host ? reply_node(*host).value_or(node) : node;
    });
}

std::vector<NodeId> ServeAdapter::children_named(NodeId node, std::string_view name) const {
    return read_member(*this, named_request("children_named", node, name), "nodes", node_list);
}

std::optional<Value> ServeAdapter::default_value(NodeId node) const {
    return read_member(*this, node_request("default_value", node), "value", reply_value);
}

std::optional<Value> ServeAdapter::metadata(NodeId node, std::string_view key) const {
    return read_member(*this, named_request("metadata", node, key), "value", reply_value);
}

std::vector<Link> ServeAdapter::links(NodeId node) const {
    return read_member(*this, node_request("links", node), "links", link_list);
}

std::vector<Link> ServeAdapter::backlinks(NodeId node) const {
    return read_member(*this, node_request("backlinks", node), "links", link_list);
}

std::optional<NodeId> ServeAdapter::resolve(NodeId node, std::string_view property,
                                            std::optional<std::string_view> label) const {
    ServeRequest request = named_request("resolve", node, property);
    if (label) request["hint"] = std::string(*label);
    return read_member(*this, request, "node", [](const ServeReply* target) {
        return target ? reply_node(*target) : std::nullopt;
    });
}

std::optional<Value> ServeAdapter::link_property(NodeId source, std::string_view label, NodeId target,
                                                 std::string_view property) const {
    ServeRequest request = request_of("link_property");
    request["source"] = source;
    request["label"] = std::string(label);
    request["target"] = target;
    request["name"] = std::string(property);
    return read_member(*this, request, "value", reply_value);
}

std::string ServeAdapter::locator(NodeId node) const {
    return read_member(*this, node_request("locator", node), "locator", [](const ServeReply* locator) {
        return locator && locator->is_string() ? locator->get<std::string>() : std::string("/");
    });
}

}  // namespace tolvo
