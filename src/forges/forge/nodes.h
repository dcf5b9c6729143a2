// The node table both forge adapters keep: nodes only appended (an id stays
// valid, and a node's place never moves, so a reference to one survives the
// making of others), each with its parent, its name, its adapter's kind and
// payload, its children once listed, and the JSON record it was made from or
// fetched for, shared so that a reader keeps it while the record is replaced.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/value/value.h"
#include "formats/json/value_tree.h"

namespace tolvo::forge {

using SharedRecord = std::shared_ptr<const json::JsonValue>;

struct ForgeNode {
    std::optional<NodeId> parent;
    std::optional<std::string> name;
    std::uint8_t kind = 0;     // the adapter's own kind enumeration
    std::uint8_t section = 0;  // a section node's section
    std::string owner;         // a login, a full name or path of the repository, group or user
    std::string path;          // a file's or directory's path in its repository
    std::int64_t number = 0;   // a pipeline's id
    std::optional<std::vector<NodeId>> child_ids;
    SharedRecord record;
};

class ForgeNodes {
public:
    // Starts with the root, id 0.
    ForgeNodes();

    NodeId push(ForgeNode node);
    ForgeNode* at(NodeId node);
    const ForgeNode* at(NodeId node) const;

    // The node's record, or null; never fetched.
    SharedRecord record(NodeId node) const;
    // Makes `value` the node's record and gives it.
    SharedRecord set_record(NodeId node, json::JsonValue value);

    std::optional<std::string> name(NodeId node) const;
    std::optional<NodeId> parent(NodeId node) const;

    // The node's children as first listed and kept; a listing that gives
    // nothing (a request failed) is not kept, so the next call asks again.
    std::vector<NodeId> children(NodeId node, const std::function<std::optional<std::vector<NodeId>>()>& list);

    // "path" gives the locator, "url" the record's `url_member` string.
    std::optional<Value> metadata(NodeId node, std::string_view key, std::string_view url_member) const;

    // "/" and the names from the top down, unescaped.
    std::string locator(NodeId node) const;

private:
    std::deque<ForgeNode> nodes_;
};

// The id an interning map holds under the key.
using InternMap = std::unordered_map<std::string, NodeId>;
std::optional<NodeId> interned(const InternMap& map, const std::string& key);

// A shared copy of a JSON value.
SharedRecord share(json::JsonValue value);

}  // namespace tolvo::forge
