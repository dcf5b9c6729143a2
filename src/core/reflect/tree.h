// A query shown as a tree: every construct of a parsed query becomes one
// node named by its kind word ("query", "cmd", "step", "literal", ...), its
// parameters as properties and its parts as children. The tree answers the
// adapter contract, so a query file opens as a source and a macro body
// navigates the arguments it was called with.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "core/syntax/error.h"

namespace tolvo {

// One reflected construct. Every node but the root has a parent whose index
// is smaller than its own; the root has no parent, no name, no properties.
struct QueryNode {
    std::optional<NodeId> parent;
    PropertyList properties;
    std::vector<NodeId> children;
    // The kind word; in a macro-argument tree the first level is named by
    // the argument names instead.
    std::optional<std::string> name;
};

// The reflected tree of a query; a node's id is its index, the root is 0.
// It only grows while it is built and is never changed afterwards.
class TolvoTree final : public Adapter {
public:
    std::vector<QueryNode> nodes;
    // The trimmed query text it was built from; empty for a macro-argument
    // tree and for a scratch tree.
    std::string text;

    // A tree holding only the root.
    TolvoTree();

    // The tree of a whole query text: trimmed, lexed, parsed, reflected.
    // Only the lexer's and the parser's errors fail it.
    static std::expected<TolvoTree, TolvoError> from_query_text(std::string_view query_text);

    // Appends a node under `parent` (which must exist) and returns its id.
    NodeId add_node(std::optional<std::string> name, PropertyList properties, NodeId parent);

    // "/" for the root and for any id beyond the tree; otherwise the names
    // from below the root down, each with "[k]" when siblings share it.
    std::string locator(NodeId node) const;

    // The first stored property of that name, if any.
    const Value* find_property(NodeId node, std::string_view property) const;
    // The node's kind word, when the id names a node that has one.
    const std::string* kind_of(NodeId node) const;

    // ---- the adapter contract ---------------------------------------------------------
    NodeId root() const override { return 0; }
    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view property) const override;
    bool walks_for_references() const override { return false; }
    std::optional<bool> reference_presence(NodeId, NodeId) const override { return std::nullopt; }
    std::vector<std::string> reference_properties(NodeId, NodeId) const override { return {}; }
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
};

// A macro's argument tree with the run's dataset hung under its root as the
// child "data". Ids with bit 63 clear name query nodes; ids with it set
// index `data_ids`, the dataset nodes in order of first sight.
class DataTolvoTree final : public Adapter {
public:
    static constexpr NodeId kDataBit = NodeId{1} << 63;

    DataTolvoTree(TolvoTree tree, std::shared_ptr<const Adapter> data);

    const TolvoTree& tree() const { return tree_; }
    const Adapter& data() const { return *data_; }

    // The tree id of a dataset node: its place in `data_ids`, appended on
    // first sight, with bit 63 set.
    NodeId data_node_id(NodeId dataset_node) const;
    // The dataset id behind a tree id, when it names a registered dataset node.
    std::optional<NodeId> dataset_node(NodeId node) const;

    // ---- the adapter contract ---------------------------------------------------------
    NodeId root() const override { return 0; }
    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view property) const override;
    PropertyList properties(NodeId node) const override;
    bool walks_for_references() const override;
    std::optional<bool> reference_presence(NodeId node, NodeId target) const override;
    std::vector<std::string> reference_properties(NodeId node, NodeId target) const override;
    bool is_plain_property(NodeId node, std::string_view property) const override;
    std::optional<std::string> reference_label(NodeId node) const override;
    std::vector<std::pair<std::string, NodeId>> root_locators() const override;
    std::vector<std::string> member_names(NodeId node) const override;
    bool declares_references() const override;
    std::optional<std::vector<NodeId>> find_by_value(std::string_view scope, std::string_view property,
                                                     const Value& value) const override;
    std::optional<std::vector<NodeId>> resolve_text(std::string_view scope, std::string_view property,
                                                    std::optional<std::string_view> label,
                                                    NodeId target) const override;
    std::vector<NodeId> non_tree_nodes() const override;
    NodeId child_host(NodeId node) const override;
    std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
    bool has_trait(NodeId node, std::string_view trait) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<Link> links(NodeId node) const override;
    std::vector<Link> backlinks(NodeId node) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
    std::optional<Value> link_property(NodeId source, std::string_view label, NodeId target,
                                       std::string_view property) const override;
    std::uint64_t quantifier_bound() const override;
    bool contains(NodeId node) const override;
    std::optional<UnitReading> parse_unit(std::string_view text) const override;

private:
    bool is_dataset_id(NodeId node) const { return (node & kDataBit) != 0; }
    std::vector<NodeId> translated(std::vector<NodeId> ids) const;
    std::vector<Link> translated(std::vector<Link> links) const;

    TolvoTree tree_;
    std::shared_ptr<const Adapter> data_;
    mutable std::vector<NodeId> data_ids_;
    // Position of each registered dataset id in `data_ids_`, so that a
    // translation does not search the list.
    mutable std::unordered_map<NodeId, NodeId> data_index_;
};

// The type word of a value's variant: "null", "bool", ..., "library".
std::string_view value_type_name(const Value& value);

// One named argument of a macro call: one expression, or (for a rest
// parameter) a list of them.
struct MacroArgument {
    std::string name;
    std::vector<const Expr*> expressions;
    bool is_list = false;
};

// The tree of a macro call's named arguments: one node per argument under
// the root, named by the argument, with "form" when it holds one
// expression; under it each expression, its top node given its own "form".
TolvoTree reflect_macro_arguments(const std::vector<MacroArgument>& arguments);

}  // namespace tolvo
