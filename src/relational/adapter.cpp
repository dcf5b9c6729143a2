#include "relational/adapter.h"

namespace tolvo {

std::vector<NodeId> RelationalAdapter::children(NodeId node) const { return model_.children(node); }
std::optional<std::string> RelationalAdapter::name(NodeId node) const { return model_.name(node); }
std::optional<NodeId> RelationalAdapter::parent(NodeId node) const { return model_.parent(node); }
std::optional<Value> RelationalAdapter::property(NodeId node, std::string_view name) const {
    return model_.property(node, name);
}
bool RelationalAdapter::property_into(NodeId node, std::string_view name, Value& place) const {
    return model_.property_into(node, name, place);
}
std::optional<bool> RelationalAdapter::reference_presence(NodeId node, NodeId target) const {
    return model_.reference_presence(node, target);
}
std::vector<std::string> RelationalAdapter::reference_properties(NodeId node, NodeId target) const {
    return model_.reference_properties(node, target);
}
bool RelationalAdapter::is_plain_property(NodeId node, std::string_view property) const {
    return model_.is_plain_property(node, property);
}
std::optional<std::string> RelationalAdapter::reference_label(NodeId node) const {
    return model_.reference_label(node);
}
std::optional<std::vector<NodeId>> RelationalAdapter::resolve_text(std::string_view scope, std::string_view property,
                                                                   std::optional<std::string_view>,
                                                                   NodeId target) const {
    return model_.resolve_text(scope, property, target);
}
std::vector<NodeId> RelationalAdapter::children_named(NodeId node, std::string_view name) const {
    return model_.children_named(node, name);
}
std::optional<Value> RelationalAdapter::default_value(NodeId node) const { return model_.default_value(node); }
std::optional<Value> RelationalAdapter::metadata(NodeId node, std::string_view key) const {
    return model_.metadata(node, key);
}
std::vector<Link> RelationalAdapter::links(NodeId node) const { return model_.links(node); }
std::vector<Link> RelationalAdapter::backlinks(NodeId node) const { return model_.backlinks(node); }
std::optional<NodeId> RelationalAdapter::resolve(NodeId node, std::string_view property,
                                                 std::optional<std::string_view> label) const {
    return model_.resolve(node, property, label);
}
std::optional<std::vector<NodeId>> RelationalAdapter::referrers(NodeId target, std::optional<std::string_view> property,
                                                                std::optional<std::string_view> label) const {
    return model_.referrers(target, property, label);
}
std::optional<StepCandidates> RelationalAdapter::children_for_step(NodeId node, const StepRequest& request) const {
    if (std::optional<StepCandidates> rows = model_.children_for_step(node, request)) return rows;
    return Adapter::children_for_step(node, request);
}
std::optional<std::vector<std::uint8_t>> RelationalAdapter::node_at_path(std::span<const std::string> names,
                                                                         const StepRequest& request) const {
    return model_.node_at_path(names, request);
}
std::optional<Estimate> RelationalAdapter::walk_path(std::span<const std::string> names,
                                                     const StepRequest& request) const {
    return model_.walk_path(names, request);
}
std::optional<std::uint64_t> RelationalAdapter::push_down(NodeId node, const StepRequest& request) const {
    return model_.push_down(node, request);
}
std::optional<Value> RelationalAdapter::aggregate_down(NodeId node, const StepRequest& request,
                                                       std::string_view property, std::string_view aggregate) const {
    return model_.aggregate_down(node, request, property, aggregate);
}

StreamedRows RelationalAdapter::stream_properties(NodeId node, const StepRequest& request,
                                                  std::span<const std::string_view> names,
                                                  std::span<Value* const> places,
                                                  const RowReceiver& row) const {
    return model_.stream_properties(node, request, names, places, row);
}
void RelationalAdapter::prefetch(std::span<const NodeId> nodes, std::uint8_t kind) const {
    model_.prefetch(nodes, kind);
}

}  // namespace tolvo
