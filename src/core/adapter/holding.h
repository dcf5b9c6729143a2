// The forms in which an opened source travels: a shared handle to one adapter
// value, an owning box over any adapter, and a box that also reports how the
// source's bytes were decoded. Each is itself an `Adapter` that hands every
// operation, in the contract's order, to the adapter it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/adapter/adapter.h"

namespace tolvo {

// Hands every operation to another adapter unchanged.
class ForwardingAdapter : public Adapter {
public:
    NodeId root() const override;
    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    bool append_name(NodeId node, std::string& out) const override;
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
    std::optional<std::vector<NodeId>> find_by_value(std::string_view scope, std::string_view property, const Value& value) const override;
    std::optional<std::vector<NodeId>> resolve_text(std::string_view scope, std::string_view property, std::optional<std::string_view> label, NodeId target) const override;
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
    std::optional<NodeId> resolve(NodeId node, std::string_view property, std::optional<std::string_view> label) const override;
    std::optional<ExternalReference> resolve_all(NodeId node, std::string_view property, std::optional<std::string_view> label) const override;
    std::optional<NodeId> node_at_pointer(NodeId node, std::string_view pointer) const override;
    std::optional<std::string> reference_property(NodeId node) const override;
    std::optional<std::string> link_label(NodeId node, std::string_view property) const override;
    std::optional<Value> link_property(NodeId source, std::string_view label, NodeId target, std::string_view property) const override;
    std::optional<NodeId> node_at_locator(std::string_view locator) const override;
    std::optional<std::vector<NodeId>> referrers(NodeId target, std::optional<std::string_view> property, std::optional<std::string_view> label) const override;
    std::optional<std::vector<Candidate>> descendants_named(NodeId node, std::string_view name) const override;
    std::optional<std::vector<Candidate>> find_by_trait_value(NodeId node, std::string_view trait, std::string_view property, const Value& value) const override;
    std::optional<StepCandidates> children_for_step(NodeId node, const StepRequest& request) const override;
    std::optional<std::vector<std::uint8_t>> node_at_path(std::span<const std::string> names, const StepRequest& request) const override;
    std::optional<Estimate> walk_path(std::span<const std::string> names, const StepRequest& request) const override;
    std::optional<std::uint64_t> push_down(NodeId node, const StepRequest& request) const override;
    void prefetch_properties(std::span<const NodeId> nodes, std::span<const std::string> properties) const override;
    void prefetch(std::span<const NodeId> nodes, std::uint8_t kind) const override;
    std::uint64_t quantifier_bound() const override;
    NodeIdentity node_identity(NodeId node) const override;
    bool contains(NodeId node) const override;
    std::pair<std::vector<NodeIdentity>, std::uint32_t> node_identities(NodeId node) const override;
    std::optional<UnitReading> parse_unit(std::string_view text) const override;
    std::optional<Value> property_number(NodeId node, std::string_view name) const override;
    std::optional<std::vector<std::uint32_t>> property_classes(std::span<const NodeId> nodes, std::string_view name) const override;
    void prefetch_subtree(NodeId node, const std::vector<std::string>* reads) const override;
    std::optional<Value> aggregate_down(NodeId node, const StepRequest& request, std::string_view property,
                                        std::string_view aggregate) const override;
    StreamedRows stream_properties(NodeId node, const StepRequest& request, std::span<const std::string_view> names,
                                   std::span<Value* const> places, const RowReceiver& row) const override;
    std::optional<StepCount> count_for_step(NodeId node, const StepRequest& request, std::size_t keep) const override;

protected:
    explicit ForwardingAdapter(const Adapter* target) : target_(target) {}
    void retarget(const Adapter* target) { target_ = target; }

private:
    const Adapter* target_;
};

// A shared handle to one adapter value of type A. The count is a plain
// integer: adapters and their handles belong to the one thread that runs the
// module. The value is destroyed with its last handle.
template <class A>
class SharedAdapter final : public ForwardingAdapter {
public:
    explicit SharedAdapter(A value) : SharedAdapter(new Storage{std::move(value), 1}) {}
    SharedAdapter(const SharedAdapter& other) : SharedAdapter(other.storage_) { ++storage_->count; }
    SharedAdapter& operator=(const SharedAdapter& other) {
        if (this != &other) {
            ++other.storage_->count;
            release();
            storage_ = other.storage_;
            retarget(&storage_->value);
        }
        return *this;
    }
    ~SharedAdapter() override { release(); }

    const A& get() const { return storage_->value; }
    std::size_t use_count() const { return storage_->count; }

private:
    struct Storage {
        A value;
        std::size_t count;
    };
    explicit SharedAdapter(Storage* storage) : ForwardingAdapter(&storage->value), storage_(storage) {}
    void release() {
        if (--storage_->count == 0) delete storage_;
    }
    Storage* storage_;
};

// Owns one value of any adapter type; the executor works on the box and never
// learns the type inside.
class BoxedAdapter final : public ForwardingAdapter {
public:
    explicit BoxedAdapter(std::unique_ptr<Adapter> inner)
        : ForwardingAdapter(inner.get()), inner_(std::move(inner)) {}
    BoxedAdapter(BoxedAdapter&& other) noexcept
        : ForwardingAdapter(other.inner_.get()), inner_(std::move(other.inner_)) {}
    BoxedAdapter(const BoxedAdapter&) = delete;
    BoxedAdapter& operator=(const BoxedAdapter&) = delete;

    const Adapter& inner() const { return *inner_; }

private:
    std::unique_ptr<Adapter> inner_;
};

template <class A>
BoxedAdapter box_shared(const SharedAdapter<A>& handle) {
    return BoxedAdapter(std::make_unique<SharedAdapter<A>>(handle));
}

// How a source's bytes were decoded into text: the encoding's name ("UTF-8"
// included) and how many malformed sequences became U+FFFD.
struct DecodingNote {
    std::string encoding;
    std::uint64_t replaced = 0;
};

// A boxed source together with its decoding note. At the root, the metadata
// keys "encoding" and "replaced" answer the note; everything else is the
// inner adapter's.
class EncodedAdapter final : public ForwardingAdapter {
public:
    EncodedAdapter(std::string encoding, BoxedAdapter inner, std::uint64_t replaced)
        : ForwardingAdapter(&inner.inner()), encoding_(std::move(encoding)), inner_(std::move(inner)),
          replaced_(replaced) {
        retarget(&inner_);
    }
    EncodedAdapter(const EncodedAdapter&) = delete;
    EncodedAdapter& operator=(const EncodedAdapter&) = delete;

    std::optional<Value> metadata(NodeId node, std::string_view key) const override;

    const BoxedAdapter& inner() const { return inner_; }

private:
    std::string encoding_;
    BoxedAdapter inner_;
    std::uint64_t replaced_;
};

// The source of type A that opening put inside its boxes (and decoding note),
// shared or not; none where the source is of another type.
template <class A>
const A* opened_in(const Adapter& adapter) {
    const Adapter* at = &adapter;
    for (;;) {
        if (const auto* boxed = dynamic_cast<const BoxedAdapter*>(at)) at = &boxed->inner();
        else if (const auto* encoded = dynamic_cast<const EncodedAdapter*>(at)) at = &encoded->inner();
        else break;
    }
    if (const auto* shared = dynamic_cast<const SharedAdapter<A>*>(at)) return &shared->get();
    return dynamic_cast<const A*>(at);
}

}  // namespace tolvo
