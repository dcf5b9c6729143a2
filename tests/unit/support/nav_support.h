#pragma once

// Shared fixtures of the navigation tests: a small source with links, query-text paths, and a
// run of a path inside its own run frame.

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/adapter/adapter.h"
#include "core/syntax/parse/parser.h"
#include "exec/navigate/path_driver.h"
#include "exec/run/frame.h"
#include "exec/navigate/step_operands.h"

namespace tolvo::navtest {

// Nodes numbered from 0 (the root), each with a name, traits, a parent and links. The children
// and parent answers can be overridden to describe a broken tree.
class LinkTreeAdapter final : public Adapter {
public:
    NodeId add(std::optional<NodeId> parent, std::string name, std::vector<std::string> traits = {}) {
        NodeId id = nodes_.size();
        nodes_.push_back({std::move(name), std::move(traits), parent, {}, {}});
        if (parent) nodes_[*parent].children.push_back(id);
        return id;
    }
    void link(NodeId from, std::string label, NodeId to) { nodes_[from].links.push_back({std::move(label), to}); }
    void set_children(NodeId node, std::vector<NodeId> children) { nodes_[node].children = std::move(children); }
    void set_parent(NodeId node, std::optional<NodeId> parent) { nodes_[node].parent = parent; }
    void add_outside(std::string name) {
        outside_.push_back(nodes_.size());
        nodes_.push_back({std::move(name), {}, std::nullopt, {}, {}});
    }
    std::vector<std::vector<NodeId>>* prefetch_log = nullptr;
    // Answers children and descendants steps in place of the walk when set.
    std::function<std::optional<StepCandidates>(NodeId, const StepRequest&)> step_answer;
    std::map<std::string, Value, std::less<>> metadata_of_root;
    // The node whose children stand for a node's children on a child step (itself when absent).
    std::map<NodeId, NodeId> hosts;
    // Counts a step in place of listing it when set.
    std::function<std::optional<std::uint64_t>(NodeId, const StepRequest&)> count_answer;
    // Answers the properties of links when set.
    std::function<std::optional<Value>(NodeId, std::string_view, NodeId, std::string_view)> link_answer;

