// A local git repository as a tree: the root holds "branches", "tags",
// "commits" and HEAD; a branch, a tag, HEAD and a commit answer like the
// commit they name (its properties, its parents as links, its root tree as
// children), and tree entries below them read as files. Every fact comes
// from the `git` program, read when first needed and kept for the adapter's
// life, so the adapter shows the repository as it was when each piece was
// first read.
#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <new>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/encoding/encoding.h"
#include "forges/git/repository.h"

namespace tolvo::git {

// The fixed containers below the root.
inline constexpr NodeId kBranchesNode = 1;
inline constexpr NodeId kTagsNode = 2;
inline constexpr NodeId kCommitsNode = 3;

enum class GitNodeKind : std::uint8_t { Root, Container, Ref, Commit, Entry };

// The texts are views into what the adapter keeps for its life (an entry's into the listing
// git printed), and a node's children a list in a table of its own, so that a tree of many
// entries is a few large blocks of small nodes.
struct GitNode {
    static constexpr std::uint32_t kUnlisted = ~std::uint32_t{0};

    NodeId parent = 0;      // none for the root
    std::string_view name;  // a container's or reference's name, a commit's full id, an entry's name
    std::string_view head;  // an entry's mode, type and object id, as its listing gave them
    const CommitRecord* record = nullptr;  // a reference's or commit's record, once read
    const std::string* id = nullptr;       // a reference's or commit's commit id
    std::uint32_t children = kUnlisted;    // the place of its children, once listed (for good)
    GitNodeKind kind = GitNodeKind::Root;
    bool tree = false;  // an entry of type "tree"

    std::string_view mode() const { return head_part(&TreeEntryView::mode); }
    std::string_view type() const { return head_part(&TreeEntryView::type); }
    std::string_view oid() const { return head_part(&TreeEntryView::oid); }

private:
    std::string_view head_part(std::string_view TreeEntryView::*part) const {
        const std::optional<TreeEntryView> split = split_tree_entry_head(head);
        return split ? (*split).*part : std::string_view{};
    }
};

// The nodes of an adapter, appended one at a time and never moved, in blocks of a fixed size whose
// memory is touched only as nodes fill it: a tree of many entries grows without copying the table
// or touching memory twice.
class GitNodeTable {
public:
    GitNodeTable() = default;
    GitNodeTable(GitNodeTable&& other) noexcept = default;
    GitNodeTable& operator=(GitNodeTable&& other) noexcept = default;
    GitNodeTable(const GitNodeTable&) = delete;
    GitNodeTable& operator=(const GitNodeTable&) = delete;

    std::size_t size() const { return size_; }
    GitNode& operator[](std::size_t at) { return block(at)[at % kBlock]; }
    const GitNode& operator[](std::size_t at) const { return block(at)[at % kBlock]; }
    GitNode& emplace_back(GitNode node = {});
    // Drops the nodes from `size` on.
    void truncate(std::size_t size) { size_ = std::min(size, size_); }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 15;
    struct Free {
        std::align_val_t alignment{};
        void operator()(GitNode* nodes) const;
    };
    GitNode* block(std::size_t at) const { return blocks_[at / kBlock].get(); }

    std::vector<std::unique_ptr<GitNode, Free>> blocks_;
    std::size_t size_ = 0;
};

// Bytes kept for an adapter's life and never moved, in large blocks, as the node table keeps its
// nodes: the texts of tree listings, which a large tree brings in many pieces.
class GitTextArena {
public:
    GitTextArena() = default;
    GitTextArena(GitTextArena&& other) noexcept = default;
    GitTextArena& operator=(GitTextArena&& other) noexcept = default;
    GitTextArena(const GitTextArena&) = delete;
    GitTextArena& operator=(const GitTextArena&) = delete;

