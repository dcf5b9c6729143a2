#include "open/mount/adapter.h"

#include <algorithm>
#include <memory>

#include "exec/run/frame.h"

namespace tolvo {

namespace {

// What a source not opened yet, or one whose open failed, answers: a root
// and nothing below it.
class StandIn final : public Adapter {
public:
    std::vector<NodeId> children(NodeId) const override { return {}; }
    std::optional<std::string> name(NodeId) const override { return std::nullopt; }
    std::optional<NodeId> parent(NodeId) const override { return std::nullopt; }
    std::optional<Value> metadata(NodeId, std::string_view) const override { return std::nullopt; }
};

NodeId tag_of(std::size_t index) { return static_cast<NodeId>(index + 1) << kMountTagShift; }

bool is_scope_of(std::string_view scope, std::string_view name) {
    return scope.size() > name.size() + 1 && scope.front() == '/' && scope.substr(1, name.size()) == name &&
           scope[name.size() + 1] == '/';
}

}  // namespace

MountSource unopened_source(std::string name, std::string target,
                            std::function<std::expected<BoxedAdapter, std::string>()> open,
                            SourceEstimator estimator) {
    auto pending = std::make_unique<PendingSource>(PendingSource{std::move(open), std::move(estimator), std::nullopt});
    return MountSource{std::move(name), std::move(target), BoxedAdapter(std::make_unique<StandIn>()),
                       std::move(pending)};
}

const Adapter& MountAdapter::source_adapter(std::size_t index) const {
    MountSource& source = sources_[index];
    if (!source.pending) [[likely]]
        return source.adapter;
    if (!source.pending->failure) {
        std::expected<BoxedAdapter, std::string> opened = source.pending->open();
        if (opened) {
            // The box cannot be reassigned; the stand-in makes way for the source in place.
            std::destroy_at(&source.adapter);
            std::construct_at(&source.adapter, std::move(*opened));
            source.pending.reset();
            return source.adapter;
        }
        source.pending->failure = std::move(opened.error());
    }
    record_run_error(*source.pending->failure);
    return source.adapter;
}

std::expected<MountAdapter, std::string> MountAdapter::open(std::vector<MountSource> sources) {
    if (sources.size() > kMaxMountSources) {
        return std::unexpected(std::to_string(sources.size()) + " mounts; at most " +
                               std::to_string(kMaxMountSources) + " can be mounted together");
    }
    return MountAdapter(std::move(sources));
}

std::optional<MountAdapter::Routed> MountAdapter::route(NodeId node) const {
    const NodeId top = node >> kMountTagShift;
    // Only the mount issues tagged ids; one naming no source reads as the mount level.
    if (top == 0 || top > sources_.size()) return std::nullopt;
    const std::size_t index = static_cast<std::size_t>(top - 1);
    NodeId inner = node & kMountLowMask;
    if (inner == kMountLowMask) inner = source_adapter(index).root();
    return Routed{index, top << kMountTagShift, inner};
}

NodeId MountAdapter::source_root(std::size_t index) const {
    const NodeId root = source_adapter(index).root();
    // A root id too wide for the low bits travels as the all-ones form, which reads back as the root.
    return tag_of(index) | (root < kMountLowMask ? root : kMountLowMask);
}

std::optional<NodeId> MountAdapter::tagged(const Routed& routed, NodeId inner) const {
    if (inner < kMountLowMask) return routed.tag | inner;
    const MountSource& source = sources_[routed.index];
    if (inner == adapter_of(routed).root()) return routed.tag | kMountLowMask;
    record_run_error("mount: source '" + source.name + "' gave the node id " + std::to_string(inner) +
                     ", which does not fit in the 56 bits a mounted source's ids must fit in");
    return std::nullopt;
}

void MountAdapter::retag(const Routed& routed, std::vector<NodeId>& nodes) const {
    std::size_t kept = 0;
    for (NodeId node : nodes)
        if (std::optional<NodeId> id = tagged(routed, node)) nodes[kept++] = *id;
    nodes.resize(kept);
}

void MountAdapter::retag(const Routed& routed, std::vector<Link>& links) const {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const std::optional<NodeId> id = tagged(routed, links[i].node);
        if (!id) continue;
        links[i].node = *id;
        if (kept != i) links[kept] = std::move(links[i]);
        ++kept;
    }
    links.resize(kept);
}

