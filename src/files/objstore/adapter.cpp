#include "files/objstore/adapter.h"

#include "core/encoding/decoders.h"
#include "exec/run/frame.h"
#include "files/objstore/listing.h"
#include "net/http/agent.h"

namespace tolvo::objstore {

std::string name_of_key(std::string_view key) {
    const std::size_t slash = key.rfind('/');
    return std::string(slash == std::string_view::npos ? key : key.substr(slash + 1));
}

ObjstoreAdapter::ObjstoreAdapter(Bucket bucket, std::string prefix)
    : bucket_(std::move(bucket)), prefix_(std::move(prefix)) {
    ObjectNode root;
    root.key = prefix_;
    nodes_.push_back(std::move(root));
}

std::expected<ObjstoreAdapter, ObjstoreError> ObjstoreAdapter::open(std::string_view target) {
    std::expected<ObjstoreTarget, ObjstoreError> parsed = parse_objstore_target(target);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    std::expected<Backend, ObjstoreError> backend = backend_for(*parsed);
    if (!backend) return std::unexpected(std::move(backend.error()));
    ObjstoreAdapter adapter(Bucket{std::move(parsed->bucket), std::move(*backend)}, std::move(parsed->prefix));
    std::expected<BucketListing, std::string> probe = list_prefix(adapter.bucket_, adapter.prefix_);
    if (!probe) return std::unexpected(ObjstoreError::message("probing the bucket: " + probe.error()));
    return adapter;
}

NodeId ObjstoreAdapter::root() const { return 0; }

std::vector<NodeId> ObjstoreAdapter::children(NodeId node) const {
    if (node >= nodes_.size()) return {};
    if (nodes_[node].children) return *nodes_[node].children;
    if (nodes_[node].is_object) return {};
    // Copied out: the table grows below, which moves its records.
    const std::string key = nodes_[node].key;
    std::expected<BucketListing, std::string> listing = list_prefix(bucket_, key);
    if (!listing) {
        record_run_error("objstore: listing " + key + ": " + listing.error());
        return {};
    }
    std::vector<NodeId> ids;
    ids.reserve(listing->prefixes.size() + listing->objects.size());
    for (std::string& prefix : listing->prefixes) {
        ObjectNode record;
        record.parent = node;
        record.name = name_of_key(prefix);
        record.key = std::move(prefix);
        ids.push_back(nodes_.size());
        nodes_.push_back(std::move(record));
    }
    for (ListedObject& object : listing->objects) {
        ObjectNode record;
        record.parent = node;
        record.size = object.size;
        record.name = name_of_key(object.key);
        record.key = std::move(object.key);
        record.updated = std::move(object.updated);
        record.is_object = true;
        ids.push_back(nodes_.size());
        nodes_.push_back(std::move(record));
    }
    nodes_[node].children = ids;
    return ids;
}

std::optional<std::string> ObjstoreAdapter::name(NodeId node) const {
    if (node >= nodes_.size()) return std::nullopt;
    return nodes_[node].name;
}

std::optional<NodeId> ObjstoreAdapter::parent(NodeId node) const {
    if (node >= nodes_.size()) return std::nullopt;
    return nodes_[node].parent;
}

std::vector<std::string> ObjstoreAdapter::traits(NodeId node) const {
    if (node >= nodes_.size() || !nodes_[node].parent) return {};
    return {nodes_[node].is_object ? "object" : "prefix"};
}

bool ObjstoreAdapter::walks_for_references() const { return false; }
bool ObjstoreAdapter::declares_references() const { return false; }

std::optional<Value> ObjstoreAdapter::default_value(NodeId node) const {
    if (node >= nodes_.size() || !nodes_[node].is_object) return std::nullopt;
    switch (nodes_[node].content_state) {
        case ObjectNode::Content::Text: return Value::make_text(nodes_[node].content);
        case ObjectNode::Content::NotText: return std::nullopt;
        case ObjectNode::Content::Unread: break;
    }
    const std::string key = nodes_[node].key;
    std::expected<std::string, std::string> body =
        signed_get(bucket_, object_url(bucket_, key), http::kResponseBodyLimit);
    if (!body) {
        record_run_error("objstore: reading " + key + ": " + body.error());
        return std::nullopt;
    }
    // An image or an archive has no text value; that is no failure of the
    // run, and the object is not fetched again.
    if (encoding_detail::valid_utf8_prefix(*body) != body->size()) {
        nodes_[node].content_state = ObjectNode::Content::NotText;
        return std::nullopt;
    }
    nodes_[node].content_state = ObjectNode::Content::Text;
    nodes_[node].content = std::move(*body);
    return Value::make_text(nodes_[node].content);
}

std::optional<Value> ObjstoreAdapter::metadata(NodeId node, std::string_view key) const {
    if (node >= nodes_.size()) return std::nullopt;
    const ObjectNode& record = nodes_[node];
    if (key == "key") return Value::make_text(record.key);
    if (key == "size" && record.size) return bytes_quantity(*record.size);
    if (key == "updated" && record.updated) return Value::make_text(*record.updated);
    return std::nullopt;
}

std::string ObjstoreAdapter::locator(NodeId node) const {
    if (node >= nodes_.size()) return "/";
    std::string_view key = nodes_[node].key;
    if (key.starts_with(prefix_)) key.remove_prefix(prefix_.size());
    while (key.starts_with('/')) key.remove_prefix(1);
    return "/" + std::string(key);
}

}  // namespace tolvo::objstore
