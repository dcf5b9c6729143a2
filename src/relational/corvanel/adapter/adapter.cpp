#include "relational/corvanel/adapter/adapter.h"

#include <algorithm>

#include "formats/json/reply.h"
#include "unicode/normalize.h"

namespace tolvo::corvanel {

namespace {

constexpr NodeId kStatesNode = 1;
constexpr NodeId kHeadNode = 2;
constexpr NodeId kEntriesNode = 3;
constexpr NodeId kPathsNode = 4;

std::string short_hash(const BlobHash& hash) { return domivel::hash_to_hex(hash).substr(0, 12); }

CorvanelNode make_node(std::optional<NodeId> parent, NodeKind kind, const BlobHash& state = {},
                       const EntryId& adapter_entry = {}, std::uint64_t adapter_index = 0, std::string label = {}) {
    CorvanelNode node;
    node.parent = parent;
    node.kind = kind;
    node.state = state;
    node.entry = adapter_entry;
    node.index = adapter_index;
    node.label = std::move(label);
    return node;
}

}  // namespace

std::expected<CorvanelAdapter, VaultError> CorvanelAdapter::open(const std::string& path, DecodeOptions decoding) {
    std::expected<Vault, VaultError> vault = Vault::open(path);
    if (!vault) return std::unexpected(std::move(vault.error()));
    // The head the index was brought to: the pinax may have moved since.
    const BlobHash head = vault->opened_head();
    return CorvanelAdapter(std::move(*vault), std::move(decoding), head);
}

CorvanelAdapter::CorvanelAdapter(Vault vault, DecodeOptions decoding, BlobHash head)
    : vault_(std::move(vault)), decoding_(std::move(decoding)), head_(head) {
    nodes_.push_back(make_node(std::nullopt, NodeKind::Root));
    nodes_.push_back(make_node(0, NodeKind::States));
    nodes_.push_back(make_node(0, NodeKind::Head, head));
    nodes_.push_back(make_node(0, NodeKind::Entries, head));
    nodes_.push_back(make_node(0, NodeKind::Paths, head));
}

const CorvanelNode* CorvanelAdapter::at(NodeId node) const { return node < nodes_.size() ? &nodes_[node] : nullptr; }

NodeId CorvanelAdapter::append(CorvanelNode node) const {
    nodes_.push_back(std::move(node));
    return nodes_.size() - 1;
}

NodeId CorvanelAdapter::intern_state(const BlobHash& hash) const {
    if (auto it = state_nodes_.find(hash); it != state_nodes_.end()) return it->second;
    const NodeId id = append(make_node(kStatesNode, NodeKind::State, hash));
    state_nodes_.emplace(hash, id);
    return id;
}

std::pair<NodeId, NodeId> CorvanelAdapter::state_dirs(NodeId state) const {
    if (const auto& cached = nodes_[state].children; cached && cached->size() >= 2) return {(*cached)[0], (*cached)[1]};
    const BlobHash hash = nodes_[state].state;
    const NodeId entries = append(make_node(state, NodeKind::Entries, hash));
    const NodeId paths = append(make_node(state, NodeKind::Paths, hash));
    nodes_[state].children = std::vector<NodeId>{entries, paths};
    return {entries, paths};
}

NodeId CorvanelAdapter::intern_entry(const BlobHash& state, const EntryId& adapter_entry) const {
    if (auto it = entry_nodes_.find({state, adapter_entry}); it != entry_nodes_.end()) return it->second;
    const NodeId parent = state == head_ ? kEntriesNode : state_dirs(intern_state(state)).first;
    const NodeId id = append(make_node(parent, NodeKind::Entry, state, adapter_entry, 0, entry_id_text(adapter_entry)));
    entry_nodes_.emplace(std::make_pair(state, adapter_entry), id);
    return id;
}

NodeId CorvanelAdapter::intern_fact(const EntryId& adapter_entry, std::size_t adapter_index) const {
    if (auto it = fact_nodes_.find({adapter_entry, adapter_index}); it != fact_nodes_.end()) return it->second;
    const NodeId parent = intern_entry(head_, adapter_entry);
    const NodeId id = append(make_node(parent, NodeKind::Fact, head_, adapter_entry, adapter_index));
    fact_nodes_.emplace(std::make_pair(adapter_entry, adapter_index), id);
    return id;
}

const ChainIndex& CorvanelAdapter::chain() const {
    if (!chain_) {
        auto built = std::make_shared<ChainIndex>();
        if (std::expected<StateChain, VaultError> states = vault_.state_chain(head_)) built->states = std::move(*states);
        for (std::size_t i = 0; i < built->states.size(); ++i) built->position_of.emplace(built->states[i].first, i);
        chain_ = std::move(built);
    }
    return *chain_;
}

std::optional<std::size_t> CorvanelAdapter::position(const BlobHash& state) const {
    const ChainIndex& c = chain();
    auto it = c.position_of.find(state);
    if (it == c.position_of.end()) return std::nullopt;
    return it->second;
}

const FactIndex& CorvanelAdapter::fact_index() const {
    if (!fact_index_) {
        const ChainIndex& c = chain();
        auto built = std::make_shared<FactIndex>();
        for (std::size_t p = c.states.size(); p-- > 0;) {
            const auto& [state_hash, state] = c.states[p];
            auto& added = built->added_by_state[state_hash];
            for (const BlobHash& hash : state.added_facts) {
                std::expected<std::string, VaultError> bytes = vault_.load_fact(hash);
                if (!bytes) continue;
                std::expected<FactRecord, VaultError> fact = parse_fact(*bytes);
                if (!fact) continue;
                if (fact->kind == "core/path") {
                    const json::JsonValue* path = json::member(fact->body, "path");
                    const json::JsonValue* linked = json::member(fact->body, "linked");
                    if (path && path->kind == json::JsonValue::Kind::String && linked &&
                        linked->kind == json::JsonValue::Kind::Bool)
                        built->path_facts.push_back(PathFact{nfc_text(path->text), p, fact->entry, linked->boolean});
                }
                std::vector<IndexedFact>& list = built->facts_by_entry[fact->entry];
                added.emplace_back(fact->entry, list.size());
                list.push_back(IndexedFact{std::move(fact->kind), std::move(fact->body), fact->entry, hash, p});
            }
        }
        fact_index_ = std::move(built);
    }
    return *fact_index_;
}

const PathsView& CorvanelAdapter::paths_view(const BlobHash& state) const {
    if (auto it = paths_views_.find(state); it != paths_views_.end()) return *it->second;
    auto view = std::make_shared<PathsView>();
    // The head's paths come from the index while it stands at the head; any other state's, and
    // the head's when another opening has moved the index on, from the facts.
    std::expected<std::vector<std::pair<std::string, std::string>>, VaultError> listed = std::unexpected(VaultError{});
    if (state == head_) listed = vault_.list_paths(std::nullopt);
    if (listed) {
        for (auto& [path, id] : *listed)
            if (std::expected<EntryId, VaultError> adapter_entry = parse_entry_id(id)) view->by_path.emplace(path, *adapter_entry);
    } else if (std::optional<std::size_t> p = position(state)) {
        // The adapter_index's rule: unlinking removes a path only while it names the
        // unlinking adapter_entry, so a state reads the same before and after it is
        // superseded.
        for (const PathFact& fact : fact_index().path_facts) {
            if (fact.position < *p) continue;
            if (fact.linked) view->by_path[fact.path] = fact.entry;
            else if (auto named = view->by_path.find(fact.path); named != view->by_path.end() && named->second == fact.entry)
                view->by_path.erase(named);
        }
    }
    for (const auto& [path, adapter_entry] : view->by_path) view->paths_of_entry[adapter_entry].push_back(path);
    return *paths_views_.emplace(state, std::move(view)).first->second;
}

bool CorvanelAdapter::holds_entry(const BlobHash& state, const EntryId& id, std::string_view name) const {
    if (state == head_) {
        std::expected<EntryId, VaultError> found = vault_.resolve_entry(name);
        if (found || found.error().kind != VaultError::Kind::Index) return found.has_value();
    }
    return !visible_facts(state, id).empty();
}

std::vector<const IndexedFact*> CorvanelAdapter::visible_facts(const BlobHash& state, const EntryId& adapter_entry) const {
    std::vector<const IndexedFact*> out;
    const std::optional<std::size_t> p = position(state);
    const FactIndex& adapter_index = fact_index();
    auto it = adapter_index.facts_by_entry.find(adapter_entry);
    if (!p || it == adapter_index.facts_by_entry.end()) return out;
    for (const IndexedFact& fact : it->second)
        if (fact.position >= *p) out.push_back(&fact);
    return out;
}

std::vector<NodeId> CorvanelAdapter::list_path_dir(NodeId node, const BlobHash& state, const std::string& prefix) const {
    const std::string search = prefix.empty() ? std::string() : prefix + "/";
    std::vector<NodeId> out;
    std::optional<std::string> last_dir;
    const PathsView& view = paths_view(state);
    for (auto it = view.by_path.lower_bound(search); it != view.by_path.end() && it->first.starts_with(search); ++it) {
        const std::string rest = it->first.substr(search.size());
        const std::size_t slash = rest.find('/');
        if (slash == std::string::npos) {
            out.push_back(append(make_node(node, NodeKind::Entry, state, it->second, 0, rest)));
            continue;
        }
        const std::string component = rest.substr(0, slash);
        // A path beginning with '/' would give a directory whose listing is
        // the whole tree again; such paths are listed by their full text.
        if (component.empty() && prefix.empty()) {
            out.push_back(append(make_node(node, NodeKind::Entry, state, it->second, 0, rest)));
            continue;
        }
        if (last_dir == component) continue;
        last_dir = component;
        out.push_back(append(make_node(node, NodeKind::PathDir, state, {}, 0,
                                          prefix.empty() ? component : prefix + "/" + component)));
    }
    nodes_[node].children = out;
    return out;
}

std::vector<NodeId> CorvanelAdapter::list_children(NodeId node) const {
    const CorvanelNode n = nodes_[node];
    switch (n.kind) {
        case NodeKind::States: {
            std::vector<NodeId> out;
            for (const auto& adapter_entry : chain().states) out.push_back(intern_state(adapter_entry.first));
            return out;
        }
        case NodeKind::Head: {
            const NodeId entries = append(make_node(kHeadNode, NodeKind::Entries, head_));
            const NodeId paths = append(make_node(kHeadNode, NodeKind::Paths, head_));
            return {entries, paths};
        }
        case NodeKind::State: {
            const auto [entries, paths] = state_dirs(node);
            return {entries, paths};
        }
        case NodeKind::Entries: {
            std::vector<NodeId> out;
            const std::optional<std::size_t> p = position(n.state);
            if (!p) return out;
            // The head's entries come from the adapter_index, so listing them reads no fact
            // blob; an adapter_index that cannot answer leaves it to the facts themselves.
            if (n.state == head_) {
                if (std::expected<std::vector<std::string>, VaultError> ids = vault_.list_entries()) {
                    for (const std::string& text : *ids)
                        if (std::expected<EntryId, VaultError> id = parse_entry_id(text))
                            out.push_back(intern_entry(n.state, *id));
                    return out;
                }
            }
            for (const auto& [adapter_entry, facts] : fact_index().facts_by_entry)
                if (std::any_of(facts.begin(), facts.end(), [&](const IndexedFact& f) { return f.position >= *p; }))
                    out.push_back(intern_entry(n.state, adapter_entry));
            return out;
        }
        case NodeKind::Paths: return list_path_dir(node, n.state, "");
        case NodeKind::PathDir: return list_path_dir(node, n.state, n.label);
        case NodeKind::Entry: {
            std::vector<NodeId> out;
            const std::optional<std::size_t> p = position(n.state);
            const FactIndex& adapter_index = fact_index();
            auto it = adapter_index.facts_by_entry.find(n.entry);
            if (!p || it == adapter_index.facts_by_entry.end()) return out;
            for (std::size_t i = 0; i < it->second.size(); ++i)
                if (it->second[i].position >= *p) out.push_back(intern_fact(n.entry, i));
            return out;
        }
        default: return {};
    }
}

std::vector<NodeId> CorvanelAdapter::children(NodeId node) const {
    const CorvanelNode* n = at(node);
    if (!n) return {};
    if (n->kind == NodeKind::Root) return {kStatesNode, kHeadNode, kEntriesNode, kPathsNode};
    if (n->kind == NodeKind::Fact) return {};
    if (n->children) return *n->children;
    std::vector<NodeId> out = list_children(node);
    nodes_[node].children = out;
    return out;
}

std::vector<NodeId> CorvanelAdapter::children_named(NodeId node, std::string_view name) const {
    const CorvanelNode* n = at(node);
    if (!n) return {};
    if (n->kind == NodeKind::States) {
        if (std::expected<BlobHash, VaultError> hash = vault_.resolve_state_ref(name)) return {intern_state(*hash)};
        return {};
    }
    if (n->kind == NodeKind::Entries) {
        const BlobHash state = n->state;
        std::expected<EntryId, VaultError> id = parse_entry_id(name);
        if (!id) return {};
        if (!holds_entry(state, *id, name)) return {};
        return {intern_entry(state, *id)};
    }
    std::vector<NodeId> out;
    for (NodeId child : children(node))
        if (this->name(child) == name) out.push_back(child);
    return out;
}

std::optional<std::string> CorvanelAdapter::name(NodeId node) const {
    const CorvanelNode* n = at(node);
    if (!n) return std::nullopt;
    switch (n->kind) {
        case NodeKind::Root: return std::nullopt;
        case NodeKind::States: return "states";
        case NodeKind::Head: return "head";
        case NodeKind::State: return domivel::hash_to_hex(n->state);
        case NodeKind::Entries: return "entries";
        case NodeKind::Paths: return "paths";
        case NodeKind::PathDir: {
            const std::size_t slash = n->label.rfind('/');
            return slash == std::string::npos ? n->label : n->label.substr(slash + 1);
        }
        case NodeKind::Entry: return n->label;
        case NodeKind::Fact: {
            const std::size_t adapter_index = n->index;
            if (const IndexedFact* fact = fact_of(node)) return domivel::hash_to_hex(fact->hash);
            return std::to_string(adapter_index);
        }
    }
    return std::nullopt;
}

std::optional<NodeId> CorvanelAdapter::parent(NodeId node) const {
    const CorvanelNode* n = at(node);
    return n ? n->parent : std::nullopt;
}

std::uint64_t CorvanelAdapter::quantifier_bound() const {
    return std::max<std::uint64_t>(chain().states.size(), 31) + 1;
}

std::string CorvanelAdapter::locator(NodeId node) const {
    std::vector<std::string> segments;
    for (std::optional<NodeId> at_node = node; at_node && *at_node < nodes_.size(); at_node = nodes_[*at_node].parent) {
        const CorvanelNode& n = nodes_[*at_node];
        if (n.kind == NodeKind::Root) continue;
        if (n.kind == NodeKind::State) segments.push_back(short_hash(n.state));
        else if (n.kind == NodeKind::Fact) {
            const IndexedFact* fact = fact_of(*at_node);
            segments.push_back(fact ? short_hash(fact->hash) : std::to_string(n.index));
        } else if (std::optional<std::string> nm = name(*at_node)) segments.push_back(std::move(*nm));
    }
    std::string out;
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) out += "/" + *it;
    return out.empty() ? "/" : out;
}

}  // namespace tolvo::corvanel
