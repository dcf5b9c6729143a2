#include "forges/git/adapter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include <sys/mman.h>

#include "exec/run/frame.h"

namespace tolvo::git {

namespace {

GitNode container(std::string_view name) {
    GitNode node;
    node.parent = 0;
    node.kind = GitNodeKind::Container;
    node.name = name;
    return node;
}

}  // namespace

static_assert(std::is_trivially_destructible_v<GitNode>, "the node table never destroys its nodes");

namespace {

// A block of `bytes` whose memory is touched only as it is written; past the first block of a
// table, a large one asked in pages of its size, where the system has them, so that filling it
// takes a single fault.
constexpr std::size_t kLargeBlock = std::size_t{1} << 21;

// Through operator new, as every other allocation of the module goes, so that running out of
// memory here is a MemoryError like any other; `alignment` is what the block is freed with.
void* raw_block(std::size_t bytes, bool first, std::align_val_t& alignment) {
    const bool large = !first && bytes % kLargeBlock == 0;
    alignment = std::align_val_t{large ? kLargeBlock : alignof(std::max_align_t)};
    void* memory = ::operator new(bytes, alignment);
    if (large) ::madvise(memory, bytes, MADV_HUGEPAGE);
    return memory;
}

}  // namespace

void GitNodeTable::Free::operator()(GitNode* nodes) const { ::operator delete(nodes, alignment); }

GitNode& GitNodeTable::emplace_back(GitNode node) {
    if (size_ == blocks_.size() * kBlock) {
        // Room for the block's place first: once the block is had, nothing can fail.
        blocks_.reserve(blocks_.size() + 1);
        Free free;
        void* memory = raw_block(kBlock * sizeof(GitNode), blocks_.empty(), free.alignment);
        blocks_.emplace_back(static_cast<GitNode*>(memory), free);
    }
    GitNode* made = new (&block(size_)[size_ % kBlock]) GitNode(node);
    ++size_;
    return *made;
}

void GitTextArena::Free::operator()(char* bytes) const { ::operator delete(bytes, alignment); }

std::string_view GitTextArena::keep(std::string_view text) {
    // An empty text needs no room, and there may be no block yet to point into.
    if (text.empty()) return {};
    if (room_ - used_ < text.size()) {
        const bool first = blocks_.empty();
        // The first block is small, for an adapter that lists little.
        const std::size_t block = first ? std::size_t{1} << 16 : kLargeBlock;
        const std::size_t room =
            text.size() <= block ? block : (text.size() + kLargeBlock - 1) / kLargeBlock * kLargeBlock;
        // The arena changes only once the new block is had: a failed allocation leaves the last
        // block and its room as they were.
        blocks_.reserve(blocks_.size() + 1);
        Free free;
        void* memory = raw_block(room, first, free.alignment);
        blocks_.emplace_back(static_cast<char*>(memory), free);
        room_ = room;
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return std::string_view(at, text.size());
}

void GitTextArena::truncate(Mark mark) {
    if (mark.blocks < blocks_.size()) {
        blocks_.resize(mark.blocks);
        // The block the mark was in is full for later texts: what it held after the mark is
        // dropped, and its room is not known here.
        room_ = used_ = 0;
        return;
    }
    used_ = std::min(used_, mark.used);
}

GitAdapter::GitAdapter(std::string dir, DecodeOptions decode) : decode_(std::move(decode)), repo_(std::move(dir)) {
    nodes_.emplace_back();
    nodes_.emplace_back(container("branches"));
    nodes_.emplace_back(container("tags"));
    nodes_.emplace_back(container("commits"));
}

std::expected<GitAdapter, GitError> GitAdapter::open(std::string_view dir, DecodeOptions decode) {
    GitAdapter adapter{std::string(dir), std::move(decode)};
    if (std::expected<void, GitError> probed = adapter.repo_.probe(); !probed)
        return std::unexpected(std::move(probed.error()));
    return adapter;
}

const GitNode* GitAdapter::node_at(NodeId node) const { return node < nodes_.size() ? &nodes_[node] : nullptr; }

NodeId GitAdapter::append(GitNode node) const {
    nodes_.emplace_back(node);
    return nodes_.size() - 1;
}

const std::string& GitAdapter::keep(std::string text) const { return texts_.emplace_back(std::move(text)); }

const std::vector<NodeId>* GitAdapter::listed_children(NodeId node) const {
    const std::uint32_t at = nodes_[node].children;
    return at == GitNode::kUnlisted ? nullptr : &lists_[at];
}

void GitAdapter::keep_children(NodeId node, std::vector<NodeId> ids) const {
    // The node names its list only once the list is kept.
    lists_.push_back(std::move(ids));
    nodes_[node].children = static_cast<std::uint32_t>(lists_.size() - 1);
}

std::unordered_map<std::string_view, NodeId>& GitAdapter::commit_index() const {
    if (unindexed_.first != unindexed_.second) {
        commit_ids_.reserve(commit_ids_.size() + (unindexed_.second - unindexed_.first));
        for (NodeId node = unindexed_.first; node < unindexed_.second; ++node)
            commit_ids_.try_emplace(*nodes_[node].id, node);
        unindexed_ = {};
    }
    return commit_ids_;
}

NodeId GitAdapter::intern_commit(const std::string& id) const {
    const std::unordered_map<std::string_view, NodeId>& index = commit_index();
    if (const auto found = index.find(id); found != index.end()) return found->second;
    return intern_kept_commit(keep(id));
}

NodeId GitAdapter::intern_kept_commit(const std::string& id) const {
    std::unordered_map<std::string_view, NodeId>& index = commit_index();
    if (const auto found = index.find(id); found != index.end()) return found->second;
    GitNode node;
    node.parent = kCommitsNode;
    node.kind = GitNodeKind::Commit;
    node.name = id;
    node.id = &id;
    // Indexed once made: an index entry never names a node that is not there. A node the index
    // could not take is one no id reaches, and the next mention makes another.
    const NodeId made = append(std::move(node));
    index.emplace(id, made);
    return made;
}

const std::string* GitAdapter::commit_id_at(NodeId node) const {
    const GitNode* found = node_at(node);
    return found == nullptr ? nullptr : found->id;
}

std::optional<std::string> GitAdapter::commit_id_of(NodeId node) const {
    const std::string* id = commit_id_at(node);
    if (id == nullptr) return std::nullopt;
    return *id;
}

// Kept in the node, so that a walk over the history asks the repository once per commit.
const CommitRecord* GitAdapter::record_of(NodeId node) const {
    const std::string* id = commit_id_at(node);
    if (id == nullptr) return nullptr;
    if (nodes_[node].record == nullptr) nodes_[node].record = repo_.commit_record(*id);
    return nodes_[node].record;
}

void GitAdapter::prefetch(std::span<const NodeId> nodes, std::uint8_t kind) const {
    // A commit's links out are its parents, read with those of the commits they reach.
    if (kind != 0) return;
    std::vector<const std::string*> ids;
    for (const NodeId node : nodes)
        if (const std::string* id = commit_id_at(node); id != nullptr && nodes_[node].record == nullptr)
            ids.push_back(id);
    repo_.read_ancestry(ids);
}

const CommitRecord* GitAdapter::parents_record(NodeId node) const {
    if (const std::string* id = commit_id_at(node); id != nullptr && nodes_[node].record == nullptr)
        repo_.read_ancestry(std::span<const std::string* const>(&id, 1));
    return record_with(node, kParentsField);
}

const CommitRecord* GitAdapter::record_with(NodeId node, CommitFields fields) const {
    const CommitRecord* record = record_of(node);
    if (record == nullptr || (record->read & fields) == fields) return record;
    repo_.complete_records(fields);
    return (record->read & fields) == fields ? record : nullptr;
}

NodeId GitAdapter::append_entry(NodeId parent, std::string_view name, const TreeEntryView& entry) const {
    GitNode& made = nodes_.emplace_back();
    made.parent = parent;
    made.kind = GitNodeKind::Entry;
    made.name = name;
    made.head = entry.head;
    made.tree = entry.type == "tree";
    return nodes_.size() - 1;
}

// The entries of a tree, as new nodes under `node`; no reference into the
// table is held while git runs or the table grows.
std::optional<std::vector<NodeId>> GitAdapter::tree_listing(NodeId node, const std::string& tree) const {
    std::optional<std::string> listed = repo_.list_tree(tree);
    if (!listed) return std::nullopt;
    const std::vector<TreeEntryView> entries = parse_tree_entry_views(keep(std::move(*listed)));
    std::vector<NodeId> ids;
    ids.reserve(entries.size());
    for (const TreeEntryView& entry : entries) ids.push_back(append_entry(node, entry.name, entry));
    return ids;
}

// The tree a commit, a reference or a directory entry lists; nothing for
// any other node, or when the commit cannot be read.
std::optional<std::string> GitAdapter::tree_of(NodeId node) const {
    const GitNode* found = node_at(node);
    if (found == nullptr) return std::nullopt;
    if (found->kind == GitNodeKind::Entry) {
        if (!found->tree) return std::nullopt;
        return std::string(found->oid());
    }
    const CommitRecord* record = record_with(node, kTreeField);
    if (record == nullptr) return std::nullopt;
    return record->tree;
}

// The node's children as first computed; nothing when git failed, so that
// the next request asks again.
std::optional<std::vector<NodeId>> GitAdapter::listing(NodeId node) const {
    const GitNodeKind kind = nodes_[node].kind;
    if (kind == GitNodeKind::Root) {
        std::vector<NodeId> ids{kBranchesNode, kTagsNode, kCommitsNode};
        std::optional<std::string> head = repo_.head_target();
        // A repository that cannot be read is no root without HEAD: nothing is kept of it.
        if (!head && run_failed()) return std::nullopt;
        if (head) {
            GitNode made;
            made.parent = 0;
            made.kind = GitNodeKind::Ref;
            made.name = "HEAD";
            made.id = &keep(std::move(*head));
            ids.push_back(append(std::move(made)));
        }
        return ids;
    }
    if (node == kBranchesNode || node == kTagsNode) {
        std::optional<std::vector<RefLine>> refs = repo_.list_refs(node == kBranchesNode ? "refs/heads" : "refs/tags");
        if (!refs) return std::nullopt;
        std::vector<NodeId> ids;
        for (RefLine& ref : *refs) {
            GitNode made;
            made.parent = node;
            made.kind = GitNodeKind::Ref;
            made.name = keep(std::move(ref.name));
            made.id = &keep(std::move(ref.target));
            ids.push_back(append(std::move(made)));
        }
        return ids;
    }
    if (node == kCommitsNode) return commit_listing(kListedCommitFields);
    const std::optional<std::string> tree = tree_of(node);
    if (!tree) return std::nullopt;
    return tree_listing(node, *tree);
}

std::optional<std::vector<NodeId>> GitAdapter::commit_listing(CommitFields fields) const {
    const std::vector<const std::string*>* history = repo_.read_commit_stream(fields);
    if (history == nullptr) return std::nullopt;
    return history_nodes(history->size());
}

std::vector<NodeId> GitAdapter::history_nodes(std::size_t count) const {
    // The ids stay where the repository keeps them, which the nodes name without a copy of each.
    const std::vector<const std::string*>& history = repo_.history();
    std::vector<NodeId> ids;
    ids.reserve(count);
    const std::span<const CommitRecord* const> records = repo_.history_records();
    if (commit_ids_.empty() && unindexed_.first == unindexed_.second) {
        // No commit has a node yet, and git lists each commit of a walk once: the nodes are made
        // in a row, and put in the index only when it is next asked, which a query that reads
        // only the listing's fields never does.
        const NodeId first = nodes_.size();
        for (std::size_t i = 0; i < count; ++i) {
            GitNode node;
            node.parent = kCommitsNode;
            node.kind = GitNodeKind::Commit;
            node.name = *history[i];
            node.id = history[i];
            node.record = records[i];
            ids.push_back(append(std::move(node)));
        }
        unindexed_ = {first, nodes_.size()};
        return ids;
    }
    commit_index().reserve(commit_ids_.size() + count);
    for (std::size_t i = 0; i < count; ++i) {
        const NodeId id = intern_kept_commit(*history[i]);
        // The record the history brought, kept without looking it up again.
        if (nodes_[id].record == nullptr) nodes_[id].record = records[i];
        ids.push_back(id);
    }
    return ids;
}

std::optional<StepCandidates> GitAdapter::children_for_step(NodeId node, const StepRequest& request) const {
    if (node != kCommitsNode || request.name || request.descendants || listed_children(node) != nullptr)
        return Adapter::children_for_step(node, request);
    // Told what the rest of the query reads of the commits, git is asked only those fields.
    const CommitFields fields = request.reads ? commit_fields_read_by(*request.reads) : kListedCommitFields;
    StepCandidates answer;
    if (request.leading && request.tests.empty()) {
        // The commits after those the pick keeps are read only when a later step lists them all.
        const std::optional<std::size_t> read = repo_.read_commit_prefix(*request.leading, fields);
        if (!read) return answer;
        for (const NodeId id : history_nodes(*read)) answer.candidates.emplace_back(id, 1);
        return answer;
    }
    if (!request.reads) return Adapter::children_for_step(node, request);
    std::optional<std::vector<NodeId>> ids = commit_listing(fields);
    answer.applied.assign(request.tests.size(), 0);
    if (!ids) return answer;
    answer.candidates.reserve(ids->size());
    for (const NodeId id : *ids) answer.candidates.emplace_back(id, 1);
    keep_children(node, std::move(*ids));
    return answer;
}

namespace {

// The most git runs that list one tree at once.
constexpr std::size_t kListingRuns = 6;
// The fewest entries of a tree for which listing it in several runs pays for the runs, and the
// fewest objects of a repository that may hold such a tree.
constexpr std::size_t kFanOutEntries = 20000;
// The most tree objects of a tree's folders read to count it, each distinct one once: past them it
// is taken as large and listed by git, short of them it is made from what was read.
constexpr std::size_t kCountedFolders = 64;

}  // namespace

// A walk below a tree not listed yet reads the whole tree while git lists it, a commit's top
// folders in several runs at once, and fills every directory of it, as listing each of them would.
void GitAdapter::prefetch_subtree(NodeId node, const std::vector<std::string>*) const {
    const GitNode* found = node_at(node);
    if (found == nullptr || found->children != GitNode::kUnlisted || found->kind == GitNodeKind::Root ||
        found->kind == GitNodeKind::Container)
        return;
    const std::size_t first = nodes_.size();
    const std::size_t first_list = lists_.size();
    const GitTextArena::Mark first_text = listings_.mark();
    // Whatever ends the listing short of keeping it (memory running out among them), what it made
    // goes: nothing of it was handed out.
    struct Undo {
        const GitAdapter& self;
        std::size_t nodes;
        std::size_t lists;
        GitTextArena::Mark text;
        bool kept = false;
        ~Undo() {
            if (kept) return;
            self.nodes_.truncate(nodes);
            self.lists_.erase(self.lists_.begin() + static_cast<std::ptrdiff_t>(lists), self.lists_.end());
            self.listings_.truncate(text);
        }
    } undo{*this, first, first_list, first_text};
    // The folders open at this point of a listing, outermost first, by their paths: git lists a
    // folder just before what it holds, so an entry's folder is one of them. A listing of another
    // form leaves nothing made, and the walk lists one folder at a time. A folder's children
    // gather in its slot, whose room later folders at that depth reuse, and are kept in a list of
    // their exact size once the listing leaves the folder.
    struct OpenFolder {
        std::string_view path;
        NodeId id = 0;
        std::vector<NodeId> children;
    };
    struct Fill {
        std::vector<OpenFolder> open;
        std::size_t depth = 0;  // open[0, depth) are open
        // A listing of some top folders only: those folders, by their place among the top's
        // entries, in its order.
        std::vector<std::size_t> tops;
        std::size_t next_top = 0;
        bool grouped = false;
    };
    std::vector<NodeId> top;
    bool recognised = true;
    // When the top is listed apart from its folders, its entries are made as a single listing of
    // the whole tree meets them: each one once what comes before it is made, so that ids increase
    // in the order a walk goes through the tree.
    std::vector<TreeEntryView> top_entries;
    std::size_t next_entry = 0;
    auto make_tops_to = [&](std::size_t end) {
        for (; next_entry < end; ++next_entry)
            top.push_back(append_entry(node, top_entries[next_entry].name, top_entries[next_entry]));
    };
    auto close_to = [&](Fill& fill, std::size_t kept) {
        for (; fill.depth > kept; --fill.depth) {
            OpenFolder& folder = fill.open[fill.depth - 1];
            keep_children(folder.id, std::vector<NodeId>(folder.children.begin(), folder.children.end()));
            folder.children.clear();
        }
    };
    auto open_folder = [](Fill& fill, std::string_view path, NodeId id) {
        if (fill.depth == fill.open.size()) fill.open.emplace_back();
        fill.open[fill.depth].path = path;
        fill.open[fill.depth].id = id;
        ++fill.depth;
    };
    auto visit = [&](Fill& fill, const TreeEntryView& entry) {
        if (!recognised) return;
        const std::string_view path = entry.name;
        const std::size_t slash = path.rfind('/');
        if (slash == std::string_view::npos) {
            close_to(fill, 0);
            if (fill.grouped) {
                // A top folder this listing was asked for, next in its order.
                if (fill.next_top == fill.tops.size() || top_entries[fill.tops[fill.next_top]].name != path ||
                    entry.type != "tree" || fill.tops[fill.next_top] < next_entry) {
                    recognised = false;
                    return;
                }
                make_tops_to(fill.tops[fill.next_top++] + 1);
                open_folder(fill, path, top.back());
                return;
            }
            const NodeId id = append_entry(node, path, entry);
            top.push_back(id);
            if (nodes_[id].tree) open_folder(fill, path, id);
            return;
        }
        const std::string_view folder = path.substr(0, slash);
        while (fill.depth > 0 && fill.open[fill.depth - 1].path != folder) close_to(fill, fill.depth - 1);
        if (fill.depth == 0) {
            recognised = false;
            return;
        }
        const NodeId id = append_entry(fill.open[fill.depth - 1].id, path.substr(slash + 1), entry);
        fill.open[fill.depth - 1].children.push_back(id);
        if (nodes_[id].tree) open_folder(fill, path, id);
    };
    // Each text is kept before its entries view it.
    auto take_kept = [&](Fill& fill, std::string_view text) {
        for_each_tree_entry(text, [&](const TreeEntryView& entry) { visit(fill, entry); });
    };
    auto take_back = [&]() {
        nodes_.truncate(first);
        lists_.erase(lists_.begin() + static_cast<std::ptrdiff_t>(first_list), lists_.end());
        listings_.truncate(first_text);
        top.clear();
        top_entries.clear();
        next_entry = 0;
        recognised = true;
    };
    // The entries of a tree read whole from its tree objects (by id, the top's under the empty
    // id), made as a listing of it whole meets them: each folder just before what it holds, a
    // tree object held under many paths made under each. False where they make no listing git
    // would write (a folder's tree missing, a name holding "/"), what was made left to take_back.
    auto make_from_trees = [&](const std::unordered_map<std::string, std::string>& trees) {
        // Each tree object's entries once, viewing its text where it stays.
        std::unordered_map<std::string_view, std::vector<TreeEntryView>> entries;
        for (const auto& [id, text] : trees) {
            std::string decoded;
            std::vector<TreeEntryView>& list = entries[id];
            for_each_tree_entry(listings_.keep(as_text(text, decoded)),
                                [&list](const TreeEntryView& entry) { list.push_back(entry); });
        }
        // No path goes through more folders than there are tree objects.
        const std::size_t deepest = trees.size();
        const auto make = [&](const auto& self, const std::vector<TreeEntryView>& list, NodeId parent,
                              std::vector<NodeId>& made, std::size_t depth) -> bool {
            made.reserve(list.size());
            for (const TreeEntryView& entry : list) {
                if (entry.name.find('/') != std::string_view::npos) return false;
                const NodeId id = append_entry(parent, entry.name, entry);
                made.push_back(id);
                if (!nodes_[id].tree) continue;
                const auto below = entries.find(entry.oid);
                if (below == entries.end() || depth == deepest) return false;
                std::vector<NodeId> children;
                if (!self(self, below->second, id, children, depth + 1)) return false;
                keep_children(id, std::move(children));
            }
            return true;
        };
        const auto top_entries = entries.find(std::string_view());
        return top_entries != entries.end() && make(make, top_entries->second, node, top, 1);
    };
    // The top of a commit's tree, then its folders in groups, each group listed by a run of its
    // own, all at once; false when git cannot list it so, or a listing is of another form.
    using Listing = Repository::Listing;
    auto fan_out = [&](const std::string& commit) {
        std::optional<std::string> raw = repo_.list_commit_top(commit);
        if (!raw) return Listing::Refused;
        std::string decoded;
        const std::string_view text = listings_.keep(as_text(*raw, decoded));
        for_each_tree_entry(text, [&](const TreeEntryView& entry) { top_entries.push_back(entry); });
        // The folders go back to git by their names as stored, which the entries show decoded.
        std::vector<std::string_view> names;
        for_each_tree_entry(*raw, [&names](const TreeEntryView& entry) {
            if (entry.type == "tree") names.push_back(entry.name);
        });
        std::vector<std::size_t> folders;
        for (std::size_t k = 0; k < top_entries.size(); ++k) {
            if (top_entries[k].name.find('/') != std::string_view::npos) return Listing::Refused;
            if (top_entries[k].type == "tree") folders.push_back(k);
        }
        if (names.size() != folders.size()) return Listing::Refused;
        if (folders.empty()) {
            make_tops_to(top_entries.size());
            return Listing::Listed;
        }
        const std::size_t runs = std::min(folders.size(), kListingRuns);
        std::vector<Fill> fills(runs);
        std::vector<std::vector<std::string>> groups(runs);
        for (std::size_t k = 0; k < folders.size(); ++k) {
            const std::size_t group = k * runs / folders.size();
            fills[group].grouped = true;
            fills[group].tops.push_back(folders[k]);
            groups[group].emplace_back(names[k]);
        }
        // The groups are read in their order, as one run would list them, so that the tree is
        // made in the order a walk goes through it: a later group's texts wait while an earlier
        // group is still written.
        std::size_t current = 0;
        std::vector<std::vector<std::string_view>> waiting(runs);
        std::vector<bool> ended(runs, false);
        auto on_records = [&](std::size_t group, std::string_view records) {
            // Nothing of a listing not recognised is kept.
            if (!recognised) return;
            const std::string_view text = listings_.keep(records);
            if (group == current) take_kept(fills[group], text);
            else waiting[group].push_back(text);
        };
        auto on_end = [&](std::size_t group) {
            ended[group] = true;
            while (current < runs && ended[current]) {
                if (++current == runs) break;
                if (recognised)
                    for (const std::string_view text : waiting[current]) take_kept(fills[current], text);
                waiting[current].clear();
            }
        };
        if (const Listing listed = repo_.fan_out_commit_tree(commit, groups, on_records, on_end);
            listed != Listing::Listed)
            return listed;
        if (current != runs) return Listing::Refused;
        for (Fill& fill : fills) {
            close_to(fill, 0);
            if (fill.next_top != fill.tops.size()) recognised = false;
        }
        if (!recognised) return Listing::Refused;
        make_tops_to(top_entries.size());
        return Listing::Listed;
    };
    // A commit whose record is not read yet is listed by its id, in fewer runs than a listing of
    // its tree, and read while git lists it; where git cannot list it so, the record is read and
    // its tree listed, as the walk would.
    // A failure past which nothing more is read (the size cap, a stop the user asked for) ends
    // the walk's listing there; only a listing git refuses is read another way.
    Listing listed = Listing::Refused;
    if (const std::string* id = commit_id_at(node); id != nullptr && found->record == nullptr) {
        const std::string commit = *id;
        // A tree is listed in several runs when it is large enough for them to pay. In a
        // repository of few objects none is. Otherwise a tree after a large one git listed is
        // taken as large (the trees of one project are alike); any other is counted from its
        // tree objects, which for a tree of few of them costs less than the runs would, and one
        // of more tree objects than are counted is taken as large.
        const bool runs = last_tree_entries_ && *last_tree_entries_ >= kFanOutEntries
                              ? repo_.object_count() >= kFanOutEntries
                              : repo_.tree_worth_runs(commit, kFanOutEntries, kCountedFolders);
        if (runs) listed = fan_out(commit);
        if (listed != Listing::Listed) take_back();
        // A tree counted whole was read on the way: its entries are made from its tree objects,
        // and no run lists it again.
        if (std::optional<std::unordered_map<std::string, std::string>> counted =
                runs ? std::nullopt : repo_.take_counted_trees(commit)) {
            if (make_from_trees(*counted)) {
                keep_children(node, std::move(top));
                undo.kept = true;
                // The next tree is counted too: this one tells nothing of how git would list it.
                last_tree_entries_.reset();
                return;
            }
            take_back();
        }
        if (listed == Listing::Refused) {
            Fill whole;
            listed = repo_.stream_commit_tree(commit, [&](std::string_view records) {
                if (recognised) take_kept(whole, listings_.keep(records));
            });
            if (listed == Listing::Listed) close_to(whole, 0);
            else take_back();
        }
    }
    if (listed == Listing::Failed) return;
    if (listed == Listing::Refused) {
        const std::optional<std::string> tree = tree_of(node);
        if (!tree) return;
        std::optional<std::string> text = repo_.list_tree(*tree, true);
        if (!text) return;
        Fill whole;
        take_kept(whole, listings_.keep(*text));
        close_to(whole, 0);
    }
    if (!recognised) {
        take_back();
        return;
    }
    last_tree_entries_ = nodes_.size() - first;
    keep_children(node, std::move(top));
    undo.kept = true;
}

std::vector<NodeId> GitAdapter::children(NodeId node) const {
    const GitNode* found = node_at(node);
    // A file, a link or a submodule holds nothing: a walk asks this of every one of them.
    if (found == nullptr || (found->kind == GitNodeKind::Entry && !found->tree)) return {};
    if (const std::vector<NodeId>* listed = listed_children(node)) return *listed;
    std::optional<std::vector<NodeId>> ids = listing(node);
    if (!ids) return {};
    keep_children(node, *ids);
    return std::move(*ids);
}

std::vector<NodeId> GitAdapter::children_named(NodeId node, std::string_view name) const {
    // The root's three folders are there from the start: a step into one of them does not ask git
    // where HEAD points, which listing the root does.
    if (node == 0)
        for (const NodeId folder : {kBranchesNode, kTagsNode, kCommitsNode})
            if (nodes_[folder].name == name) return {folder};
    if (node != kCommitsNode) return Adapter::children_named(node, name);
    // Any revision git resolves reaches its commit without the history being listed.
    const std::unordered_map<std::string_view, NodeId>& index = commit_index();
    if (const auto found = index.find(name); found != index.end()) return {found->second};
    std::optional<std::string> id = repo_.resolve_commit_name(name);
    if (!id) return {};
    return {intern_commit(*id)};
}

std::optional<std::string> GitAdapter::name(NodeId node) const {
    const GitNode* found = node_at(node);
    if (found == nullptr || found->kind == GitNodeKind::Root) return std::nullopt;
    return std::string(found->name);
}

bool GitAdapter::append_name(NodeId node, std::string& out) const {
    const GitNode* found = node_at(node);
    if (found == nullptr || found->kind == GitNodeKind::Root) return false;
    out += found->name;
    return true;
}

std::optional<NodeId> GitAdapter::parent(NodeId node) const {
    const GitNode* found = node_at(node);
    if (found == nullptr || found->kind == GitNodeKind::Root) return std::nullopt;
    return found->parent;
}

std::vector<std::string> GitAdapter::traits(NodeId node) const {
    const GitNode* found = node_at(node);
    if (found == nullptr) return {};
    switch (found->kind) {
        case GitNodeKind::Root:
        case GitNodeKind::Container: return {};
        case GitNodeKind::Ref:
            return {found->parent == kBranchesNode ? "branch" : found->parent == kTagsNode ? "tag" : "commit"};
        case GitNodeKind::Commit: return {"commit"};
        case GitNodeKind::Entry: break;
    }
    std::vector<std::string> out{found->tree ? "tree" : "blob"};
    if (is_changed_entry(node)) out.emplace_back("changed");
    return out;
}

// Only a test of "changed" asks git what a commit changed.
bool GitAdapter::has_trait(NodeId node, std::string_view trait) const {
    const GitNode* found = node_at(node);
    if (found == nullptr) return false;
    if (found->kind != GitNodeKind::Entry) return Adapter::has_trait(node, trait);
    if (trait == "changed") return is_changed_entry(node);
    return trait == (found->tree ? "tree" : "blob");
}

const std::unordered_set<std::string>& GitAdapter::changed_set(const std::string& id) const {
    if (const auto found = changed_sets_.find(id); found != changed_sets_.end()) return found->second;
    std::unordered_set<std::string> paths;
    for (const std::string& changed : repo_.changed_paths(id)) {
        // The path, then each directory that holds it, up to the first already known.
        for (std::string_view path = changed; !path.empty();) {
            if (!paths.emplace(path).second) break;
            const std::size_t slash = path.rfind('/');
            path = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
        }
    }
    // A failed read is asked again next time, as the repository asks it again.
    if (paths.empty() && !repo_.changed_known(id)) {
        static const std::unordered_set<std::string> none;
        return none;
    }
    return changed_sets_.emplace(id, std::move(paths)).first->second;
}

// Whether the commit the entry was listed under changed its path, or, for a
// directory, anything below it.
bool GitAdapter::is_changed_entry(NodeId node) const {
    std::vector<std::string_view> names;
    NodeId at = node;
    while (nodes_[at].kind == GitNodeKind::Entry) {
        names.push_back(nodes_[at].name);
        at = nodes_[at].parent;
    }
    const std::optional<std::string> id = commit_id_of(at);
    if (!id) return false;
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (!path.empty()) path += '/';
        path += *name;
    }
    return changed_set(*id).contains(path);
}

std::string GitAdapter::locator(NodeId node) const {
    std::vector<std::string_view> names;
    for (const GitNode* at = node_at(node); at != nullptr && at->kind != GitNodeKind::Root;
         at = node_at(at->parent))
        names.push_back(at->kind == GitNodeKind::Commit ? at->name.substr(0, 7) : at->name);
    std::string out;
    for (auto name = names.rbegin(); name != names.rend(); ++name) out += "/" + std::string(*name);
    return out.empty() ? "/" : out;
}

}  // namespace tolvo::git
