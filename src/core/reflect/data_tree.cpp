// The argument tree of a data-aware macro with the dataset hung under its
// root as "data". Query nodes answer as the argument tree does (except that
// they hold no members and resolve nothing); dataset nodes forward to the
// dataset, their ids translated both ways.
#include "core/reflect/tree.h"

namespace tolvo {

DataTolvoTree::DataTolvoTree(TolvoTree tree, std::shared_ptr<const Adapter> data)
    : tree_(std::move(tree)), data_(std::move(data)) {}

NodeId DataTolvoTree::data_node_id(NodeId dataset_node) const {
    const auto [it, fresh] = data_index_.try_emplace(dataset_node, data_ids_.size());
    if (fresh) data_ids_.push_back(dataset_node);
    return kDataBit | it->second;
}

std::optional<NodeId> DataTolvoTree::dataset_node(NodeId node) const {
    if (!is_dataset_id(node)) return std::nullopt;
    const NodeId index = node & ~kDataBit;
    if (index >= data_ids_.size()) return std::nullopt;
    return data_ids_[index];
}

std::vector<NodeId> DataTolvoTree::translated(std::vector<NodeId> ids) const {
    for (NodeId& id : ids) id = data_node_id(id);
    return ids;
}

std::vector<Link> DataTolvoTree::translated(std::vector<Link> links) const {
    for (Link& link : links) link.node = data_node_id(link.node);
    return links;
}

std::vector<NodeId> DataTolvoTree::children(NodeId node) const {
    if (const std::optional<NodeId> inner = dataset_node(node)) return translated(data_->children(*inner));
    if (is_dataset_id(node)) return {};
    std::vector<NodeId> out = tree_.children(node);
    if (node == 0) out.push_back(data_node_id(data_->root()));
    return out;
}

std::optional<std::string> DataTolvoTree::name(NodeId node) const {
    if (const std::optional<NodeId> inner = dataset_node(node)) {
        if (*inner == data_->root()) return "data";
        return data_->name(*inner);
    }
    if (is_dataset_id(node)) return std::nullopt;
    return tree_.name(node);
}

std::optional<NodeId> DataTolvoTree::parent(NodeId node) const {
    if (const std::optional<NodeId> inner = dataset_node(node)) {
        if (*inner == data_->root()) return NodeId{0};
        const std::optional<NodeId> up = data_->parent(*inner);
        if (!up) return std::nullopt;
        return data_node_id(*up);
    }
    if (is_dataset_id(node)) return std::nullopt;
    return tree_.parent(node);
}

std::vector<std::string> DataTolvoTree::traits(NodeId node) const {
    const std::optional<NodeId> inner = dataset_node(node);
    return inner ? data_->traits(*inner) : std::vector<std::string>{};
}

std::optional<Value> DataTolvoTree::property(NodeId node, std::string_view property) const {
    if (const std::optional<NodeId> inner = dataset_node(node)) return data_->property(*inner, property);
    if (is_dataset_id(node)) return std::nullopt;
    return tree_.property(node, property);
}

PropertyList DataTolvoTree::properties(NodeId node) const {
    const std::optional<NodeId> inner = dataset_node(node);
    return inner ? data_->properties(*inner) : PropertyList{};
}

bool DataTolvoTree::walks_for_references() const { return data_->walks_for_references(); }

std::optional<bool> DataTolvoTree::reference_presence(NodeId node, NodeId target) const {
    const std::optional<NodeId> a = dataset_node(node);
    const std::optional<NodeId> b = dataset_node(target);
    if (!a || !b) return std::nullopt;
    return data_->reference_presence(*a, *b);
}

std::vector<std::string> DataTolvoTree::reference_properties(NodeId node, NodeId target) const {
    const std::optional<NodeId> a = dataset_node(node);
    const std::optional<NodeId> b = dataset_node(target);
    if (!a || !b) return {};
    return data_->reference_properties(*a, *b);
}

bool DataTolvoTree::is_plain_property(NodeId node, std::string_view property) const {
    const std::optional<NodeId> inner = dataset_node(node);
    return inner && data_->is_plain_property(*inner, property);
}

std::optional<std::string> DataTolvoTree::reference_label(NodeId node) const {
    const std::optional<NodeId> inner = dataset_node(node);
    return inner ? data_->reference_label(*inner) : std::nullopt;
}

std::vector<std::pair<std::string, NodeId>> DataTolvoTree::root_locators() const {
    std::vector<std::pair<std::string, NodeId>> out = data_->root_locators();
    for (auto& entry : out) entry.second = data_node_id(entry.second);
    return out;
}

std::vector<std::string> DataTolvoTree::member_names(NodeId node) const {
    const std::optional<NodeId> inner = dataset_node(node);
    return inner ? data_->member_names(*inner) : std::vector<std::string>{};
}

bool DataTolvoTree::declares_references() const { return data_->declares_references(); }

std::optional<std::vector<NodeId>> DataTolvoTree::find_by_value(std::string_view scope, std::string_view property,
                                                                const Value& value) const {
    std::optional<std::vector<NodeId>> found = data_->find_by_value(scope, property, value);
    if (!found) return std::nullopt;
    return translated(std::move(*found));
}

std::optional<std::vector<NodeId>> DataTolvoTree::resolve_text(std::string_view scope, std::string_view property,
                                                               std::optional<std::string_view> label,
                                                               NodeId target) const {
    const std::optional<NodeId> inner = dataset_node(target);
    if (!inner) return std::nullopt;
    std::optional<std::vector<NodeId>> found = data_->resolve_text(scope, property, label, *inner);
    if (!found) return std::nullopt;
    return translated(std::move(*found));
}

std::vector<NodeId> DataTolvoTree::non_tree_nodes() const { return translated(data_->non_tree_nodes()); }

NodeId DataTolvoTree::child_host(NodeId node) const {
    const std::optional<NodeId> inner = dataset_node(node);
    return inner ? data_node_id(data_->child_host(*inner)) : node;
}

std::vector<NodeId> DataTolvoTree::children_named(NodeId node, std::string_view wanted) const {
    if (const std::optional<NodeId> inner = dataset_node(node)) return translated(data_->children_named(*inner, wanted));
    std::vector<NodeId> out;
    for (NodeId child : children(node)) {
        const std::optional<std::string> child_name = name(child);
        if (child_name && *child_name == wanted) out.push_back(child);
    }
    return out;
}

bool DataTolvoTree::has_trait(NodeId node, std::string_view trait) const {
    const std::optional<NodeId> inner = dataset_node(node);
    if (!inner) return false;
    for (const std::string& t : data_->traits(*inner))
        if (t == trait) return true;
    return false;
}

std::optional<Value> DataTolvoTree::default_value(NodeId node) const {
    if (const std::optional<NodeId> inner = dataset_node(node)) return data_->default_value(*inner);
    if (is_dataset_id(node)) return std::nullopt;
    return tree_.default_value(node);
}

std::optional<Value> DataTolvoTree::metadata(NodeId node, std::string_view key) const {
    if (const std::optional<NodeId> inner = dataset_node(node)) return data_->metadata(*inner, key);
    if (is_dataset_id(node)) return std::nullopt;
    return tree_.metadata(node, key);
}

std::vector<Link> DataTolvoTree::links(NodeId node) const {
    const std::optional<NodeId> inner = dataset_node(node);
    return inner ? translated(data_->links(*inner)) : std::vector<Link>{};
}

std::vector<Link> DataTolvoTree::backlinks(NodeId node) const {
    const std::optional<NodeId> inner = dataset_node(node);
    return inner ? translated(data_->backlinks(*inner)) : std::vector<Link>{};
}

std::optional<NodeId> DataTolvoTree::resolve(NodeId node, std::string_view property,
                                             std::optional<std::string_view> label) const {
    const std::optional<NodeId> inner = dataset_node(node);
    if (!inner) return std::nullopt;
    const std::optional<NodeId> target = data_->resolve(*inner, property, label);
    if (!target) return std::nullopt;
    return data_node_id(*target);
}

std::optional<Value> DataTolvoTree::link_property(NodeId source, std::string_view label, NodeId target,
                                                  std::string_view property) const {
    const std::optional<NodeId> a = dataset_node(source);
    const std::optional<NodeId> b = dataset_node(target);
    if (!a || !b) return std::nullopt;
    return data_->link_property(*a, label, *b, property);
}

std::uint64_t DataTolvoTree::quantifier_bound() const { return data_->quantifier_bound(); }

bool DataTolvoTree::contains(NodeId node) const {
    if (node == 0) return true;
    return guarded_membership(*this, node);
}

std::optional<UnitReading> DataTolvoTree::parse_unit(std::string_view text) const { return data_->parse_unit(text); }

}  // namespace tolvo
