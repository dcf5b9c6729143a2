#pragma once

// A small source whose tree is written in a compact markup, for the tests of reading tables
// that a document shows as nodes:
//
//     table<tabula>[ tr[ th"a" td{colspan=2}"1" ] ]
//
// An element is a name ("_" for a nameless node), then optionally traits in <...> (separated by
// commas), properties in {...} (name=text, separated by commas; texts run to the next ',' or
// '}'), a quoted text (the node's default value) and children in [...]. The elements written at
// the top are the children of a nameless root.

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapter/adapter.h"

namespace tolvo::tabletest {

class TableTree final : public Adapter {
public:
    explicit TableTree(std::string_view markup) {
        nodes_.push_back({});
        std::size_t pos = 0;
        parse_children(markup, pos, 0);
    }

    std::vector<NodeId> children(NodeId node) const override { return nodes_.at(node).children; }
    std::optional<std::string> name(NodeId node) const override { return nodes_.at(node).name; }
    std::optional<NodeId> parent(NodeId node) const override { return nodes_.at(node).parent; }
    std::vector<std::string> traits(NodeId node) const override { return nodes_.at(node).traits; }
    std::optional<Value> property(NodeId node, std::string_view name) const override {
        const auto& props = nodes_.at(node).properties;
        auto it = props.find(std::string(name));
        if (it == props.end()) return std::nullopt;
        return Value::make_text(it->second);
    }
    std::optional<Value> default_value(NodeId node) const override {
        const auto& text = nodes_.at(node).text;
        if (!text) return std::nullopt;
        return Value::make_text(*text);
    }
    std::optional<Value> metadata(NodeId, std::string_view) const override { return std::nullopt; }

    // The n-th node named `name` in document order (from 0).
    NodeId find(std::string_view name, std::size_t n = 0) const {
        for (NodeId id = 0; id < nodes_.size(); ++id)
            if (nodes_[id].name == name && n-- == 0) return id;
        return 0;
    }

private:
    struct Node {
        std::optional<std::string> name;
        std::vector<std::string> traits;
        std::map<std::string, std::string> properties;
        std::optional<std::string> text;
        std::vector<NodeId> children;
        std::optional<NodeId> parent;
    };

    static void skip_blanks(std::string_view s, std::size_t& pos) {
        while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
    }

    static std::string read_until(std::string_view s, std::size_t& pos, std::string_view stops) {
        const std::size_t start = pos;
        while (pos < s.size() && stops.find(s[pos]) == std::string_view::npos) ++pos;
        return std::string(s.substr(start, pos - start));
    }

    void parse_children(std::string_view s, std::size_t& pos, NodeId parent) {
        for (;;) {
            skip_blanks(s, pos);
            if (pos >= s.size() || s[pos] == ']') return;
            parse_element(s, pos, parent);
        }
    }

    void parse_element(std::string_view s, std::size_t& pos, NodeId parent) {
        const NodeId id = nodes_.size();
        nodes_.push_back({});
        nodes_[parent].children.push_back(id);
        nodes_[id].parent = parent;
        std::string name = read_until(s, pos, "<{\"[] \n");
        if (name != "_") nodes_[id].name = std::move(name);
        if (pos < s.size() && s[pos] == '<') {
            ++pos;
            while (pos < s.size() && s[pos] != '>') {
                nodes_[id].traits.push_back(read_until(s, pos, ",>"));
                if (pos < s.size() && s[pos] == ',') ++pos;
            }
            ++pos;
        }
        if (pos < s.size() && s[pos] == '{') {
            ++pos;
            while (pos < s.size() && s[pos] != '}') {
                std::string key = read_until(s, pos, "=");
                ++pos;
                nodes_[id].properties[std::move(key)] = read_until(s, pos, ",}");
                if (pos < s.size() && s[pos] == ',') ++pos;
            }
            ++pos;
        }
        if (pos < s.size() && s[pos] == '"') {
            ++pos;
            nodes_[id].text = read_until(s, pos, "\"");
            ++pos;
        }
        if (pos < s.size() && s[pos] == '[') {
            ++pos;
            parse_children(s, pos, id);
            ++pos;
        }
    }

    std::vector<Node> nodes_;
};

}  // namespace tolvo::tabletest
