#include "core/adapter/adapter.h"

#include <cxxabi.h>

#include <algorithm>

#include "core/value/quantity.h"
#include "core/value/read.h"

namespace tolvo {

namespace {

bool listed(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

thread_local bool quiet_faults = false;

constexpr std::size_t kMaxPathLevels = 1u << 24;

}  // namespace

NodeId Adapter::root() const { return 0; }

bool Adapter::append_name(NodeId node, std::string& out) const {
    std::optional<std::string> found = name(node);
    if (!found) return false;
    out += *found;
    return true;
}

std::vector<std::string> Adapter::traits(NodeId) const { return {}; }

std::optional<Value> Adapter::property(NodeId, std::string_view) const { return std::nullopt; }

bool Adapter::property_into(NodeId node, std::string_view name, Value& place) const {
    std::optional<Value> value = property(node, name);
    if (!value) return false;
    place = std::move(*value);
    return true;
}

PropertyList Adapter::properties(NodeId) const { return {}; }

bool Adapter::walks_for_references() const { return false; }

// Yes when the node has a reference property; never a definite no.
std::optional<bool> Adapter::reference_presence(NodeId node, NodeId) const {
    if (reference_property(node)) return true;
    return std::nullopt;
}

std::vector<std::string> Adapter::reference_properties(NodeId node, NodeId) const {
    std::vector<std::string> out;
    if (auto p = reference_property(node)) out.push_back(std::move(*p));
    return out;
}

bool Adapter::is_plain_property(NodeId, std::string_view) const { return false; }

std::optional<std::string> Adapter::reference_label(NodeId) const { return std::nullopt; }

std::vector<std::pair<std::string, NodeId>> Adapter::root_locators() const { return {}; }

// Property names as they come (repeats kept), then the reference property and
// the children's names, each only when not yet listed.
std::vector<std::string> Adapter::member_names(NodeId node) const {
    std::vector<std::string> out;
    for (auto& [name, value] : properties(node)) out.push_back(std::move(name));
    if (auto ref = reference_property(node)) {
        if (!listed(out, *ref)) out.push_back(std::move(*ref));
    }
    for (NodeId child : children(node)) {
        auto n = name(child);
        if (n && !listed(out, *n)) out.push_back(std::move(*n));
    }
    return out;
}

bool Adapter::declares_references() const { return true; }

std::optional<std::vector<NodeId>> Adapter::find_by_value(std::string_view, std::string_view, const Value&) const {
    return std::nullopt;
}

std::optional<std::vector<NodeId>> Adapter::resolve_text(std::string_view, std::string_view,
                                                         std::optional<std::string_view>, NodeId) const {
    return std::nullopt;
}

std::vector<NodeId> Adapter::non_tree_nodes() const { return {}; }

NodeId Adapter::child_host(NodeId node) const { return node; }

// Filters the children list in place and hands its storage back.
std::vector<NodeId> Adapter::children_named(NodeId node, std::string_view wanted) const {
    std::vector<NodeId> kids = children(node);
    std::size_t kept = 0;
    for (NodeId child : kids) {
        auto n = name(child);
        if (n && *n == wanted) kids[kept++] = child;
    }
    kids.resize(kept);
    return kids;
}

bool Adapter::has_name(NodeId node, std::string_view wanted) const {
    auto n = name(node);
    return n && *n == wanted;
}

bool Adapter::has_trait(NodeId node, std::string_view trait) const {
    for (const std::string& t : traits(node))
        if (t == trait) return true;
    return false;
}

std::optional<Value> Adapter::default_value(NodeId) const { return std::nullopt; }

std::vector<std::string_view> Adapter::property_metadata_keys(NodeId) const { return {}; }

std::vector<Link> Adapter::links(NodeId) const { return {}; }

std::vector<Link> Adapter::backlinks(NodeId) const { return {}; }

std::optional<NodeId> Adapter::resolve(NodeId, std::string_view, std::optional<std::string_view>) const {
    return std::nullopt;
}

std::optional<ExternalReference> Adapter::resolve_all(NodeId, std::string_view,
                                                      std::optional<std::string_view>) const {
    return std::nullopt;
}

std::optional<NodeId> Adapter::node_at_pointer(NodeId, std::string_view) const { return std::nullopt; }

std::optional<std::string> Adapter::reference_property(NodeId) const { return std::nullopt; }

std::optional<std::string> Adapter::link_label(NodeId, std::string_view) const { return std::nullopt; }

std::optional<Value> Adapter::link_property(NodeId, std::string_view, NodeId, std::string_view) const {
    return std::nullopt;
}

std::optional<NodeId> Adapter::node_at_locator(std::string_view) const { return std::nullopt; }

std::optional<std::vector<NodeId>> Adapter::referrers(NodeId, std::optional<std::string_view>,
                                                      std::optional<std::string_view>) const {
    return std::nullopt;
}

std::optional<std::vector<Candidate>> Adapter::descendants_named(NodeId, std::string_view) const {
    return std::nullopt;
}

std::optional<std::vector<Candidate>> Adapter::find_by_trait_value(NodeId, std::string_view, std::string_view,
                                                                   const Value&) const {
    return std::nullopt;
}

std::optional<StepCandidates> Adapter::children_for_step(NodeId node, const StepRequest& request) const {
    if (!request.name) return std::nullopt;
    StepCandidates out;
    out.applied.assign(request.tests.size(), 0);
    if (!request.descendants) {
        std::vector<NodeId> named = children_named(node, *request.name);
        out.candidates.reserve(named.size());
        for (NodeId n : named) out.candidates.emplace_back(n, 1);
        return out;
    }
    if (!request.tests.empty() && request.tests.front().form == 0 && request.tests.front().value) {
        const StepValueTest& test = request.tests.front();
        if (auto found = find_by_trait_value(node, *request.name, test.property, *test.value)) {
            out.candidates = std::move(*found);
            out.applied[0] = 1;
            return out;
        }
    }
    if (auto found = descendants_named(node, *request.name)) {
        out.candidates = std::move(*found);
        return out;
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> Adapter::node_at_path(std::span<const std::string>,
                                                               const StepRequest&) const {
    return std::nullopt;
}

std::optional<Estimate> Adapter::walk_path(std::span<const std::string>, const StepRequest&) const {
    return std::nullopt;
}

std::optional<std::uint64_t> Adapter::push_down(NodeId, const StepRequest&) const { return std::nullopt; }

std::optional<StepCount> Adapter::count_for_step(NodeId, const StepRequest&, std::size_t) const {
    return std::nullopt;
}

void Adapter::prefetch_properties(std::span<const NodeId>, std::span<const std::string>) const {}

void Adapter::prefetch(std::span<const NodeId>, std::uint8_t) const {}

std::uint64_t Adapter::quantifier_bound() const { return 32; }

std::optional<Value> Adapter::property_number(NodeId node, std::string_view name) const {
    const std::optional<Value> value = property(node, name);
    if (!value || !(value->is_text() || value->is_int() || value->is_float())) return std::nullopt;
    return value_to_number(*value);
}

std::optional<std::vector<std::uint32_t>> Adapter::property_classes(std::span<const NodeId>, std::string_view) const {
    return std::nullopt;
}

void Adapter::prefetch_subtree(NodeId, const std::vector<std::string>*) const {}

std::optional<Value> Adapter::aggregate_down(NodeId, const StepRequest&, std::string_view, std::string_view) const {
    return std::nullopt;
}

StreamedRows Adapter::stream_properties(NodeId, const StepRequest&, std::span<const std::string_view>,
                                        std::span<Value* const>, const RowReceiver&) const {
    return StreamedRows::Declined;
}

NodeIdentity Adapter::node_identity(NodeId) const { return {}; }

bool Adapter::contains(NodeId node) const {
    if (node == root()) return true;
    return guarded_membership(*this, node);
}

std::pair<std::vector<NodeIdentity>, std::uint32_t> Adapter::node_identities(NodeId node) const {
    return identity_list_of(node_identity(node));
}

std::optional<UnitReading> Adapter::parse_unit(std::string_view text) const { return normalize_unit_expr(text); }

std::pair<std::vector<NodeIdentity>, std::uint32_t> identity_list_of(NodeIdentity identity) {
    std::vector<NodeIdentity> out;
    if (identity.source || identity.node || identity.instant) out.push_back(std::move(identity));
    return {std::move(out), 0};
}

bool guarded_membership(const Adapter& adapter, NodeId node) {
    quiet_faults = true;
    bool member = false;
    try {
        member = adapter.parent(node).has_value() || adapter.name(node).has_value();
    } catch (const abi::__forced_unwind&) {
        quiet_faults = false;
        throw;
    } catch (...) {
        member = false;
    }
    quiet_faults = false;
    return member;
}

bool membership_test_active() { return quiet_faults; }

std::string node_path(const Adapter& adapter, NodeId node) {
    std::vector<std::string> names;
    // A parent chain longer than this can only be a cycle in a faulty adapter.
    for (std::size_t level = 0; level < kMaxPathLevels; ++level) {
        auto up = adapter.parent(node);
        if (!up) break;
        if (auto n = adapter.name(node)) names.push_back(std::move(*n));
        node = *up;
    }
    std::string out = "/";
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (it != names.rbegin()) out += '/';
        out += *it;
    }
    return out;
}

}  // namespace tolvo
