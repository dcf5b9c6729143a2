// The part of every table-shaped source that is the same for all of them:
// each operation handed to the source's one relational model. A concrete
// source derives from it, builds the model when it opens, and answers the
// rest of the contract with its defaults or its own bodies.
#pragma once

#include <utility>

#include "core/adapter/adapter.h"
#include "relational/model.h"

namespace tolvo {

class RelationalAdapter : public Adapter {
public:
    explicit RelationalAdapter(RelationalModel model) : model_(std::move(model)) {}

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    bool property_into(NodeId node, std::string_view name, Value& place) const override;
    std::optional<bool> reference_presence(NodeId node, NodeId target) const override;
    std::vector<std::string> reference_properties(NodeId node, NodeId target) const override;
    bool is_plain_property(NodeId node, std::string_view property) const override;
    std::optional<std::string> reference_label(NodeId node) const override;
    std::optional<std::vector<NodeId>> resolve_text(std::string_view scope, std::string_view property,
                                                    std::optional<std::string_view> label,
                                                    NodeId target) const override;
    std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<Link> links(NodeId node) const override;
    std::vector<Link> backlinks(NodeId node) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
    std::optional<std::vector<NodeId>> referrers(NodeId target, std::optional<std::string_view> property,
                                                 std::optional<std::string_view> label) const override;
    std::optional<StepCandidates> children_for_step(NodeId node, const StepRequest& request) const override;
    std::optional<std::vector<std::uint8_t>> node_at_path(std::span<const std::string> names,
                                                          const StepRequest& request) const override;
    std::optional<Estimate> walk_path(std::span<const std::string> names, const StepRequest& request) const override;
    std::optional<std::uint64_t> push_down(NodeId node, const StepRequest& request) const override;
    std::optional<Value> aggregate_down(NodeId node, const StepRequest& request, std::string_view property,
                                        std::string_view aggregate) const override;
    StreamedRows stream_properties(NodeId node, const StepRequest& request, std::span<const std::string_view> names,
                                   std::span<Value* const> places, const RowReceiver& row) const override;
    void prefetch(std::span<const NodeId> nodes, std::uint8_t kind) const override;

    std::string locator(NodeId node) const { return model_.locator(node); }
    const RelationalModel& model() const { return model_; }

private:
    RelationalModel model_;
};

}  // namespace tolvo
