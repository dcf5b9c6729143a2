// A Kubernetes cluster as a tree, read through `kubectl get --raw`: one node per listable
// resource under the root, listing its objects of every namespace; an object's members as
// fields; a Namespace object also holding one node per namespaced resource, listing that
// namespace's objects. Owner references and a pod's node are links. Lists are read when first
// needed and kept; a failed read is recorded for the run and asked again the next time.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"
#include "services/kubernetes/discovery.h"
#include "services/kubernetes/objects.h"

namespace tolvo::kubernetes {

class KubernetesAdapter final : public Adapter {
public:
    static std::expected<KubernetesAdapter, KubernetesError> open(std::string_view target);

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<Link> links(NodeId node) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;

    // "/" and the names from the top down: /namespaces/default/pods/web-1/spec.
    std::string locator(NodeId node) const;

private:
    using Shared = std::shared_ptr<const KubernetesObject>;
    enum class Kind : std::uint8_t { Root, Resource, Object, Field };
    struct Node {
        std::optional<NodeId> parent;
        std::optional<std::string> name;
        Kind kind = Kind::Root;
        std::size_t resource = 0;       // Resource
        std::optional<std::string> ns;  // Resource: the namespace it lists, none for all
        Shared object;                  // Object, and the object a Field belongs to
        const FieldValue* field = nullptr;
        std::optional<std::vector<NodeId>> children;
    };

    KubernetesAdapter(Kubectl kubectl, Discovery discovery);

    NodeId push_node(Node node) const;
    // A resource node listing that namespace's objects (all namespaces' without one).
    NodeId push_resource_node(NodeId parent, std::size_t index, const std::optional<std::string>& ns) const;
    NodeId push_field_node(NodeId parent, std::string name, const FieldValue& field) const;
    NodeId add_object_node(Shared object, std::size_t resource, std::optional<NodeId> parent) const;
    std::optional<NodeId> find_object(std::size_t resource, const std::optional<std::string>& ns,
                                      const std::string& name) const;
    std::optional<NodeId> owner_node(const KubernetesObject& object, const OwnerReference& owner) const;
    std::optional<NodeId> node_of(const KubernetesObject& object) const;
    std::vector<NodeId> list_resource(NodeId node) const;
    std::vector<NodeId> object_children(NodeId node) const;
    const KubernetesObject* object_at(NodeId node) const;

    Kubectl kubectl_;
    Discovery discovery_;
    mutable std::vector<Node> nodes_;
    mutable std::unordered_map<std::string, NodeId> object_nodes_;
    mutable std::map<std::pair<std::size_t, std::optional<std::string>>, NodeId> resource_nodes_;
};

}  // namespace tolvo::kubernetes