void MountAdapter::retag(const Routed& routed, std::vector<Candidate>& candidates) const {
    std::size_t kept = 0;
    for (const Candidate& candidate : candidates)
        if (std::optional<NodeId> id = tagged(routed, candidate.first)) candidates[kept++] = {*id, candidate.second};
    candidates.resize(kept);
}

std::optional<std::pair<std::size_t, std::string_view>> MountAdapter::scoped_source(std::string_view scope) const {
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if (is_scope_of(scope, sources_[i].name)) return std::pair{i, scope.substr(sources_[i].name.size() + 1)};
    return std::nullopt;
}

NodeId MountAdapter::root() const { return 0; }

std::vector<NodeId> MountAdapter::children(NodeId node) const {
    const std::optional<Routed> at = route(node);
    if (!at) {
        std::vector<NodeId> roots;
        roots.reserve(sources_.size());
        for (std::size_t i = 0; i < sources_.size(); ++i) roots.push_back(source_root(i));
        return roots;
    }
    std::vector<NodeId> nodes = adapter_of(*at).children(at->inner);
    retag(*at, nodes);
    return nodes;
}

std::optional<std::string> MountAdapter::name(NodeId node) const {
    const std::optional<Routed> at = route(node);
    if (!at) return std::nullopt;
    if (at->inner == adapter_of(*at).root()) return sources_[at->index].name;
    return adapter_of(*at).name(at->inner);
}

bool MountAdapter::has_name(NodeId node, std::string_view name) const {
    const std::optional<Routed> at = route(node);
    if (!at) return false;
    if (at->inner == adapter_of(*at).root()) return sources_[at->index].name == name;
    return adapter_of(*at).has_name(at->inner, name);
}

std::optional<NodeId> MountAdapter::parent(NodeId node) const {
    const std::optional<Routed> at = route(node);
    if (!at) return std::nullopt;
    if (at->inner == adapter_of(*at).root()) return NodeId{0};
    const std::optional<NodeId> up = adapter_of(*at).parent(at->inner);
    if (!up) return std::nullopt;
    return tagged(*at, *up);
}

std::vector<std::string> MountAdapter::traits(NodeId node) const {
    const std::optional<Routed> at = route(node);
    return at ? adapter_of(*at).traits(at->inner) : std::vector<std::string>{};
}

std::optional<Value> MountAdapter::property(NodeId node, std::string_view name) const {
    const std::optional<Routed> at = route(node);
    return at ? adapter_of(*at).property(at->inner, name) : std::nullopt;
}

bool MountAdapter::property_into(NodeId node, std::string_view name, Value& place) const {
    const std::optional<Routed> at = route(node);
    return at && adapter_of(*at).property_into(at->inner, name, place);
}

std::optional<Value> MountAdapter::property_number(NodeId node, std::string_view name) const {
    const std::optional<Routed> at = route(node);
    return at ? adapter_of(*at).property_number(at->inner, name) : std::nullopt;
}

PropertyList MountAdapter::properties(NodeId node) const {
    const std::optional<Routed> at = route(node);
    return at ? adapter_of(*at).properties(at->inner) : PropertyList{};
}

bool MountAdapter::walks_for_references() const {
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if (!source_adapter(i).walks_for_references()) return false;
    return true;
}

std::optional<bool> MountAdapter::reference_presence(NodeId node, NodeId target) const {
    const std::optional<Routed> at = route(node);
    if (!at) return std::nullopt;
    const std::optional<Routed> other = route(target);
    if (other && other->index == at->index) return adapter_of(*at).reference_presence(at->inner, other->inner);
    if (adapter_of(*at).reference_property(at->inner)) return true;
    return std::nullopt;
}

