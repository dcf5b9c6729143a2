// The tree every graph adapter shows: a root, one node per label, under each
// label the database nodes that carry it, named by a key property. The table
// only grows: an id keeps its meaning for the adapter's life, and a database
// node met by several queries is interned once, by its database identity.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/value/value.h"

namespace tolvo::cypher {

enum class GraphNodeKind : std::uint8_t { Root, Label, Node };

struct GraphEntry {
    std::optional<NodeId> parent;
    std::optional<std::string> name;
    GraphNodeKind kind = GraphNodeKind::Root;
    // Node: its labels, properties and database identity, as first read.
    std::vector<std::string> labels;
    PropertyList properties;
    std::string identity;
    // Label: the label's nodes, once listed.
    std::optional<std::vector<NodeId>> children;
};

// A node's relationships in one direction, by (node, incoming).
class EdgeCache {
public:
    std::optional<std::vector<Link>> get(NodeId node, bool incoming) const;
    void insert(NodeId node, bool incoming, std::vector<Link> links);

private:
    std::unordered_map<std::uint64_t, std::vector<Link>> lists_;  // node * 2 + incoming
};

// A relationship's properties by (type, start, end); the first recorded stay.
class LinkPropertyCache {
public:
    const PropertyList* find(std::string_view type, NodeId start, NodeId end) const;
    void record(std::string type, NodeId start, NodeId end, PropertyList properties);  // keeps an earlier entry
    void replace(std::string type, NodeId start, NodeId end, PropertyList properties);

private:
    struct Key {
        std::string type;
        NodeId start = 0;
        NodeId end = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    std::unordered_map<Key, PropertyList, KeyHash> entries_;
};

// The first property of that name in a list, if any.
const Value* find_property(const PropertyList& properties, std::string_view name);

class GraphTable {
public:
    GraphTable(std::vector<std::string> labels, std::vector<std::string> keys);

    const std::vector<std::string>& labels() const { return labels_; }
    const std::vector<std::string>& keys() const { return keys_; }

    // The entry of an id; an id this table never issued reads as the root.
    const GraphEntry& entry(NodeId node) const;
    GraphEntry& entry(NodeId node);
    bool is_graph_node(NodeId node) const { return entry(node).kind == GraphNodeKind::Node && node != 0; }
    bool is_label(NodeId node) const { return node != 0 && entry(node).kind == GraphNodeKind::Label; }

    // The node of that database identity, if it was met before.
    std::optional<NodeId> find(std::string_view identity) const;
    // Appends a node met for the first time. It is named by the first key
    // property it holds, else by `fallback_name`; its parent is the label node
    // of its first label when that label is known.
    NodeId intern(std::string identity, std::vector<std::string> labels, PropertyList properties,
                  std::string fallback_name);

    // The answers every graph adapter gives alike.
    std::vector<NodeId> children_of_root() const;
    std::optional<std::string> name(NodeId node) const;
    std::optional<NodeId> parent(NodeId node) const;
    std::vector<std::string> traits(NodeId node) const;
    std::optional<Value> property(NodeId node, std::string_view name) const;
    std::optional<std::string> reference_label(NodeId node) const;
    std::string locator(NodeId node) const;
    // The root's "labels": the label list.
    Value label_list() const;

private:
    std::vector<std::string> labels_;
    std::vector<std::string> keys_;
    std::vector<GraphEntry> entries_;
    std::unordered_map<std::string, NodeId> identities_;
};

}  // namespace tolvo::cypher
