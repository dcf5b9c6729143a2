// Several sources shown as one tree. The mount's root has no name;
// its children are the sources' roots in the order given, each named by its
// source's name, and below them every node is its source's own, reached
// through the source's adapter. Node ids carry the source in their top byte
// (its number plus one, 1 to 254) and the source's own id in the low 56
// bits; all ones there stands for the source's root, and a top byte of 0 is
// the mount's root, id 0. A source may be handed over not opened yet: it is
// opened the first time an operation needs its nodes, and until then the
// static plan prices it from what its estimator tells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/adapter/holding.h"
#include "open/mount/shape.h"

namespace tolvo {

inline constexpr std::size_t kMaxMountSources = 254;
inline constexpr unsigned kMountTagShift = 56;
inline constexpr NodeId kMountLowMask = (NodeId{1} << kMountTagShift) - 1;

// A source not opened yet: how to open it, and what it tells before that.
struct PendingSource {
    std::function<std::expected<BoxedAdapter, std::string>()> open;
    SourceEstimator estimator;
    std::optional<std::string> failure;  // the open's error once it failed; it is not tried again
};

struct MountSource {
    std::string name;    // the name of the source's root
    std::string target;  // the target the source was opened from, as written
    BoxedAdapter adapter;  // while `pending` is set, a stand-in with a root and nothing else
    std::unique_ptr<PendingSource> pending = nullptr;
};

// A source that the mount opens with `open` when first needed.
MountSource unopened_source(std::string name, std::string target,
                            std::function<std::expected<BoxedAdapter, std::string>()> open,
                            SourceEstimator estimator);

class MountAdapter final : public Adapter {
public:
    // The mount of the sources, in order; more than 254 are refused with the
    // message to show after "mount: ", and all of them are dropped.
    static std::expected<MountAdapter, std::string> open(std::vector<MountSource> sources);

    const std::vector<MountSource>& sources() const { return sources_; }

    NodeId root() const override;
    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    PropertyList properties(NodeId node) const override;
    bool walks_for_references() const override;
    std::optional<bool> reference_presence(NodeId node, NodeId target) const override;
    std::vector<std::string> reference_properties(NodeId node, NodeId target) const override;
    bool is_plain_property(NodeId node, std::string_view property) const override;
    std::optional<std::string> reference_label(NodeId node) const override;
    std::vector<std::pair<std::string, NodeId>> root_locators() const override;
    std::vector<std::string> member_names(NodeId node) const override;
    bool declares_references() const override;
    std::optional<std::vector<NodeId>> find_by_value(std::string_view scope, std::string_view property,
                                                     const Value& value) const override;
    std::optional<std::vector<NodeId>> resolve_text(std::string_view scope, std::string_view property,
                                                    std::optional<std::string_view> label,
                                                    NodeId target) const override;
    std::vector<NodeId> non_tree_nodes() const override;
    NodeId child_host(NodeId node) const override;
    std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
    bool has_name(NodeId node, std::string_view name) const override;
    bool has_trait(NodeId node, std::string_view trait) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<std::string_view> property_metadata_keys(NodeId node) const override;
    std::vector<Link> links(NodeId node) const override;
    std::vector<Link> backlinks(NodeId node) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
    std::optional<ExternalReference> resolve_all(NodeId node, std::string_view property,
                                                 std::optional<std::string_view> label) const override;
    std::optional<NodeId> node_at_pointer(NodeId node, std::string_view pointer) const override;
    std::optional<std::string> reference_property(NodeId node) const override;
    std::optional<std::string> link_label(NodeId node, std::string_view property) const override;
    std::optional<Value> link_property(NodeId source, std::string_view label, NodeId target,
                                       std::string_view property) const override;
    std::optional<NodeId> node_at_locator(std::string_view locator) const override;
    std::optional<std::vector<NodeId>> referrers(NodeId target, std::optional<std::string_view> property,
                                                 std::optional<std::string_view> label) const override;
    std::optional<std::vector<Candidate>> descendants_named(NodeId node, std::string_view name) const override;
    std::optional<std::vector<Candidate>> find_by_trait_value(NodeId node, std::string_view trait,
                                                              std::string_view property,
                                                              const Value& value) const override;
    std::optional<StepCandidates> children_for_step(NodeId node, const StepRequest& request) const override;
    std::optional<std::vector<std::uint8_t>> node_at_path(std::span<const std::string> names,
                                                          const StepRequest& request) const override;
    std::optional<Estimate> walk_path(std::span<const std::string> names, const StepRequest& request) const override;
    void prefetch(std::span<const NodeId> nodes, std::uint8_t kind) const override;
    std::uint64_t quantifier_bound() const override;
    NodeIdentity node_identity(NodeId node) const override;
    bool contains(NodeId node) const override;
    std::pair<std::vector<NodeIdentity>, std::uint32_t> node_identities(NodeId node) const override;
    std::optional<UnitReading> parse_unit(std::string_view text) const override;
    bool property_into(NodeId node, std::string_view name, Value& place) const override;
    std::optional<Value> property_number(NodeId node, std::string_view name) const override;
    std::optional<std::uint64_t> push_down(NodeId node, const StepRequest& request) const override;
    std::optional<StepCount> count_for_step(NodeId node, const StepRequest& request, std::size_t keep) const override;
    std::optional<Value> aggregate_down(NodeId node, const StepRequest& request, std::string_view property,
                                        std::string_view aggregate) const override;
    StreamedRows stream_properties(NodeId node, const StepRequest& request, std::span<const std::string_view> names,
                                   std::span<Value* const> places, const RowReceiver& row) const override;
    void prefetch_subtree(NodeId node, const std::vector<std::string>* reads) const override;

private:
    explicit MountAdapter(std::vector<MountSource> sources) : sources_(std::move(sources)) {}

    // A node of a source: the source's number, its tag and the source's own id.
    struct Routed {
        std::size_t index;
        NodeId tag;
        NodeId inner;
    };
    // None at the mount level.
    std::optional<Routed> route(NodeId node) const;
    const Adapter& adapter_of(const Routed& routed) const { return source_adapter(routed.index); }
    // The source's adapter, opened first when it is not yet. A failed open
    // is recorded as the run's failure, and the stand-in answers instead.
    const Adapter& source_adapter(std::size_t index) const;
    // What the static plan is told for the names below a source's root:
    // the source's own answer once it is open, else its estimator's.
    std::optional<Estimate> source_estimate(const MountSource& source, std::span<const std::string> names,
                                            const StepRequest& request) const;
    // The mount's id of a source's root.
    NodeId source_root(std::size_t index) const;
    // The mount's id of a node a source answered; an id that does not fit
    // in 56 bits is recorded as a run failure and gives none.
    std::optional<NodeId> tagged(const Routed& routed, NodeId inner) const;
    void retag(const Routed& routed, std::vector<NodeId>& nodes) const;
    void retag(const Routed& routed, std::vector<Link>& links) const;
    void retag(const Routed& routed, std::vector<Candidate>& candidates) const;
    // The source whose name the scope text names after its first "/", and
    // the scope below it (which begins with "/").
    std::optional<std::pair<std::size_t, std::string_view>> scoped_source(std::string_view scope) const;
    NodeIdentity mount_identity(const Routed& routed) const;

    // Read-only operations open pending sources in place.
    mutable std::vector<MountSource> sources_;
};

}  // namespace tolvo
