// A fact vault as a tree: /states (the chain, newest first), /head, and the
// head's /entries and /paths; every state holds its own entries and paths,
// and every entry the facts visible in that state. Only the head is read at
// opening; the chain, the facts and the path views are read on first use and
// kept for the adapter's life. After opening nothing fails: a part of the
// vault that does not read is left out.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/encoding/encoding.h"
#include "relational/corvanel/vault.h"

namespace tolvo::corvanel {

enum class NodeKind : std::uint8_t { Root, States, Head, State, Entries, Paths, PathDir, Entry, Fact };

struct CorvanelNode {
    std::optional<NodeId> parent;
    NodeKind kind = NodeKind::Root;
    BlobHash state{};     // State: its hash; Entries, Paths, PathDir, Entry: the state shown
    EntryId entry{};      // Entry, Fact
    std::uint64_t index = 0;  // Fact: its place in the entry's facts
    std::string label;    // PathDir: its prefix; Entry: its name
    std::optional<std::vector<NodeId>> children;
};

struct ChainIndex {
    StateChain states;  // newest first
    std::map<BlobHash, std::size_t> position_of;
};

struct IndexedFact {
    std::string kind;
    json::JsonValue body;
    EntryId entry{};
    BlobHash hash{};
    std::size_t position = 0;
};

struct PathFact {
    std::string path;
    std::size_t position = 0;
    EntryId entry{};
    bool linked = false;
};

struct FactIndex {
    std::map<EntryId, std::vector<IndexedFact>> facts_by_entry;
    std::map<BlobHash, std::vector<std::pair<EntryId, std::size_t>>> added_by_state;
    std::vector<PathFact> path_facts;  // oldest first
};

struct PathsView {
    std::map<EntryId, std::vector<std::string>> paths_of_entry;
    std::map<std::string, EntryId> by_path;
};

class CorvanelAdapter final : public Adapter {
public:
    static std::expected<CorvanelAdapter, VaultError> open(const std::string& path, DecodeOptions decoding);

    std::vector<NodeId> children(NodeId node) const override;
    std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::vector<Link> links(NodeId node) const override;
    std::vector<Link> backlinks(NodeId node) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
    std::uint64_t quantifier_bound() const override;

    std::string locator(NodeId node) const;

private:
    CorvanelAdapter(Vault vault, DecodeOptions decoding, BlobHash head);

    const CorvanelNode* at(NodeId node) const;
    NodeId append(CorvanelNode node) const;
    NodeId intern_state(const BlobHash& hash) const;
    std::pair<NodeId, NodeId> state_dirs(NodeId state) const;
    NodeId intern_entry(const BlobHash& state, const EntryId& entry) const;
    NodeId intern_fact(const EntryId& entry, std::size_t index) const;
    const ChainIndex& chain() const;
    const FactIndex& fact_index() const;
    const PathsView& paths_view(const BlobHash& state) const;
    std::optional<std::size_t> position(const BlobHash& state) const;
    std::vector<NodeId> list_path_dir(NodeId node, const BlobHash& state, const std::string& prefix) const;
    std::vector<NodeId> list_children(NodeId node) const;
    const IndexedFact* fact_of(NodeId node) const;
    std::vector<const IndexedFact*> visible_facts(const BlobHash& state, const EntryId& entry) const;
    // Whether the entry existed in the state: the head's asked of the index, or of the facts
    // themselves where the index no longer stands at the head.
    bool holds_entry(const BlobHash& state, const EntryId& id, std::string_view name) const;
    std::optional<FactRecord> latest_fact_of_kind(const BlobHash& state, const EntryId& entry,
                                                  std::string_view kind) const;
    std::vector<std::string> entry_paths(const BlobHash& state, const EntryId& entry) const;
    std::optional<Value> state_property(const BlobHash& state, std::string_view name) const;
    std::optional<Value> entry_property(const CorvanelNode& node, std::string_view name) const;
    std::optional<Value> fact_property(const IndexedFact& fact, std::string_view name) const;
    std::optional<Value> instant_at(std::size_t position) const;

    Vault vault_;
    DecodeOptions decoding_;
    BlobHash head_;
    mutable std::vector<CorvanelNode> nodes_;
    mutable std::shared_ptr<const ChainIndex> chain_;
    mutable std::shared_ptr<const FactIndex> fact_index_;
    mutable std::map<BlobHash, NodeId> state_nodes_;
    mutable std::map<std::pair<BlobHash, EntryId>, NodeId> entry_nodes_;
    mutable std::map<std::pair<EntryId, std::size_t>, NodeId> fact_nodes_;
    mutable std::map<BlobHash, std::shared_ptr<const PathsView>> paths_views_;
};

}  // namespace tolvo::corvanel
