#include "core/reflect/resolve.h"

#include <algorithm>
#include <charconv>

namespace tolvo {

namespace {

bool resolve_named(const TolvoTree& tree, NodeId node, std::string_view kind) {
    const std::string* k = tree.kind_of(node);
    return k && *k == kind;
}

bool sets_register(const TolvoTree& tree, NodeId node) {
    if (node >= tree.nodes.size() || !tree.nodes[node].parent) return false;
    return resolve_named(tree, node, "push") || resolve_named(tree, node, "expr-push") || resolve_named(tree, node, "subcontext");
}

// The nearest "query" ancestor of every node, in one pass: a parent's index
// is always below its children's.
std::vector<std::optional<NodeId>> nearest_queries(const TolvoTree& tree) {
    std::vector<std::optional<NodeId>> out(tree.nodes.size());
    for (NodeId node = 1; node < tree.nodes.size(); ++node) {
        const std::optional<NodeId>& up = tree.nodes[node].parent;
        if (!up || *up >= node) continue;
        out[node] = resolve_named(tree, *up, "query") ? std::optional<NodeId>(*up) : out[*up];
    }
    return out;
}

// "+" and digits only, within 64 bits.
std::optional<std::uint64_t> register_number(std::string_view rest) {
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t n = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    return n;
}

std::optional<NodeId> resolve_recall(const TolvoTree& tree, NodeId recall) {
    const Value* ref = tree.find_property(recall, "ref");
    const std::string* text = ref ? ref->if_text() : nullptr;
    if (!text || text->size() < 2 || text->compare(0, 2, "$.") != 0) return std::nullopt;
    const std::string_view rest = std::string_view(*text).substr(2);
    const std::optional<NodeId> innermost = enclosing_query(tree, recall);
    if (!innermost) return std::nullopt;
    std::vector<NodeId> scopes{*innermost};
    for (;;) {
        const std::optional<NodeId> next = enclosing_query(tree, scopes.back());
        if (!next || std::find(scopes.begin(), scopes.end(), *next) != scopes.end()) break;
        scopes.push_back(*next);
    }
    std::reverse(scopes.begin(), scopes.end());
    const std::vector<NodeId> candidates = register_setters(tree, scopes, *innermost, recall);
    if (rest.empty()) {
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
            if (*it < recall) return *it;
        return std::nullopt;
    }
    if (const std::optional<std::uint64_t> n = register_number(rest)) {
        if (*n == 0 || *n > candidates.size()) return std::nullopt;
        return candidates[*n - 1];
    }
    return find_register_by_name(tree, candidates, rest);
}

std::optional<NodeId> resolve_context(const TolvoTree& tree, NodeId context) {
    const Value* index = tree.find_property(context, "index");
    if (!index || !index->is_int() || index->as_int() <= 0) return std::nullopt;
    const auto wanted = static_cast<std::uint64_t>(index->as_int());
    std::vector<NodeId> queries;
    std::optional<NodeId> at = context;
    while (at && *at < tree.nodes.size()) {
        if (resolve_named(tree, *at, "query")) {
            NodeId top = *at;
            while (tree.nodes[top].parent && resolve_named(tree, *tree.nodes[top].parent, "query")) top = *tree.nodes[top].parent;
            queries.push_back(top);
            at = top;
        }
        at = tree.nodes[*at].parent;
    }
    std::uint64_t seen = 0;
    for (auto it = queries.rbegin(); it != queries.rend(); ++it) {
        for (NodeId branch : collect_branches(tree, *it))
            if (++seen == wanted) return branch;
    }
    return std::nullopt;
}

}  // namespace

std::optional<NodeId> enclosing_query(const TolvoTree& tree, NodeId node) {
    if (node >= tree.nodes.size()) return std::nullopt;
    std::optional<NodeId> at = tree.nodes[node].parent;
    while (at && *at < tree.nodes.size()) {
        if (resolve_named(tree, *at, "query")) return at;
        at = tree.nodes[*at].parent;
    }
    return std::nullopt;
}

std::vector<NodeId> register_setters(const TolvoTree& tree, const std::vector<NodeId>& scopes, NodeId innermost,
                                     NodeId recall) {
    const std::vector<std::optional<NodeId>> nearest = nearest_queries(tree);
    std::vector<NodeId> out;
    for (NodeId scope : scopes) {
        for (NodeId node = 0; node < tree.nodes.size(); ++node) {
            if (!sets_register(tree, node) || nearest[node] != scope) continue;
            if (scope == innermost || node < recall) out.push_back(node);
        }
    }
    return out;
}

std::optional<NodeId> find_register_by_name(const TolvoTree& tree, const std::vector<NodeId>& candidates,
                                            std::string_view name) {
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        const Value* value = tree.find_property(*it, "name");
        if (value && value->is_text() && value->as_text() == name) return *it;
    }
    return std::nullopt;
}

std::vector<NodeId> collect_branches(const TolvoTree& tree, NodeId query) {
    std::vector<NodeId> out;
    if (query >= tree.nodes.size()) return out;
    // Nested "query" children are taken where they stand, without recursion.
    std::vector<std::pair<NodeId, std::size_t>> stack{{query, 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        const std::vector<NodeId>& kids = tree.nodes[node].children;
        if (next >= kids.size()) {
            stack.pop_back();
            continue;
        }
        const NodeId child = kids[next++];
        if (resolve_named(tree, child, "branch"))
            out.push_back(child);
        else if (resolve_named(tree, child, "query"))
            stack.emplace_back(child, 0);
    }
    return out;
}

std::optional<NodeId> TolvoTree::resolve(NodeId node, std::string_view property, std::optional<std::string_view>) const {
    if (resolve_named(*this, node, "recall") && property == "ref") return resolve_recall(*this, node);
    if (resolve_named(*this, node, "context") && property == "index") return resolve_context(*this, node);
    return std::nullopt;
}

}  // namespace tolvo