std::vector<std::string> MountAdapter::reference_properties(NodeId node, NodeId target) const {
    const std::optional<Routed> at = route(node);
    if (!at) return {};
    const std::optional<Routed> other = route(target);
    if (other && other->index == at->index) return adapter_of(*at).reference_properties(at->inner, other->inner);
    std::vector<std::string> out;
    if (std::optional<std::string> property = adapter_of(*at).reference_property(at->inner))
        out.push_back(std::move(*property));
    return out;
}

bool MountAdapter::is_plain_property(NodeId node, std::string_view property) const {
    const std::optional<Routed> at = route(node);
    return at && adapter_of(*at).is_plain_property(at->inner, property);
}

std::optional<std::string> MountAdapter::reference_label(NodeId node) const {
    const std::optional<Routed> at = route(node);
    return at ? adapter_of(*at).reference_label(at->inner) : std::nullopt;
}

std::vector<std::string> MountAdapter::member_names(NodeId node) const {
    const std::optional<Routed> at = route(node);
    return at ? adapter_of(*at).member_names(at->inner) : std::vector<std::string>{};
}

bool MountAdapter::declares_references() const {
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if (source_adapter(i).declares_references()) return true;
    return false;
}

std::optional<std::vector<NodeId>> MountAdapter::find_by_value(std::string_view scope, std::string_view property,
                                                               const Value& value) const {
    const auto scoped = scoped_source(scope);
    if (!scoped) return std::nullopt;
    std::optional<std::vector<NodeId>> found =
        source_adapter(scoped->first).find_by_value(scoped->second, property, value);
    if (found) retag(Routed{scoped->first, tag_of(scoped->first), 0}, *found);
    return found;
}

std::optional<std::vector<NodeId>> MountAdapter::resolve_text(std::string_view scope, std::string_view property,
                                                              std::optional<std::string_view> label,
                                                              NodeId target) const {
    const std::optional<Routed> at = route(target);
    if (!at || !is_scope_of(scope, sources_[at->index].name)) return std::nullopt;
    std::optional<std::vector<NodeId>> found = adapter_of(*at).resolve_text(
        scope.substr(sources_[at->index].name.size() + 1), property, label, at->inner);
    if (found) retag(*at, *found);
    return found;
}

std::vector<NodeId> MountAdapter::non_tree_nodes() const {
    std::vector<NodeId> all;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        std::vector<NodeId> nodes = source_adapter(i).non_tree_nodes();
        retag(Routed{i, tag_of(i), 0}, nodes);
        all.insert(all.end(), nodes.begin(), nodes.end());
    }
    return all;
}

NodeId MountAdapter::child_host(NodeId node) const {
    const std::optional<Routed> at = route(node);
    if (!at) return node;
    return tagged(*at, adapter_of(*at).child_host(at->inner)).value_or(node);
}

std::vector<NodeId> MountAdapter::children_named(NodeId node, std::string_view name) const {
    const std::optional<Routed> at = route(node);
    if (!at) {
        std::vector<NodeId> roots;
        for (std::size_t i = 0; i < sources_.size(); ++i)
            if (sources_[i].name == name) roots.push_back(source_root(i));
        return roots;
    }
    std::vector<NodeId> nodes = adapter_of(*at).children_named(at->inner, name);
    retag(*at, nodes);
    return nodes;
}

bool MountAdapter::has_trait(NodeId node, std::string_view trait) const {
    const std::optional<Routed> at = route(node);
    return at && adapter_of(*at).has_trait(at->inner, trait);
}

std::optional<Value> MountAdapter::default_value(NodeId node) const {
    const std::optional<Routed> at = route(node);
    return at ? adapter_of(*at).default_value(at->inner) : std::nullopt;
}

std::optional<Value> MountAdapter::metadata(NodeId node, std::string_view key) const {
    const std::optional<Routed> at = route(node);
    return at ? adapter_of(*at).metadata(at->inner, key) : std::nullopt;
}

