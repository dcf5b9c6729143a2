// A container's tree with the documents its leaves hold grafted in: a
// directory, an archive or a database whose readable leaves become the roots
// of their documents, so that one query walks from the container into a JSON,
// XML, HTML, CSV, text or source document without a seam.
//
// Host nodes keep the host's ids (bit 55 clear). A node inside a grafted
// document gets an id with bit 55 set on its position in a table of
// (graft number, inner id) pairs, issued on first use and kept for the
// adapter's life; a document's own root is the host leaf that holds it and
// never gets an id of its own. Documents are read when an operation first
// asks about their leaf, never at opening, and a leaf whose document cannot
// be read stays a plain leaf.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/encoding/encoding.h"
#include "formats/csv/options.h"

namespace tolvo {

inline constexpr NodeId kGraftBit = NodeId{1} << 55;

// The text the grafts of a container's values (archive members) may read
// together: a graft is a convenience, so a member past it is an error on
// that member rather than gigabytes of models.
inline constexpr std::uint64_t kGraftTextBound = 67108864;

enum class GraftKind : std::uint8_t { Json, Xml, Html, Text, Csv, SyntaxTree, Code, Archive };

// One document grafted under the host node that holds it.
struct GraftedDocument {
    GraftKind kind = GraftKind::Json;
    std::unique_ptr<Adapter> document;
    std::string (*locate)(const Adapter&, NodeId) = nullptr;  // the kind's own locator
    NodeId host_node = 0;
    NodeId root = 0;  // the document's root, which the host node stands for

    std::string locator(NodeId inner) const { return locate(*document, inner); }

    // Holds a document of any adapter type with a `locator` of its own.
    template <class A>
    static GraftedDocument of(GraftKind kind, A document) {
        GraftedDocument out;
        out.kind = kind;
        out.document = std::make_unique<A>(std::move(document));
        out.locate = +[](const Adapter& a, NodeId n) { return static_cast<const A&>(a).locator(n); };
        out.root = out.document->root();
        return out;
    }
};

// The host node's file path, when the host is a directory whose file may be
// read through it.
using PathHook = std::function<std::optional<std::string>(NodeId)>;
// A text directory's reading mode: a file's path to its text model, or none.
using ReaderHook = std::function<std::optional<GraftedDocument>(const std::string&)>;

class ComposeAdapter final : public Adapter {
public:
    // Over a host of any adapter type that names its nodes with `locator`.
    template <class A>
    static ComposeAdapter over(A host) {
        auto held = std::make_unique<A>(std::move(host));
        return ComposeAdapter(std::move(held),
                              +[](const Adapter& a, NodeId n) { return static_cast<const A&>(a).locator(n); });
    }
    ComposeAdapter(ComposeAdapter&&) = default;
    ComposeAdapter& operator=(ComposeAdapter&&) = default;
    ~ComposeAdapter() override;

    // Set by the opener before the adapter is shared.
    DecodeOptions decode_options;
    CsvOptions csv_options;
    PathHook path_hook;
    ReaderHook reader_hook;
    bool code_models = false;
    bool prose_readers = false;

    const Adapter& host() const { return *host_; }

    // The (graft number, inner id) an id names, or none for a host id.
    std::optional<std::pair<std::uint32_t, NodeId>> graft_pair(NodeId id) const;
    // The composed id of a node of document `graft`; its root gives the host node.
    NodeId graft_node_id(std::uint32_t graft, NodeId inner) const;
    // The document the host node holds, read and grafted on first use.
    std::optional<std::uint32_t> graft_of(NodeId host_node) const;
    std::size_t graft_count() const { return grafts_.size(); }
    const GraftedDocument& graft(std::uint32_t graft) const { return *grafts_[graft]; }
    std::size_t pair_count() const { return pairs_.size(); }

    // The host's locator; inside a document the holding leaf's, "!", and the document's.
    std::string locator(NodeId node) const;

    NodeId root() const override;
    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    bool property_into(NodeId node, std::string_view name, Value& place) const override;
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
    std::optional<Estimate> walk_path(std::span<const std::string> names,
                                      const StepRequest& request) const override;
    std::optional<std::uint64_t> push_down(NodeId node, const StepRequest& request) const override;
    std::optional<Value> aggregate_down(NodeId node, const StepRequest& request, std::string_view property,
                                        std::string_view aggregate) const override;
    StreamedRows stream_properties(NodeId node, const StepRequest& request, std::span<const std::string_view> names,
                                   std::span<Value* const> places, const RowReceiver& row) const override;
    std::optional<StepCount> count_for_step(NodeId node, const StepRequest& request, std::size_t keep) const override;
    bool append_name(NodeId node, std::string& out) const override;
    std::optional<Value> property_number(NodeId node, std::string_view name) const override;
    void prefetch_subtree(NodeId node, const std::vector<std::string>* reads) const override;
    void prefetch_properties(std::span<const NodeId> nodes, std::span<const std::string> properties) const override;
    void prefetch(std::span<const NodeId> nodes, std::uint8_t kind) const override;
    std::uint64_t quantifier_bound() const override;
    NodeIdentity node_identity(NodeId node) const override;
    bool contains(NodeId node) const override;
    std::pair<std::vector<NodeIdentity>, std::uint32_t> node_identities(NodeId node) const override;
    std::optional<UnitReading> parse_unit(std::string_view text) const override;

private:
    using HostLocate = std::string (*)(const Adapter&, NodeId);
    ComposeAdapter(std::unique_ptr<Adapter> host, HostLocate locate);

    struct PairHash {
        std::size_t operator()(const std::pair<std::uint32_t, NodeId>& p) const noexcept {
            return std::hash<NodeId>{}(p.second * 0x9E3779B97F4A7C15ULL ^ p.first);
        }
    };
    struct Encoding {
        std::string name;
        std::uint64_t replaced = 0;
    };

    std::vector<NodeId> encoded(std::uint32_t graft, std::vector<NodeId> inner) const;
    std::optional<GraftedDocument> read_leaf(NodeId node, const std::string& name,
                                             std::optional<Encoding>& encoding) const;
    std::optional<Encoding> encoding_of(std::uint32_t graft, NodeId host_node) const;

    std::unique_ptr<Adapter> host_;
    HostLocate host_locate_;
    // Grow only; a document's record stays where it is while it answers.
    mutable std::vector<std::unique_ptr<GraftedDocument>> grafts_;
    mutable std::unordered_map<NodeId, std::optional<std::uint32_t>> graft_cache_;
    mutable std::vector<std::pair<std::uint32_t, NodeId>> pairs_;
    mutable std::unordered_map<std::pair<std::uint32_t, NodeId>, NodeId, PairHash> pair_ids_;
    mutable std::unordered_map<std::uint32_t, Encoding> graft_encodings_;
    mutable std::uint64_t grafted_text_bytes_ = 0;  // of the members' texts grafted so far
};

}  // namespace tolvo
