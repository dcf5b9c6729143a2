#include "forges/git/adapter.h"

namespace tolvo::git {

namespace {

GitNode container(std::string name) {
    GitNode node;
    node.parent = 0;
    node.kind = GitNodeKind::Container;
    node.name = std::move(name);
    return node;
}

}  // namespace

GitAdapter::GitAdapter(std::string dir, DecodeOptions decode) : decode_(std::move(decode)), repo_(std::move(dir)) {
    nodes_.emplace_back();
    nodes_.push_back(container("branches"));
    nodes_.push_back(container("tags"));
    nodes_.push_back(container("commits"));
}

std::expected<GitAdapter, GitError> GitAdapter::open(std::string_view dir, DecodeOptions decode) {
    GitAdapter adapter{std::string(dir), std::move(decode)};
    if (std::expected<void, GitError> probed = adapter.repo_.probe(); !probed)
        return std::unexpected(std::move(probed.error()));
    return adapter;
}

const GitNode* GitAdapter::node_at(NodeId node) const { return node < nodes_.size() ? &nodes_[node] : nullptr; }

NodeId GitAdapter::append(GitNode node) const {
    nodes_.push_back(std::move(node));
    return nodes_.size() - 1;
}

NodeId GitAdapter::intern_commit(const std::string& id) const {
    if (const auto found = commit_ids_.find(id); found != commit_ids_.end()) return found->second;
    GitNode node;
    node.parent = kCommitsNode;
    node.kind = GitNodeKind::Commit;
    node.name = id;
    const NodeId made = append(std::move(node));
    commit_ids_.emplace(id, made);
    return made;
}

std::optional<std::string> GitAdapter::commit_id_of(NodeId node) const {
    const GitNode* found = node_at(node);
    if (found == nullptr) return std::nullopt;
    if (found->kind == GitNodeKind::Ref) return found->target;
    if (found->kind == GitNodeKind::Commit) return found->name;
    return std::nullopt;
}

// The entries of a tree, as new nodes under `node`; no reference into the
// table is held while git runs or the table grows.
std::optional<std::vector<NodeId>> GitAdapter::tree_listing(NodeId node, const std::string& tree) const {
    std::optional<std::vector<TreeEntry>> entries = repo_.list_tree_entries(tree);
    if (!entries) return std::nullopt;
    std::vector<NodeId> ids;
    ids.reserve(entries->size());
    for (TreeEntry& entry : *entries) {
        GitNode made;
        made.parent = node;
        made.kind = GitNodeKind::Entry;
        made.name = std::move(entry.name);
        made.target = std::move(entry.oid);
        made.type = std::move(entry.type);
        made.mode = std::move(entry.mode);
        ids.push_back(append(std::move(made)));
    }
    return ids;
}

// The node's children as first computed; nothing when git failed, so that
// the next request asks again.
std::optional<std::vector<NodeId>> GitAdapter::listing(NodeId node) const {
    const GitNodeKind kind = nodes_[node].kind;
    if (kind == GitNodeKind::Root) {
        std::vector<NodeId> ids{kBranchesNode, kTagsNode, kCommitsNode};
        if (std::optional<std::string> head = repo_.head_target()) {
            GitNode made;
            made.parent = 0;
            made.kind = GitNodeKind::Ref;
            made.name = "HEAD";
            made.target = std::move(*head);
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
            made.name = std::move(ref.name);
            made.target = std::move(ref.target);
            ids.push_back(append(std::move(made)));
        }
        return ids;
    }
    if (node == kCommitsNode) {
        std::optional<std::vector<std::string>> history = repo_.read_commit_stream();
        if (!history) return std::nullopt;
        std::vector<NodeId> ids;
        ids.reserve(history->size());
        for (const std::string& id : *history) ids.push_back(intern_commit(id));
        return ids;
    }
    if (kind == GitNodeKind::Entry) {
        if (nodes_[node].type != "tree") return std::nullopt;
        const std::string tree = nodes_[node].target;
        return tree_listing(node, tree);
    }
    const std::optional<std::string> id = commit_id_of(node);
    const CommitRecord* record = id ? repo_.commit_record(*id) : nullptr;
    if (record == nullptr) return std::nullopt;
    const std::string tree = record->tree;
    return tree_listing(node, tree);
}

std::vector<NodeId> GitAdapter::children(NodeId node) const {
    if (node_at(node) == nullptr) return {};
    if (nodes_[node].children) return *nodes_[node].children;
    std::optional<std::vector<NodeId>> ids = listing(node);
    if (!ids) return {};
    nodes_[node].children = *ids;
    return std::move(*ids);
}

std::vector<NodeId> GitAdapter::children_named(NodeId node, std::string_view name) const {
    if (node != kCommitsNode) return Adapter::children_named(node, name);
    // Any revision git resolves reaches its commit without the history being listed.
    if (const auto found = commit_ids_.find(std::string(name)); found != commit_ids_.end()) return {found->second};
    std::optional<std::string> id = repo_.resolve_commit_name(name);
    if (!id) return {};
    return {intern_commit(*id)};
}

std::optional<std::string> GitAdapter::name(NodeId node) const {
    const GitNode* found = node_at(node);
    if (found == nullptr || found->kind == GitNodeKind::Root) return std::nullopt;
    return found->name;
}

std::optional<NodeId> GitAdapter::parent(NodeId node) const {
    const GitNode* found = node_at(node);
    return found == nullptr ? std::nullopt : found->parent;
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
    std::vector<std::string> out{found->type == "tree" ? "tree" : "blob"};
    if (is_changed_entry(node)) out.emplace_back("changed");
    return out;
}

// Only a test of "changed" asks git what a commit changed.
bool GitAdapter::has_trait(NodeId node, std::string_view trait) const {
    const GitNode* found = node_at(node);
    if (found == nullptr) return false;
    if (found->kind != GitNodeKind::Entry) return Adapter::has_trait(node, trait);
    if (trait == "changed") return is_changed_entry(node);
    return trait == (found->type == "tree" ? "tree" : "blob");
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
        at = *nodes_[at].parent;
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
         at = at->parent ? node_at(*at->parent) : nullptr)
        names.push_back(at->kind == GitNodeKind::Commit ? std::string_view(at->name).substr(0, 7)
                                                         : std::string_view(at->name));
    std::string out;
    for (auto name = names.rbegin(); name != names.rend(); ++name) out += "/" + std::string(*name);
    return out.empty() ? "/" : out;
}

}  // namespace tolvo::git
