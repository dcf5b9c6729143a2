// The key space of one Redis database as a tree: key names split on ':'
// into segments, listed once with SCAN when the adapter opens; a key's
// content (string, hash, list, set, sorted set, stream) is read when the
// key's children or value are first asked for and its members become nodes
// below it. A failed read is recorded for the run and asked again the next
// time; nothing failed is kept as an empty answer.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/adapter/adapter.h"
#include "net/resp/connection.h"
#include "stores/redis/tree.h"

namespace tolvo::redis {

struct RedisError {
    enum class Kind : std::uint8_t { Redis, Target };
    Kind kind = Kind::Redis;
    std::string text;  // Redis: the failure; Target: the target with its password masked

    std::string display() const;
};

enum class RedisNodeKind : std::uint8_t { Root, Segment, Field, Element, ScoredMember, Entry };

struct RedisNode {
    std::optional<NodeId> parent;
    RedisNodeKind kind = RedisNodeKind::Root;
    std::optional<std::string> name;
    std::optional<std::vector<NodeId>> children;
    std::optional<std::string> key;  // Segment: the whole key name when a key ends here
    bool loaded = false;             // Segment: the key's content is among the children
    // Field, Element: the member's value, sharing the content it came from.
    std::shared_ptr<const RedisTree> tree;
    double score = 0;  // ScoredMember
    std::shared_ptr<const StreamEntry> entry;
};

// All a key holds, read with the one command its type calls for.
struct RedisContent {
    enum class Kind : std::uint8_t { StringValue, HashFields, ListItems, SetMembers, ZsetMembers, StreamEntries, NoContent };
    Kind kind = Kind::NoContent;
    RedisTree string;
    TreeFields fields;                                   // HashFields, sorted by name
    std::vector<RedisTree> items;                        // ListItems in order, SetMembers sorted
    std::vector<std::pair<std::string, double>> scored;  // ZsetMembers, by score
    std::vector<StreamEntry> entries;                    // StreamEntries, by id
    bool failed = false;                                 // the read failed and was recorded
};

class RedisAdapter final : public Adapter {
public:
    static std::expected<RedisAdapter, RedisError> open(std::string_view target);

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    std::optional<std::string> reference_label(NodeId node) const override;
    bool declares_references() const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;

    std::string locator(NodeId node) const;

    // The key's type as TYPE answers it, asked once per key; none when the
    // exchange failed (recorded, and asked again next time).
    std::optional<std::string> key_type(const std::string& key) const;
    RedisContent read_value(const std::string& key) const;

private:
    explicit RedisAdapter(resp::RespConnection connection);
    void build_tree(std::vector<std::string> keys);
    const RedisNode& node_at(NodeId node) const;
    NodeId push_node(RedisNode node) const;
    // Appends the child nodes of a content or a tree below `parent`.
    void push_content(NodeId parent, RedisContent content, std::vector<NodeId>& out) const;
    void push_tree(NodeId parent, const std::shared_ptr<const RedisTree>& tree, std::vector<NodeId>& out) const;
    std::expected<resp::RespValue, std::string> send(std::vector<std::string_view> arguments) const;

    mutable resp::RespConnection connection_;
    mutable std::vector<RedisNode> nodes_;
    std::unordered_map<std::string, NodeId> key_index_;
    mutable std::unordered_map<std::string, std::string> type_cache_;
};

}  // namespace tolvo::redis
