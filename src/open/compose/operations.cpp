// The contract's operations over host and grafts: a grafted id goes to its
// document with the inner id and the answer's ids re-encoded; a host id goes
// to the host, and the operations that meet at a leaf consult the document
// the leaf holds.
#include "open/compose/routing.h"

namespace tolvo {

NodeId ComposeAdapter::root() const { return host_->root(); }

std::vector<NodeId> ComposeAdapter::children(NodeId node) const {
    const Routed routed = route(*this, node);
    if (routed) return encoded(routed.graft, routed.doc().children(routed.inner));
    std::vector<NodeId> own = host_->children(node);
    if (!own.empty()) return own;
    const std::optional<std::uint32_t> held = graft_of(node);
    if (!held) return {};
    const GraftedDocument& document = graft(*held);
    return encoded(*held, document.document->children(document.root));
}

std::optional<std::string> ComposeAdapter::name(NodeId node) const {
    const Routed routed = route(*this, node);
    return routed ? routed.doc().name(routed.inner) : host_->name(node);
}

bool ComposeAdapter::append_name(NodeId node, std::string& out) const {
    const Routed routed = route(*this, node);
    return routed ? routed.doc().append_name(routed.inner, out) : host_->append_name(node, out);
}

std::optional<NodeId> ComposeAdapter::parent(NodeId node) const {
    const Routed routed = route(*this, node);
    if (!routed) return host_->parent(node);
    const std::optional<NodeId> up = routed.doc().parent(routed.inner);
    if (!up) return std::nullopt;
    return graft_node_id(routed.graft, *up);
}

std::vector<std::string> ComposeAdapter::traits(NodeId node) const {
    const Routed routed = route(*this, node);
    if (routed) return routed.doc().traits(routed.inner);
    std::vector<std::string> out = host_->traits(node);
    if (const std::optional<std::uint32_t> held = graft_of(node)) {
        const GraftedDocument& document = graft(*held);
        for (std::string& trait : document.document->traits(document.root)) {
            bool listed = false;
            for (const std::string& have : out) listed = listed || have == trait;
            if (!listed) out.push_back(std::move(trait));
        }
    }
    return out;
}

std::optional<Value> ComposeAdapter::property(NodeId node, std::string_view name) const {
    Value value;
    if (!property_into(node, name, value)) return std::nullopt;
    return value;
}

bool ComposeAdapter::property_into(NodeId node, std::string_view name, Value& place) const {
    const Routed routed = route(*this, node);
    if (routed) return routed.doc().property_into(routed.inner, name, place);
    if (host_->property_into(node, name, place)) return true;
    const std::optional<std::uint32_t> held = graft_of(node);
    if (!held) return false;
    const GraftedDocument& document = graft(*held);
    return document.document->property_into(document.root, name, place);
}

// A document's node reads its number as its document keeps it; a host node's property may be
// the host's or the grafted root's, which `property` finds.
std::optional<Value> ComposeAdapter::property_number(NodeId node, std::string_view name) const {
    const Routed routed = route(*this, node);
    if (routed) return routed.doc().property_number(routed.inner, name);
    return Adapter::property_number(node, name);
}

PropertyList ComposeAdapter::properties(NodeId node) const {
    const Routed routed = route(*this, node);
    return routed ? routed.doc().properties(routed.inner) : host_->properties(node);
}

bool ComposeAdapter::walks_for_references() const { return host_->walks_for_references(); }

// Across documents, or between host and document, a node refers to another
// only when resolving its reference property here leads there.
std::optional<bool> ComposeAdapter::reference_presence(NodeId node, NodeId target) const {
    const auto from = graft_pair(node);
    const auto to = graft_pair(target);
    if (from && to && from->first == to->first)
        return graft(from->first).document->reference_presence(from->second, to->second);
    if (!from && !to) return host_->reference_presence(node, target);
    const std::optional<std::string> property = reference_property(node);
    if (!property || resolve(node, *property, std::nullopt) != target) return std::nullopt;
    return true;
}

std::vector<std::string> ComposeAdapter::reference_properties(NodeId node, NodeId target) const {
    const auto from = graft_pair(node);
    const auto to = graft_pair(target);
    if (from && to && from->first == to->first)
        return graft(from->first).document->reference_properties(from->second, to->second);
    if (!from && !to) return host_->reference_properties(node, target);
    std::optional<std::string> property = reference_property(node);
    if (!property || resolve(node, *property, std::nullopt) != target) return {};
    return {std::move(*property)};
}

bool ComposeAdapter::is_plain_property(NodeId node, std::string_view property) const {
    const Routed routed = route(*this, node);
    return routed ? routed.doc().is_plain_property(routed.inner, property) : host_->is_plain_property(node, property);
}

std::optional<std::string> ComposeAdapter::reference_label(NodeId node) const {
    const Routed routed = route(*this, node);
    return routed ? routed.doc().reference_label(routed.inner) : host_->reference_label(node);
}

std::vector<std::pair<std::string, NodeId>> ComposeAdapter::root_locators() const { return host_->root_locators(); }

std::vector<std::string> ComposeAdapter::member_names(NodeId node) const {
    const Routed routed = route(*this, node);
    return routed ? routed.doc().member_names(routed.inner) : host_->member_names(node);
}

// Any leaf may hold a document with references, and grafting is lazy: an answer taken from the
// grafts made so far would change with what earlier queries happened to read. A leaf without
// references simply resolves to nothing.
bool ComposeAdapter::declares_references() const { return true; }

std::optional<std::vector<NodeId>> ComposeAdapter::find_by_value(std::string_view, std::string_view,
                                                                 const Value&) const {
    return std::nullopt;
}

std::optional<std::vector<NodeId>> ComposeAdapter::resolve_text(std::string_view scope, std::string_view property,
                                                                std::optional<std::string_view> label,
                                                                NodeId target) const {
    if (graft_pair(target)) return std::nullopt;
    return host_->resolve_text(scope, property, label, target);
}

std::vector<NodeId> ComposeAdapter::non_tree_nodes() const {
    std::vector<NodeId> out;
    for (std::size_t g = 0; g < grafts_.size(); ++g) {
        const auto graft_number = static_cast<std::uint32_t>(g);
        for (NodeId id : encoded(graft_number, grafts_[g]->document->non_tree_nodes())) out.push_back(id);
    }
    return out;
}

NodeId ComposeAdapter::child_host(NodeId node) const {
    const Routed routed = route(*this, node);
    return routed ? graft_node_id(routed.graft, routed.doc().child_host(routed.inner)) : host_->child_host(node);
}

std::vector<NodeId> ComposeAdapter::children_named(NodeId node, std::string_view name) const {
    const Routed routed = route(*this, node);
    if (routed) return encoded(routed.graft, routed.doc().children_named(routed.inner, name));
    std::vector<NodeId> own = host_->children_named(node, name);
    if (!own.empty()) return own;
    if (!path_hook) {
        const std::optional<Value> text = host_->default_value(node);
        if (!text || !text->is_text()) return {};
    }
    std::vector<NodeId> out;
    for (NodeId child : children(node))
        if (has_name(child, name)) out.push_back(child);
    return out;
}

bool ComposeAdapter::has_name(NodeId node, std::string_view name) const {
    const Routed routed = route(*this, node);
    return routed ? routed.doc().has_name(routed.inner, name) : host_->has_name(node, name);
}

bool ComposeAdapter::has_trait(NodeId node, std::string_view trait) const {
    const Routed routed = route(*this, node);
    if (routed) return routed.doc().has_trait(routed.inner, trait);
    if (host_->has_trait(node, trait)) return true;
    const std::optional<std::uint32_t> held = graft_of(node);
    if (!held) return false;
    const GraftedDocument& document = graft(*held);
    return document.document->has_trait(document.root, trait);
}

}  // namespace tolvo
