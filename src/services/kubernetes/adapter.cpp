#include "services/kubernetes/adapter.h"

#include <algorithm>

#include "exec/run/frame.h"
#include "formats/json/reply.h"

namespace tolvo::kubernetes {

namespace {

// One object of one resource: "pods.|default|web-1", "nodes.|-|node-1".
std::string object_key(const ApiResource& resource, const std::optional<std::string>& ns, const std::string& name) {
    return resource.resource + "." + resource.group + "|" + ns.value_or("-") + "|" + name;
}

std::optional<Value> text_value(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return Value::make_text(*text);
}

std::int64_t scalar_count(std::string_view text) {
    return std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

}  // namespace

KubernetesAdapter::KubernetesAdapter(Kubectl kubectl, Discovery discovery)
    : kubectl_(std::move(kubectl)), discovery_(std::move(discovery)) {
    nodes_.push_back(Node{});
}

std::expected<KubernetesAdapter, KubernetesError> KubernetesAdapter::open(std::string_view target) {
    std::string_view rest;
    if (target.starts_with("k8s:")) {
        rest = target.substr(4);
    } else if (target.starts_with("kubernetes:")) {
        rest = target.substr(11);
    } else {
        return std::unexpected(KubernetesError{KubernetesError::Kind::BadTarget, std::string(target)});
    }
    Kubectl kubectl{Kubectl::program_from_environment(),
                    rest.empty() ? std::nullopt : std::optional<std::string>(std::string(rest))};
    std::expected<Discovery, KubernetesError> discovery = discover(kubectl);
    if (!discovery) return std::unexpected(std::move(discovery.error()));
    return KubernetesAdapter(std::move(kubectl), std::move(*discovery));
}

NodeId KubernetesAdapter::push_node(Node node) const {
    nodes_.push_back(std::move(node));
    return nodes_.size() - 1;
}

NodeId KubernetesAdapter::add_object_node(Shared object, std::size_t resource, std::optional<NodeId> parent) const {
    std::string key = object_key(discovery_.resources[resource], object->ns, object->name);
    Node node;
    node.parent = parent;
    node.name = object->name;
    node.kind = Kind::Object;
    node.resource = resource;
    node.object = std::move(object);
    const NodeId id = push_node(std::move(node));
    object_nodes_[std::move(key)] = id;
    return id;
}

const KubernetesObject* KubernetesAdapter::object_at(NodeId node) const {
    if (node >= nodes_.size() || nodes_[node].kind != Kind::Object) return nullptr;
    return nodes_[node].object.get();
}

std::vector<NodeId> KubernetesAdapter::children(NodeId node) const {
    if (node >= nodes_.size()) return {};
    if (nodes_[node].children) return *nodes_[node].children;
    std::vector<NodeId> ids;
    switch (nodes_[node].kind) {
        case Kind::Root:
            for (std::size_t index = 0; index < discovery_.resources.size(); ++index)
                ids.push_back(push_resource_node(node, index, std::nullopt));
            break;
        case Kind::Resource: {
            const std::size_t index = nodes_[node].resource;
            const std::optional<std::string> ns = nodes_[node].ns;
            const std::expected<std::string, std::string> checked = collection_path(discovery_.resources[index], ns);
            if (!checked) {
                record_run_error("kubernetes: listing " + discovery_.resources[index].resource + ": " + checked.error());
                return {};
            }
            const std::string& path = *checked;
            std::expected<json::JsonValue, KubernetesError> document = kubectl_.get_raw(path);
            // A failed listing is not kept as an empty one: the next run asks again.
            if (!document) {
                record_run_error("kubernetes: listing " + path + ": " + document.error().display());
                return {};
            }
            if (json::JsonValue* items = json::member(*document, "items");
                items != nullptr && items->kind == json::JsonValue::Kind::Array)
                for (json::JsonValue& item : items->items)
                    if (std::optional<KubernetesObject> object = read_object(std::move(item), discovery_.resources[index]))
                        ids.push_back(add_object_node(std::make_shared<const KubernetesObject>(std::move(*object)),
                                                      index, node));
            break;
        }
        case Kind::Object:
            ids = object_children(node);
            break;
        case Kind::Field: {
            const FieldValue& value = *nodes_[node].field;
            for (const auto& [name, member] : value.members) ids.push_back(push_field_node(node, name, member));
            for (std::size_t i = 0; i < value.items.size(); ++i)
                ids.push_back(push_field_node(node, std::to_string(i), value.items[i]));
            break;
        }
    }
    nodes_[node].children = ids;
    return ids;
}

// An object's fields, then for a Namespace one resource node per namespaced resource.
std::vector<NodeId> KubernetesAdapter::object_children(NodeId node) const {
    std::vector<NodeId> ids;
    const Shared object = nodes_[node].object;
    for (const auto& [name, field] : object->fields) ids.push_back(push_field_node(node, name, field));
    if (object->kind != "Namespace") return ids;
    for (std::size_t index = 0; index < discovery_.resources.size(); ++index)
        if (discovery_.resources[index].namespaced) ids.push_back(push_resource_node(node, index, object->name));
    return ids;
}

NodeId KubernetesAdapter::push_resource_node(NodeId parent, std::size_t index, const std::optional<std::string>& ns) const {
    Node resource;
    resource.parent = parent;
    resource.name = discovery_.resources[index].key;
    resource.kind = Kind::Resource;
    resource.resource = index;
    resource.ns = ns;
    const NodeId id = push_node(std::move(resource));
    resource_nodes_[{index, ns}] = id;
    return id;
}

// A field belongs to the object of its parent, which keeps it alive.
NodeId KubernetesAdapter::push_field_node(NodeId parent, std::string name, const FieldValue& field) const {
    Node child;
    child.parent = parent;
    child.name = std::move(name);
    child.kind = Kind::Field;
    child.object = nodes_[parent].object;
    child.field = &field;
    return push_node(std::move(child));
}

std::optional<NodeId> KubernetesAdapter::find_object(std::size_t resource, const std::optional<std::string>& ns,
                                                     const std::string& name) const {
    const ApiResource& api = discovery_.resources[resource];
    if (const auto known = object_nodes_.find(object_key(api, ns, name)); known != object_nodes_.end())
        return known->second;
    const std::expected<std::string, std::string> checked = object_path(api, ns, name);
    if (!checked) {
        record_run_error("kubernetes: reading " + checked.error());
        return std::nullopt;
    }
    const std::string& path = *checked;
    std::expected<json::JsonValue, KubernetesError> document = kubectl_.get_raw(path);
    if (!document) {
        record_run_error("kubernetes: reading " + path + ": " + document.error().display());
        return std::nullopt;
    }
    std::optional<KubernetesObject> object = read_object(std::move(*document), api);
    if (!object) return std::nullopt;
    std::optional<NodeId> parent;
    if (const auto at = resource_nodes_.find({resource, ns}); at != resource_nodes_.end()) {
        parent = at->second;
    } else if (const auto all = resource_nodes_.find({resource, std::nullopt}); all != resource_nodes_.end()) {
        parent = all->second;
    }
    return add_object_node(std::make_shared<const KubernetesObject>(std::move(*object)), resource, parent);
}

std::optional<NodeId> KubernetesAdapter::owner_node(const KubernetesObject& object, const OwnerReference& owner) const {
    const auto kind = discovery_.kinds.find(owner.kind);
    if (kind == discovery_.kinds.end()) return std::nullopt;
    const std::optional<std::string> ns = discovery_.resources[kind->second].namespaced ? object.ns : std::nullopt;
    return find_object(kind->second, ns, owner.name);
}

std::optional<NodeId> KubernetesAdapter::node_of(const KubernetesObject& object) const {
    const auto kind = discovery_.kinds.find("Node");
    if (!object.node_name || kind == discovery_.kinds.end()) return std::nullopt;
    return find_object(kind->second, std::nullopt, *object.node_name);
}

std::optional<std::string> KubernetesAdapter::name(NodeId node) const {
    if (node >= nodes_.size()) return std::nullopt;
    return nodes_[node].name;
}

std::optional<NodeId> KubernetesAdapter::parent(NodeId node) const {
    if (node >= nodes_.size()) return std::nullopt;
    return nodes_[node].parent;
}

std::vector<std::string> KubernetesAdapter::traits(NodeId node) const {
    if (node >= nodes_.size()) return {};
    const Node& at = nodes_[node];
    switch (at.kind) {
        case Kind::Root: return {};
        case Kind::Resource: return {"resource"};
        case Kind::Object: return {at.object->kind};
        case Kind::Field:
            if (at.field->kind == FieldValue::Kind::Map) return {"map"};
            if (at.field->kind == FieldValue::Kind::Array) return {"array"};
            switch (at.field->plain.kind()) {
                case ValueKind::Null: return {"null"};
                case ValueKind::Bool: return {"boolean"};
                case ValueKind::Int:
                case ValueKind::Float: return {"number"};
                case ValueKind::Instant: return {"instant"};
                default: return {"string"};
            }
    }
    return {};
}

std::optional<Value> KubernetesAdapter::property(NodeId node, std::string_view name) const {
    const KubernetesObject* object = object_at(node);
    if (object == nullptr) return std::nullopt;
    if (name == "uid") return text_value(object->uid);
    if (name == "name") return Value::make_text(object->name);
    if (name == "kind") return Value::make_text(object->kind);
    if (name == "node") return text_value(object->node_name);
    if (name == "phase") return text_value(object->phase);
    if (name == "namespace") return text_value(object->ns);
    if (name == "owner") {
        if (object->owners.empty()) return std::nullopt;
        return Value::make_text(object->owners.front().kind + "/" + object->owners.front().name);
    }
    if (name == "created") {
        if (!object->created) return std::nullopt;
        return Value::make_instant(*object->created);
    }
    for (const auto& [key, value] : object->labels)
        if (key == name) return Value::make_text(value);
    return std::nullopt;
}

std::optional<Value> KubernetesAdapter::default_value(NodeId node) const {
    if (node >= nodes_.size() || nodes_[node].kind != Kind::Field) return std::nullopt;
    if (nodes_[node].field->kind != FieldValue::Kind::Plain) return std::nullopt;
    return nodes_[node].field->plain;
}

std::optional<Value> KubernetesAdapter::metadata(NodeId node, std::string_view key) const {
    if (node >= nodes_.size()) return std::nullopt;
    if (key == "path") return Value::make_text(locator(node));
    const Node& at = nodes_[node];
    if (key == "n-fields" && at.kind == Kind::Object)
        return Value::make_int(static_cast<std::int64_t>(at.object->fields.size()));
    if (key != "length" || at.kind != Kind::Field) return std::nullopt;
    switch (at.field->kind) {
        case FieldValue::Kind::Map: return Value::make_int(static_cast<std::int64_t>(at.field->members.size()));
        case FieldValue::Kind::Array: return Value::make_int(static_cast<std::int64_t>(at.field->items.size()));
        case FieldValue::Kind::Plain:
            if (at.field->plain.kind() != ValueKind::Text) return std::nullopt;
            return Value::make_int(scalar_count(at.field->plain.as_text()));
    }
    return std::nullopt;
}

std::vector<Link> KubernetesAdapter::links(NodeId node) const {
    std::vector<Link> out;
    const KubernetesObject* found = object_at(node);
    if (found == nullptr) return out;
    // Held: reading an owner grows the node table.
    const Shared object = nodes_[node].object;
    for (const OwnerReference& owner : object->owners)
        if (std::optional<NodeId> target = owner_node(*object, owner)) out.push_back(Link{"owner", *target});
    if (std::optional<NodeId> target = node_of(*object)) out.push_back(Link{"node", *target});
    return out;
}

std::optional<NodeId> KubernetesAdapter::resolve(NodeId node, std::string_view property,
                                                 std::optional<std::string_view> label) const {
    if (object_at(node) == nullptr) return std::nullopt;
    const Shared object = nodes_[node].object;
    if (property == "node") return node_of(*object);
    if (property == "owner") {
        if (object->owners.empty()) return std::nullopt;
        return owner_node(*object, object->owners.front());
    }
    if (property == "namespace") {
        const auto kind = discovery_.kinds.find("Namespace");
        if (!object->ns || kind == discovery_.kinds.end()) return std::nullopt;
        return find_object(kind->second, std::nullopt, *object->ns);
    }
    return std::nullopt;
}

std::string KubernetesAdapter::locator(NodeId node) const {
    std::vector<const std::string*> names;
    for (std::optional<NodeId> at = node; at && *at < nodes_.size(); at = nodes_[*at].parent)
        if (nodes_[*at].name) names.push_back(&*nodes_[*at].name);
    std::string out;
    for (auto name = names.rbegin(); name != names.rend(); ++name) out += "/" + **name;
    return out.empty() ? "/" : out;
}

}  // namespace tolvo::kubernetes
