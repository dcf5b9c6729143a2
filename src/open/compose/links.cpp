// Links, references and steps over host and grafts.
#include <algorithm>

#include "open/compose/routing.h"

namespace tolvo {

namespace {

std::vector<Link> encoded_links(const ComposeAdapter& adapter, std::uint32_t graft, std::vector<Link> links) {
    for (Link& link : links) link.node = adapter.graft_node_id(graft, link.node);
    return links;
}

std::optional<std::vector<Candidate>> encoded_candidates(const ComposeAdapter& adapter, std::uint32_t graft,
                                                         std::optional<std::vector<Candidate>> found) {
    if (!found) return found;
    for (Candidate& candidate : *found) candidate.first = adapter.graft_node_id(graft, candidate.first);
    return found;
}

}  // namespace

std::vector<Link> ComposeAdapter::links(NodeId node) const {
    const Routed routed = route(*this, node);
    return routed ? encoded_links(*this, routed.graft, routed.doc().links(routed.inner)) : host_->links(node);
}

std::vector<Link> ComposeAdapter::backlinks(NodeId node) const {
    const Routed routed = route(*this, node);
    return routed ? encoded_links(*this, routed.graft, routed.doc().backlinks(routed.inner)) : host_->backlinks(node);
}

std::optional<NodeId> ComposeAdapter::resolve(NodeId node, std::string_view property,
                                              std::optional<std::string_view> label) const {
    const Routed routed = route(*this, node);
    if (!routed) return host_->resolve(node, property, label);
    const std::optional<NodeId> target = routed.doc().resolve(routed.inner, property, label);
    if (!target) return std::nullopt;
    return graft_node_id(routed.graft, *target);
}

std::optional<ExternalReference> ComposeAdapter::resolve_all(NodeId node, std::string_view property,
                                                             std::optional<std::string_view> label) const {
    const Routed routed = route(*this, node);
    if (!routed) return std::nullopt;
    return routed.doc().resolve_all(routed.inner, property, label);
}

std::optional<NodeId> ComposeAdapter::node_at_pointer(NodeId node, std::string_view pointer) const {
    const Routed routed = route(*this, node);
    std::uint32_t graft_number = routed.graft;
    NodeId from = routed.inner;
    if (!routed) {
        const std::optional<std::uint32_t> held = graft_of(node);
        if (!held) return std::nullopt;
        graft_number = *held;
        from = graft(*held).root;
    }
    const std::optional<NodeId> found = graft(graft_number).document->node_at_pointer(from, pointer);
    if (!found) return std::nullopt;
    return graft_node_id(graft_number, *found);
}

std::optional<std::string> ComposeAdapter::reference_property(NodeId node) const {
    const Routed routed = route(*this, node);
    if (!routed) return std::nullopt;
    return routed.doc().reference_property(routed.inner);
}

std::optional<std::string> ComposeAdapter::link_label(NodeId node, std::string_view property) const {
    const Routed routed = route(*this, node);
    if (!routed) return std::nullopt;
    return routed.doc().link_label(routed.inner, property);
}

std::optional<Value> ComposeAdapter::link_property(NodeId source, std::string_view label, NodeId target,
                                                   std::string_view property) const {
    const auto from = graft_pair(source);
    const auto to = graft_pair(target);
    if (!from || !to || from->first != to->first) return std::nullopt;
    return graft(from->first).document->link_property(from->second, label, to->second, property);
}

std::optional<NodeId> ComposeAdapter::node_at_locator(std::string_view) const { return std::nullopt; }

std::optional<std::vector<NodeId>> ComposeAdapter::referrers(NodeId target, std::optional<std::string_view> property,
                                                             std::optional<std::string_view> label) const {
    const Routed routed = route(*this, target);
    if (!routed) return host_->referrers(target, property, label);
    std::optional<std::vector<NodeId>> found = routed.doc().referrers(routed.inner, property, label);
    if (!found) return found;
    return encoded(routed.graft, std::move(*found));
}

std::optional<std::vector<Candidate>> ComposeAdapter::descendants_named(NodeId node, std::string_view name) const {
    const Routed routed = route(*this, node);
    if (!routed) return std::nullopt;
    return encoded_candidates(*this, routed.graft, routed.doc().descendants_named(routed.inner, name));
}

std::optional<std::vector<Candidate>> ComposeAdapter::find_by_trait_value(NodeId node, std::string_view trait,
                                                                          std::string_view property,
                                                                          const Value& value) const {
    const Routed routed = route(*this, node);
    if (!routed) return std::nullopt;
    return encoded_candidates(*this, routed.graft,
                              routed.doc().find_by_trait_value(routed.inner, trait, property, value));
}

std::optional<StepCandidates> ComposeAdapter::children_for_step(NodeId node, const StepRequest& request) const {
    const Routed routed = route(*this, node);
    if (routed) {
        std::optional<StepCandidates> found = routed.doc().children_for_step(routed.inner, request);
        if (!found) return found;
        for (Candidate& candidate : found->candidates)
            candidate.first = graft_node_id(routed.graft, candidate.first);
        return found;
    }
    // Left to the executor, which then walks the grafts too.
    if (request.descendants) return std::nullopt;
    // The host's own answer stands where it took a test on itself or found children: the
    // node is then no leaf, and no document is grafted below it.
    if (std::optional<StepCandidates> own = host_->children_for_step(node, request)) {
        const bool applied = std::find(own->applied.begin(), own->applied.end(), 1) != own->applied.end();
        if (applied || !own->candidates.empty()) return own;
    }
    return Adapter::children_for_step(node, request);
}

std::optional<std::vector<std::uint8_t>> ComposeAdapter::node_at_path(std::span<const std::string> names,
                                                                      const StepRequest& request) const {
    return host_->node_at_path(names, request);
}

std::optional<Estimate> ComposeAdapter::walk_path(std::span<const std::string> names,
                                                  const StepRequest& request) const {
    return host_->walk_path(names, request);
}

std::optional<std::uint64_t> ComposeAdapter::push_down(NodeId node, const StepRequest& request) const {
    if (graft_pair(node)) return std::nullopt;
    return host_->push_down(node, request);
}

std::optional<Value> ComposeAdapter::aggregate_down(NodeId node, const StepRequest& request, std::string_view property,
                                                    std::string_view aggregate) const {
    if (graft_pair(node)) return std::nullopt;
    return host_->aggregate_down(node, request, property, aggregate);
}

StreamedRows ComposeAdapter::stream_properties(NodeId node, const StepRequest& request,
                                               std::span<const std::string_view> names, std::span<Value* const> places,
                                               const RowReceiver& row) const {
    if (graft_pair(node)) return StreamedRows::Declined;
    return host_->stream_properties(node, request, names, places, row);
}

// As `children_for_step`: a document's count with its first nodes named as composed ids; the
// host's where it found children (the node is then no leaf with a document grafted below it).
std::optional<StepCount> ComposeAdapter::count_for_step(NodeId node, const StepRequest& request,
                                                        std::size_t keep) const {
    const Routed routed = route(*this, node);
    if (routed) {
        std::optional<StepCount> counted = routed.doc().count_for_step(routed.inner, request, keep);
        if (counted)
            for (NodeId& first : counted->first) first = graft_node_id(routed.graft, first);
        return counted;
    }
    if (request.descendants) return std::nullopt;
    std::optional<StepCount> own = host_->count_for_step(node, request, keep);
    if (own && own->count > 0) return own;
    return std::nullopt;
}

void ComposeAdapter::prefetch_subtree(NodeId node, const std::vector<std::string>* reads) const {
    const Routed routed = route(*this, node);
    if (routed) routed.doc().prefetch_subtree(routed.inner, reads);
    else host_->prefetch_subtree(node, reads);
}

void ComposeAdapter::prefetch_properties(std::span<const NodeId>, std::span<const std::string>) const {}

void ComposeAdapter::prefetch(std::span<const NodeId> nodes, std::uint8_t kind) const {
    std::vector<NodeId> own;
    for (NodeId node : nodes)
        if (!graft_pair(node)) own.push_back(node);
    if (!own.empty()) host_->prefetch(own, kind);
}

std::uint64_t ComposeAdapter::quantifier_bound() const { return 32; }

bool ComposeAdapter::contains(NodeId node) const {
    const Routed routed = route(*this, node);
    return routed ? routed.doc().contains(routed.inner) : host_->contains(node);
}

std::optional<UnitReading> ComposeAdapter::parse_unit(std::string_view text) const { return host_->parse_unit(text); }

}  // namespace tolvo