    std::vector<NodeId> children(NodeId node) const override { return nodes_.at(node).children; }
    NodeId child_host(NodeId node) const override {
        auto it = hosts.find(node);
        return it == hosts.end() ? node : it->second;
    }
    std::optional<std::string> name(NodeId node) const override { return nodes_.at(node).name; }
    std::optional<NodeId> parent(NodeId node) const override { return nodes_.at(node).parent; }
    std::vector<std::string> traits(NodeId node) const override { return nodes_.at(node).traits; }
    std::optional<Value> metadata(NodeId node, std::string_view key) const override {
        auto it = metadata_of_root.find(key);
        if (node != 0 || it == metadata_of_root.end()) return std::nullopt;
        return it->second;
    }
    std::vector<std::string_view> property_metadata_keys(NodeId) const override { return {"size"}; }
    std::optional<Value> property(NodeId node, std::string_view name) const override {
        if (name == "name") return Value::make_text(nodes_.at(node).name);
        return std::nullopt;
    }
    std::optional<Value> default_value(NodeId node) const override {
        return Value::make_int(static_cast<std::int64_t>(node));
    }
    std::optional<StepCandidates> children_for_step(NodeId node, const StepRequest& request) const override {
        if (step_answer) return step_answer(node, request);
        return Adapter::children_for_step(node, request);
    }
    std::optional<std::uint64_t> push_down(NodeId node, const StepRequest& request) const override {
        if (count_answer) return count_answer(node, request);
        return std::nullopt;
    }
    std::vector<NodeId> non_tree_nodes() const override { return outside_; }
    std::vector<Link> links(NodeId node) const override { return nodes_.at(node).links; }
    std::optional<Value> link_property(NodeId source, std::string_view label, NodeId target,
                                       std::string_view property) const override {
        if (!link_answer) return std::nullopt;
        return link_answer(source, label, target, property);
    }
    std::vector<Link> backlinks(NodeId node) const override {
        std::vector<Link> out;
        for (NodeId from = 0; from < nodes_.size(); ++from)
            for (const Link& l : nodes_[from].links)
                if (l.node == node) out.push_back({l.label, from});
        return out;
    }
    void prefetch(std::span<const NodeId> nodes, std::uint8_t kind) const override {
        if (!prefetch_log) return;
        std::vector<NodeId> entry{kind};
        entry.insert(entry.end(), nodes.begin(), nodes.end());
        prefetch_log->push_back(entry);
    }

private:
    struct Node {
        std::string name;
        std::vector<std::string> traits;
        std::optional<NodeId> parent;
        std::vector<NodeId> children;
        std::vector<Link> links;
    };
    std::vector<Node> nodes_;
    std::vector<NodeId> outside_;
};

// The path of a query text's first branch.
inline std::vector<PathItem> path_of(std::string_view text) {
    auto query = parse_query_text(text);
    EXPECT_TRUE(query) << text << ": " << (query ? "" : query.error().message);
    if (!query || query->branches.empty()) return {};
    return query->branches.front().steps;
}

struct PathCase {
    const char* path;
    const char* reached;
};

struct PathRun {
    std::vector<FrontierEntry> frontier;
    std::optional<std::string> error;
};

// Runs the path from `start` in a frame of its own, with the given quantifier bound option.
inline PathRun run_path(const Adapter& adapter, std::string_view text, NodeId start,
                        std::optional<std::uint64_t> bound = std::nullopt, QueryState* state = nullptr,
                        std::span<const std::optional<NodeId>> bound_nodes = {}) {
    std::vector<PathItem> path = path_of(text);
    RunOptions options;
    options.quantifier_bound = bound;
    push_run_frame(options);
    PathRun run;
    run.frontier = eval_path(adapter, path, start, state, nullptr, bound_nodes, {}, {});
    pop_run_frame();
    run.error = take_run_error();
    return run;
}

// The reached nodes by name, joined with blanks.
inline std::string names_of(const Adapter& adapter, const std::vector<FrontierEntry>& frontier) {
    std::string out;
    for (const FrontierEntry& e : frontier) {
        if (!out.empty()) out += ' ';
        out += adapter.name(e.node).value_or("?");
    }
    return out;
}

// A condition evaluator for tests: the truth of every condition is the given function's.
using ConditionFn = std::function<bool(NodeId, const Condition&, std::span<const std::optional<NodeId>>,
                                       const ConditionSurroundings&)>;

class FnStepOperands final : public StepOperands {
public:
    explicit FnStepOperands(ConditionFn fn) : fn_(std::move(fn)) {}
    bool condition_holds(const Adapter&, NodeId node, const Condition& condition, QueryState*,
                         std::span<const std::optional<NodeId>> bindings,
                         const ConditionSurroundings& surroundings) const override {
        return fn_(node, condition, bindings, surroundings);
    }
    std::pair<Value, Provenance> push_value(const Adapter& adapter, NodeId node, const PatternPush&, QueryState*,
                                            std::span<const std::optional<NodeId>>, const ArrivedEdge* edge,
                                            const OperandScope*) const override {
        // Files the node's name and the label of the edge it stands on.
        std::string text = adapter.name(node).value_or("") + "@" + (edge ? edge->label : std::string("-"));
        return {Value::make_text(std::move(text)), provenance_of_node(node, 0)};
    }

private:
    ConditionFn fn_;
};

// The text literal a condition compares with, as in `[$- = "x"]`; empty otherwise.
inline std::string compared_text(const Condition& condition) {
    const CompareCond* c = condition.as<CompareCond>();
    const LiteralExpr* lit = c ? c->right.as<LiteralExpr>() : nullptr;
    return lit && lit->value.is_text() ? std::string(lit->value.as_text()) : std::string();
}

}  // namespace tolvo::navtest