std::vector<std::string_view> MountAdapter::property_metadata_keys(NodeId node) const {
    const std::optional<Routed> at = route(node);
    return at ? adapter_of(*at).property_metadata_keys(at->inner) : std::vector<std::string_view>{};
}

std::vector<Link> MountAdapter::links(NodeId node) const {
    const std::optional<Routed> at = route(node);
    if (!at) return {};
    std::vector<Link> out = adapter_of(*at).links(at->inner);
    retag(*at, out);
    return out;
}

std::vector<Link> MountAdapter::backlinks(NodeId node) const {
    const std::optional<Routed> at = route(node);
    if (!at) return {};
    std::vector<Link> out = adapter_of(*at).backlinks(at->inner);
    retag(*at, out);
    return out;
}

std::optional<NodeId> MountAdapter::resolve(NodeId node, std::string_view property,
                                            std::optional<std::string_view> label) const {
    const std::optional<Routed> at = route(node);
    if (!at) return std::nullopt;
    const std::optional<NodeId> found = adapter_of(*at).resolve(at->inner, property, label);
    return found ? tagged(*at, *found) : std::nullopt;
}

std::optional<ExternalReference> MountAdapter::resolve_all(NodeId node, std::string_view property,
                                                           std::optional<std::string_view> label) const {
    const std::optional<Routed> at = route(node);
    return at ? adapter_of(*at).resolve_all(at->inner, property, label) : std::nullopt;
}

std::optional<NodeId> MountAdapter::node_at_pointer(NodeId node, std::string_view pointer) const {
    const std::optional<Routed> at = route(node);
    if (!at) return std::nullopt;
    const std::optional<NodeId> found = adapter_of(*at).node_at_pointer(at->inner, pointer);
    return found ? tagged(*at, *found) : std::nullopt;
}

std::optional<std::string> MountAdapter::reference_property(NodeId node) const {
    const std::optional<Routed> at = route(node);
    return at ? adapter_of(*at).reference_property(at->inner) : std::nullopt;
}

std::optional<std::string> MountAdapter::link_label(NodeId node, std::string_view property) const {
    const std::optional<Routed> at = route(node);
    return at ? adapter_of(*at).link_label(at->inner, property) : std::nullopt;
}

std::optional<Value> MountAdapter::link_property(NodeId source, std::string_view label, NodeId target,
                                                 std::string_view property) const {
    const std::optional<Routed> from = route(source);
    const std::optional<Routed> to = route(target);
    // A source is never asked about an id of another source.
    if (!from || !to || from->index != to->index) return std::nullopt;
    return adapter_of(*from).link_property(from->inner, label, to->inner, property);
}

std::optional<NodeId> MountAdapter::node_at_locator(std::string_view locator) const {
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if (std::optional<NodeId> found = source_adapter(i).node_at_locator(locator))
            return tagged(Routed{i, tag_of(i), 0}, *found);
    return std::nullopt;
}

std::optional<std::vector<NodeId>> MountAdapter::referrers(NodeId target, std::optional<std::string_view> property,
                                                           std::optional<std::string_view> label) const {
    const std::optional<Routed> at = route(target);
    if (!at) return std::nullopt;
    std::optional<std::vector<NodeId>> found = adapter_of(*at).referrers(at->inner, property, label);
    if (found) retag(*at, *found);
    return found;
}

std::optional<std::vector<Candidate>> MountAdapter::descendants_named(NodeId node, std::string_view name) const {
    const std::optional<Routed> at = route(node);
    if (!at) return std::nullopt;
    std::optional<std::vector<Candidate>> found = adapter_of(*at).descendants_named(at->inner, name);
    if (found) retag(*at, *found);
    return found;
}

std::optional<std::vector<Candidate>> MountAdapter::find_by_trait_value(NodeId node, std::string_view trait,
                                                                        std::string_view property,
                                                                        const Value& value) const {
    const std::optional<Routed> at = route(node);
    if (!at) return std::nullopt;
    std::optional<std::vector<Candidate>> found = adapter_of(*at).find_by_trait_value(at->inner, trait, property, value);
    if (found) retag(*at, *found);
    return found;
}

