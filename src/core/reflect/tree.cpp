#include "core/reflect/tree.h"

#include <algorithm>

#include "core/reflect/builders.h"
#include "core/reflect/siblings.h"
#include "core/syntax/parse/parser.h"
#include "core/syntax/unparse.h"
#include "core/text/white_space.h"

namespace tolvo {

namespace {

// The property a node's kind word shows as the node's own value.
std::string_view label_property(std::string_view kind) {
    if (kind == "cmd" || kind == "agg" || kind == "push" || kind == "agg-push" || kind == "expr-push" ||
        kind == "subcontext")
        return "name";
    if (kind == "step") return "matcher";
    if (kind == "arith" || kind == "compare") return "op";
    if (kind == "recall" || kind == "peer-reg" || kind == "agg-recall") return "ref";
    if (kind == "literal" || kind == "predicate") return "value";
    if (kind == "projection") return "key";
    return {};
}

}  // namespace

TolvoTree::TolvoTree() { nodes.emplace_back(); }

std::expected<TolvoTree, TolvoError> TolvoTree::from_query_text(std::string_view query_text) {
    const std::string_view trimmed = trim_white_space(query_text);
    std::expected<Query, TolvoError> query = parse_query_text(trimmed);
    if (!query) return std::unexpected(std::move(query.error()));
    TolvoTree tree;
    tree.text = std::string(trimmed);
    reflect_query(tree, *query, 0);
    return tree;
}

NodeId TolvoTree::add_node(std::optional<std::string> name, PropertyList properties, NodeId parent) {
    const NodeId id = nodes.size();
    QueryNode node;
    node.parent = parent;
    node.properties = std::move(properties);
    node.name = std::move(name);
    nodes.push_back(std::move(node));
    nodes.at(parent).children.push_back(id);
    return id;
}

std::string TolvoTree::locator(NodeId node) const {
    if (node == 0 || node >= nodes.size()) return "/";
    std::vector<std::string> segments;
    for (NodeId at = node; at != 0 && nodes[at].parent;) {
        const NodeId up = *nodes[at].parent;
        std::string segment = nodes[at].name.value_or("");
        const std::vector<NodeId> same = same_name_siblings(nodes, nodes[up].children, at);
        if (same.size() >= 2) {
            const auto place = std::find(same.begin(), same.end(), at);
            segment += "[" + std::to_string(place - same.begin() + 1) + "]";
        }
        segments.push_back(std::move(segment));
        at = up;
    }
    std::string out;
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) out += "/" + *it;
    return out;
}

const Value* TolvoTree::find_property(NodeId node, std::string_view property) const {
    if (node >= nodes.size()) return nullptr;
    for (const auto& [name, value] : nodes[node].properties)
        if (name == property) return &value;
    return nullptr;
}

const std::string* TolvoTree::kind_of(NodeId node) const {
    if (node >= nodes.size() || !nodes[node].name) return nullptr;
    return &*nodes[node].name;
}

std::vector<NodeId> TolvoTree::children(NodeId node) const {
    if (node >= nodes.size()) return {};
    return nodes[node].children;
}

std::optional<std::string> TolvoTree::name(NodeId node) const {
    if (node >= nodes.size()) return std::nullopt;
    return nodes[node].name;
}

std::optional<NodeId> TolvoTree::parent(NodeId node) const {
    if (node >= nodes.size()) return std::nullopt;
    return nodes[node].parent;
}

std::optional<Value> TolvoTree::property(NodeId node, std::string_view property) const {
    if (const Value* value = find_property(node, property)) return *value;
    return std::nullopt;
}

std::optional<Value> TolvoTree::default_value(NodeId node) const {
    const std::string* kind = kind_of(node);
    if (!kind) return std::nullopt;
    const std::string_view label = label_property(*kind);
    if (label.empty()) return std::nullopt;
    return property(node, label);
}

std::optional<Value> TolvoTree::metadata(NodeId node, std::string_view key) const {
    if (node != 0) return std::nullopt;
    if (key == "source") return Value::make_text(text);
    if (key == "vocabulary") return Value::make_int(2);
    return std::nullopt;
}

std::string_view value_type_name(const Value& value) {
    static constexpr std::string_view kNames[] = {"null",    "bool",     "int",    "float",    "text",
                                                  "list",    "record",   "table",  "instant",  "duration",
                                                  "period",  "quantity", "library"};
    return kNames[static_cast<std::size_t>(value.kind())];
}

TolvoTree reflect_macro_arguments(const std::vector<MacroArgument>& arguments) {
    TolvoTree tree;
    for (const MacroArgument& argument : arguments) {
        PropertyList properties;
        if (!argument.is_list && argument.expressions.size() == 1)
            properties.emplace_back("form", Value::make_text(unparse_expr(*argument.expressions.front())));
        const NodeId holder = tree.add_node(argument.name, std::move(properties), 0);
        for (const Expr* expr : argument.expressions) {
            const std::size_t top = tree.nodes.size();
            reflect_expr(tree, *expr, holder);
            // The expression's own node is the first one added under the holder.
            if (top < tree.nodes.size())
                tree.nodes[top].properties.emplace_back("form", Value::make_text(unparse_expr(*expr)));
        }
    }
    return tree;
}

}  // namespace tolvo
