#include "core/adapter/holding.h"

namespace tolvo {

NodeId ForwardingAdapter::root() const { return target_->root(); }

std::vector<NodeId> ForwardingAdapter::children(NodeId node) const { return target_->children(node); }

std::optional<std::string> ForwardingAdapter::name(NodeId node) const { return target_->name(node); }

bool ForwardingAdapter::append_name(NodeId node, std::string& out) const { return target_->append_name(node, out); }

std::optional<NodeId> ForwardingAdapter::parent(NodeId node) const { return target_->parent(node); }

std::vector<std::string> ForwardingAdapter::traits(NodeId node) const { return target_->traits(node); }

std::optional<Value> ForwardingAdapter::property(NodeId node, std::string_view name) const { return target_->property(node, name); }

bool ForwardingAdapter::property_into(NodeId node, std::string_view name, Value& place) const {
    return target_->property_into(node, name, place);
}

PropertyList ForwardingAdapter::properties(NodeId node) const { return target_->properties(node); }

bool ForwardingAdapter::walks_for_references() const { return target_->walks_for_references(); }

std::optional<bool> ForwardingAdapter::reference_presence(NodeId node, NodeId target) const { return target_->reference_presence(node, target); }

std::vector<std::string> ForwardingAdapter::reference_properties(NodeId node, NodeId target) const { return target_->reference_properties(node, target); }

bool ForwardingAdapter::is_plain_property(NodeId node, std::string_view property) const { return target_->is_plain_property(node, property); }

std::optional<std::string> ForwardingAdapter::reference_label(NodeId node) const { return target_->reference_label(node); }

std::vector<std::pair<std::string, NodeId>> ForwardingAdapter::root_locators() const { return target_->root_locators(); }

std::vector<std::string> ForwardingAdapter::member_names(NodeId node) const { return target_->member_names(node); }

bool ForwardingAdapter::declares_references() const { return target_->declares_references(); }

std::optional<std::vector<NodeId>> ForwardingAdapter::find_by_value(std::string_view scope, std::string_view property, const Value& value) const { return target_->find_by_value(scope, property, value); }

std::optional<std::vector<NodeId>> ForwardingAdapter::resolve_text(std::string_view scope, std::string_view property, std::optional<std::string_view> label, NodeId target) const { return target_->resolve_text(scope, property, label, target); }

std::vector<NodeId> ForwardingAdapter::non_tree_nodes() const { return target_->non_tree_nodes(); }

NodeId ForwardingAdapter::child_host(NodeId node) const { return target_->child_host(node); }

std::vector<NodeId> ForwardingAdapter::children_named(NodeId node, std::string_view name) const { return target_->children_named(node, name); }

bool ForwardingAdapter::has_name(NodeId node, std::string_view name) const { return target_->has_name(node, name); }

bool ForwardingAdapter::has_trait(NodeId node, std::string_view trait) const { return target_->has_trait(node, trait); }

std::optional<Value> ForwardingAdapter::default_value(NodeId node) const { return target_->default_value(node); }

std::optional<Value> ForwardingAdapter::metadata(NodeId node, std::string_view key) const { return target_->metadata(node, key); }

std::vector<std::string_view> ForwardingAdapter::property_metadata_keys(NodeId node) const { return target_->property_metadata_keys(node); }

std::vector<Link> ForwardingAdapter::links(NodeId node) const { return target_->links(node); }

std::vector<Link> ForwardingAdapter::backlinks(NodeId node) const { return target_->backlinks(node); }

std::optional<NodeId> ForwardingAdapter::resolve(NodeId node, std::string_view property, std::optional<std::string_view> label) const { return target_->resolve(node, property, label); }

std::optional<ExternalReference> ForwardingAdapter::resolve_all(NodeId node, std::string_view property, std::optional<std::string_view> label) const { return target_->resolve_all(node, property, label); }

std::optional<NodeId> ForwardingAdapter::node_at_pointer(NodeId node, std::string_view pointer) const { return target_->node_at_pointer(node, pointer); }

std::optional<std::string> ForwardingAdapter::reference_property(NodeId node) const { return target_->reference_property(node); }

std::optional<std::string> ForwardingAdapter::link_label(NodeId node, std::string_view property) const { return target_->link_label(node, property); }

std::optional<Value> ForwardingAdapter::link_property(NodeId source, std::string_view label, NodeId target, std::string_view property) const { return target_->link_property(source, label, target, property); }

std::optional<NodeId> ForwardingAdapter::node_at_locator(std::string_view locator) const { return target_->node_at_locator(locator); }

std::optional<std::vector<NodeId>> ForwardingAdapter::referrers(NodeId target, std::optional<std::string_view> property, std::optional<std::string_view> label) const { return target_->referrers(target, property, label); }

std::optional<std::vector<Candidate>> ForwardingAdapter::descendants_named(NodeId node, std::string_view name) const { return target_->descendants_named(node, name); }

std::optional<std::vector<Candidate>> ForwardingAdapter::find_by_trait_value(NodeId node, std::string_view trait, std::string_view property, const Value& value) const { return target_->find_by_trait_value(node, trait, property, value); }

std::optional<StepCandidates> ForwardingAdapter::children_for_step(NodeId node, const StepRequest& request) const { return target_->children_for_step(node, request); }

std::optional<std::vector<std::uint8_t>> ForwardingAdapter::node_at_path(std::span<const std::string> names, const StepRequest& request) const { return target_->node_at_path(names, request); }

std::optional<Estimate> ForwardingAdapter::walk_path(std::span<const std::string> names, const StepRequest& request) const { return target_->walk_path(names, request); }

std::optional<std::uint64_t> ForwardingAdapter::push_down(NodeId node, const StepRequest& request) const { return target_->push_down(node, request); }

void ForwardingAdapter::prefetch_properties(std::span<const NodeId> nodes, std::span<const std::string> properties) const { target_->prefetch_properties(nodes, properties); }

void ForwardingAdapter::prefetch(std::span<const NodeId> nodes, std::uint8_t kind) const { target_->prefetch(nodes, kind); }

std::uint64_t ForwardingAdapter::quantifier_bound() const { return target_->quantifier_bound(); }

NodeIdentity ForwardingAdapter::node_identity(NodeId node) const { return target_->node_identity(node); }

bool ForwardingAdapter::contains(NodeId node) const { return target_->contains(node); }

std::pair<std::vector<NodeIdentity>, std::uint32_t> ForwardingAdapter::node_identities(NodeId node) const { return target_->node_identities(node); }

std::optional<UnitReading> ForwardingAdapter::parse_unit(std::string_view text) const { return target_->parse_unit(text); }

std::optional<Value> ForwardingAdapter::property_number(NodeId node, std::string_view name) const { return target_->property_number(node, name); }

std::optional<std::vector<std::uint32_t>> ForwardingAdapter::property_classes(std::span<const NodeId> nodes, std::string_view name) const { return target_->property_classes(nodes, name); }

void ForwardingAdapter::prefetch_subtree(NodeId node, const std::vector<std::string>* reads) const {
    target_->prefetch_subtree(node, reads);
}

std::optional<Value> ForwardingAdapter::aggregate_down(NodeId node, const StepRequest& request, std::string_view property, std::string_view aggregate) const { return target_->aggregate_down(node, request, property, aggregate); }

StreamedRows ForwardingAdapter::stream_properties(NodeId node, const StepRequest& request,
                                                  std::span<const std::string_view> names,
                                                  std::span<Value* const> places,
                                                  const RowReceiver& row) const {
    return target_->stream_properties(node, request, names, places, row);
}

std::optional<StepCount> ForwardingAdapter::count_for_step(NodeId node, const StepRequest& request,
                                                           std::size_t keep) const {
    return target_->count_for_step(node, request, keep);
}

std::optional<Value> EncodedAdapter::metadata(NodeId node, std::string_view key) const {
    if (node == inner_.root()) {
        if (key == "encoding") return Value::make_text(encoding_);
        if (key == "replaced") {
            // The count is far below the signed range in practice; saturate rather than wrap.
            std::uint64_t n = replaced_ > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : replaced_;
            return Value::make_int(static_cast<std::int64_t>(n));
        }
    }
    return inner_.metadata(node, key);
}

}  // namespace tolvo
