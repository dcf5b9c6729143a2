#pragma once

// A small document tree for the text writers: nodes with an optional name and text, properties,
// metadata and links, numbered from 0 (the root) in the order they are added.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/adapter/adapter.h"

namespace tolvo::doctest {

class DocTreeAdapter final : public Adapter {
public:
    DocTreeAdapter() { nodes_.push_back({}); }

    NodeId add(NodeId parent, std::optional<std::string> name, std::optional<Value> text = std::nullopt) {
        const NodeId id = nodes_.size();
        nodes_.push_back({std::move(name), std::move(text), parent, {}, {}, {}, {}});
        nodes_[parent].children.push_back(id);
        return id;
    }
    NodeId add(NodeId parent, std::optional<std::string> name, const char* text) {
        return add(parent, std::move(name), Value::make_text(text));
    }
    void prop(NodeId node, std::string key, Value value) { nodes_[node].properties[std::move(key)] = std::move(value); }
    void prop(NodeId node, std::string key, const char* text) { prop(node, std::move(key), Value::make_text(text)); }
    void meta(NodeId node, std::string key, Value value) { nodes_[node].metadata[std::move(key)] = std::move(value); }
    void meta(NodeId node, std::string key, const char* text) { meta(node, std::move(key), Value::make_text(text)); }
    void link(NodeId from, std::string label, NodeId to) { nodes_[from].links.push_back({std::move(label), to}); }

    std::vector<NodeId> children(NodeId node) const override { return nodes_.at(node).children; }
    std::optional<std::string> name(NodeId node) const override { return nodes_.at(node).name; }
    std::optional<NodeId> parent(NodeId node) const override { return nodes_.at(node).parent; }
    std::optional<Value> property(NodeId node, std::string_view key) const override {
        return find(nodes_.at(node).properties, key);
    }
    std::optional<Value> metadata(NodeId node, std::string_view key) const override {
        return find(nodes_.at(node).metadata, key);
    }
    std::optional<Value> default_value(NodeId node) const override { return nodes_.at(node).text; }
    std::vector<Link> links(NodeId node) const override { return nodes_.at(node).links; }

private:
    using Map = std::map<std::string, Value, std::less<>>;
    static std::optional<Value> find(const Map& map, std::string_view key) {
        auto it = map.find(key);
        if (it == map.end()) return std::nullopt;
        return it->second;
    }
    struct Node {
        std::optional<std::string> name;
        std::optional<Value> text;
        std::optional<NodeId> parent;
        std::vector<NodeId> children;
        Map properties;
        Map metadata;
        std::vector<Link> links;
    };
    std::vector<Node> nodes_;
};

}  // namespace tolvo::doctest