std::optional<StepCandidates> MountAdapter::children_for_step(NodeId node, const StepRequest& request) const {
    const std::optional<Routed> at = route(node);
    if (at) {
        std::optional<StepCandidates> found = adapter_of(*at).children_for_step(at->inner, request);
        if (found) retag(*at, found->candidates);
        return found;
    }
    if (!request.name || request.descendants) return std::nullopt;
    StepCandidates found;
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if (sources_[i].name == *request.name) found.candidates.emplace_back(source_root(i), 1);
    // No test is taken as already applied.
    found.applied.assign(request.tests.size(), 0);
    return found;
}

// A source's own roads below its nodes; the mount level holds no rows to give them.
std::optional<std::uint64_t> MountAdapter::push_down(NodeId node, const StepRequest& request) const {
    const std::optional<Routed> at = route(node);
    return at ? adapter_of(*at).push_down(at->inner, request) : std::nullopt;
}

std::optional<StepCount> MountAdapter::count_for_step(NodeId node, const StepRequest& request,
                                                      std::size_t keep) const {
    const std::optional<Routed> at = route(node);
    if (!at) return std::nullopt;
    std::optional<StepCount> counted = adapter_of(*at).count_for_step(at->inner, request, keep);
    if (counted) retag(*at, counted->first);
    return counted;
}

std::optional<Value> MountAdapter::aggregate_down(NodeId node, const StepRequest& request, std::string_view property,
                                                  std::string_view aggregate) const {
    const std::optional<Routed> at = route(node);
    return at ? adapter_of(*at).aggregate_down(at->inner, request, property, aggregate) : std::nullopt;
}

StreamedRows MountAdapter::stream_properties(NodeId node, const StepRequest& request,
                                             std::span<const std::string_view> names, std::span<Value* const> places,
                                             const RowReceiver& row) const {
    const std::optional<Routed> at = route(node);
    return at ? adapter_of(*at).stream_properties(at->inner, request, names, places, row) : StreamedRows::Declined;
}

void MountAdapter::prefetch_subtree(NodeId node, const std::vector<std::string>* reads) const {
    if (const std::optional<Routed> at = route(node)) adapter_of(*at).prefetch_subtree(at->inner, reads);
}

std::optional<std::vector<std::uint8_t>> MountAdapter::node_at_path(std::span<const std::string> names,
                                                                    const StepRequest& request) const {
    if (names.empty()) return std::nullopt;
    // The plan asks this before anything runs; a source not opened yet
    // evaluates nothing itself, and is not opened for the question.
    for (const MountSource& source : sources_)
        if (source.name == names.front())
            return source.pending ? std::nullopt : source.adapter.node_at_path(names.subspan(1), request);
    return std::nullopt;
}

void MountAdapter::prefetch(std::span<const NodeId> nodes, std::uint8_t kind) const {
    std::vector<std::vector<NodeId>> groups(sources_.size());
    for (NodeId node : nodes)
        if (const std::optional<Routed> at = route(node)) groups[at->index].push_back(at->inner);
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if (!groups[i].empty()) source_adapter(i).prefetch(groups[i], kind);
}

std::uint64_t MountAdapter::quantifier_bound() const {
    if (sources_.empty()) return 32;
    std::uint64_t bound = 0;
    for (std::size_t i = 0; i < sources_.size(); ++i) bound = std::max(bound, source_adapter(i).quantifier_bound());
    return bound;
}

bool MountAdapter::contains(NodeId node) const {
    if (node == 0) return true;
    const std::optional<Routed> at = route(node);
    return at && adapter_of(*at).contains(at->inner);
}

std::optional<UnitReading> MountAdapter::parse_unit(std::string_view text) const {
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if (std::optional<UnitReading> unit = source_adapter(i).parse_unit(text)) return unit;
    return std::nullopt;
}

}  // namespace tolvo