    // A copy of `text` where it stays.
    std::string_view keep(std::string_view text);
    // Where the arena ends now, and a return to it, dropping what was kept after.
    struct Mark {
        std::size_t blocks = 0;
        std::size_t used = 0;
    };
    Mark mark() const { return Mark{blocks_.size(), used_}; }
    void truncate(Mark mark);

private:
    struct Free {
        std::align_val_t alignment{};
        void operator()(char* bytes) const;
    };
    std::vector<std::unique_ptr<char, Free>> blocks_;
    std::size_t room_ = 0;  // the size of the last block
    std::size_t used_ = 0;  // what the last block holds
};

// The fields of a commit's record that reads of these properties of it need.
CommitFields commit_fields_read_by(std::span<const std::string> properties);

class GitAdapter final : public Adapter {
public:
    // The text after "git:" names the directory, as git's -C reads it; the
    // options decode blob texts. Only git's own test of the directory runs.
    static std::expected<GitAdapter, GitError> open(std::string_view dir, DecodeOptions decode);

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    bool has_trait(NodeId node, std::string_view trait) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    std::optional<bool> reference_presence(NodeId node, NodeId target) const override;
    std::vector<std::string> reference_properties(NodeId node, NodeId target) const override;
    std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<std::string_view> property_metadata_keys(NodeId node) const override;
    std::vector<Link> links(NodeId node) const override;
    std::vector<Link> backlinks(NodeId node) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
    std::optional<std::string> reference_property(NodeId node) const override;
    std::optional<std::vector<NodeId>> referrers(NodeId target, std::optional<std::string_view> property,
                                                 std::optional<std::string_view> label) const override;
    void prefetch_properties(std::span<const NodeId> nodes, std::span<const std::string> properties) const override;
    NodeIdentity node_identity(NodeId node) const override;
    void prefetch_subtree(NodeId node, const std::vector<std::string>* reads) const override;
    void prefetch(std::span<const NodeId> nodes, std::uint8_t kind) const override;
    // A leading pick of the commits reads just the commits it keeps, while they are not listed.
    std::optional<StepCandidates> children_for_step(NodeId node, const StepRequest& request) const override;
    // The commits' listed properties (their hash and the fields a listing reads), each commit's row
    // handed over as git writes its record, while nothing of the history is held yet: the rows
    // come as the walk over the listing would give them, and the listing is then held as that walk
    // would have left it.
    StreamedRows stream_properties(NodeId node, const StepRequest& request, std::span<const std::string_view> names,
                                   std::span<Value* const> places, const RowReceiver& row) const override;

    // "/" and the names from the top down, a commit by its first seven characters.
    std::string locator(NodeId node) const;
    // The name as the table keeps it: a tree of many entries is named without a copy of each.
    bool append_name(NodeId node, std::string& out) const override;

private:
    GitAdapter(std::string dir, DecodeOptions decode);

    const GitNode* node_at(NodeId node) const;
    NodeId append(GitNode node) const;
    // The node of the commit `id` names, made at its first mention.
    NodeId intern_commit(const std::string& id) const;
    // The same for an id kept where it stays for the adapter's life, which the node then names.
    NodeId intern_kept_commit(const std::string& id) const;
    // The commit nodes by id, every commit node in it.
    std::unordered_map<std::string_view, NodeId>& commit_index() const;
    // The first `count` commits of the history as read, their records kept on their nodes.
    std::vector<NodeId> history_nodes(std::size_t count) const;
    std::optional<std::string> commit_id_of(NodeId node) const;
    // The same in the table itself: valid only until the table grows.
    const std::string* commit_id_at(NodeId node) const;
    // The record of the commit a reference or commit node names; nothing when it cannot be read.
    // It may lack the fields a listing did not ask.
    const CommitRecord* record_of(NodeId node) const;
    // The same holding `fields` (none of them the message), read now when the listing left one
    // out; nothing when they cannot be read.
    const CommitRecord* record_with(NodeId node, CommitFields fields) const;
    // The same holding the parents, read for a walk with those of the commits they reach.
    const CommitRecord* parents_record(NodeId node) const;
    // The listing of the commits, its records holding `fields`; nothing when git failed.
    std::optional<std::vector<NodeId>> commit_listing(CommitFields fields) const;
    std::optional<std::vector<NodeId>> listing(NodeId node) const;
    std::optional<std::vector<NodeId>> tree_listing(NodeId node, const std::string& tree) const;
    // The text, kept where it stays for the adapter's life.
    const std::string& keep(std::string text) const;
    // The node's children once listed, else none; valid until the next list is kept.
    const std::vector<NodeId>* listed_children(NodeId node) const;
    void keep_children(NodeId node, std::vector<NodeId> ids) const;
    std::optional<std::string> tree_of(NodeId node) const;
    // An entry named `name` (its path's last part) made in place at the table's end.
    NodeId append_entry(NodeId parent, std::string_view name, const TreeEntryView& entry) const;
    std::vector<std::string> children_of(const std::string& id) const;
    bool is_changed_entry(NodeId node) const;
    const std::unordered_set<std::string>& changed_set(const std::string& id) const;

    DecodeOptions decode_;
    mutable Repository repo_;
    mutable GitNodeTable nodes_;
    // What the nodes' texts view: listings and ids, never moved once kept.
    mutable std::deque<std::string> texts_;
    mutable GitTextArena listings_;
    mutable std::vector<std::vector<NodeId>> lists_;
    // Keyed by the ids the nodes name; read through commit_index, which first takes in the
    // nodes of `unindexed_`.
    mutable std::unordered_map<std::string_view, NodeId> commit_ids_;
    // The commit nodes [first, second) that a listing made without putting them in the index.
    mutable std::pair<NodeId, NodeId> unindexed_;
    // Per commit, its changed paths and every directory above them.
    mutable std::unordered_map<std::string, std::unordered_set<std::string>> changed_sets_;
    // How many entries the last tree git listed whole held (none after one made from its tree
    // objects): after a large one the next is listed in several runs at once without counting it
    // first.
    mutable std::optional<std::size_t> last_tree_entries_;
};

}  // namespace tolvo::git
