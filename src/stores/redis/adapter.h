// The key space of one Redis database as a tree: key names split on ':'
// into segments, listed once with SCAN when the adapter opens; a key's
// content (string, hash, list, set, sorted set, stream) is read when the
// key's children or value are first asked for and its members become nodes
// below it. A failed read is recorded for the run and asked again the next
// time; nothing failed is kept as an empty answer.
//
// Reads go out in batches: when a run reads the keys of one parent one after
// another, the types and contents of the keys that follow are asked for with
// the same commands, sent together, and each answer waits, for that run only,
// for the read that asks for it, which records its failure then.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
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

// A text that most of the nodes holding room for it lack, in the room of a pointer.
class SparseText {
public:
    SparseText() = default;
    SparseText(const SparseText& other) { *this = other; }
    SparseText(SparseText&&) noexcept = default;
    SparseText& operator=(const SparseText& other) {
        if (this != &other) text_ = other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr;
        return *this;
    }
    SparseText& operator=(SparseText&&) noexcept = default;
    SparseText& operator=(std::optional<std::string> text) {
        text_ = text ? std::make_unique<std::string>(std::move(*text)) : nullptr;
        return *this;
    }
    explicit operator bool() const { return text_ != nullptr; }
    const std::string& operator*() const { return *text_; }
    operator std::optional<std::string>() const { return text_ ? std::optional<std::string>(*text_) : std::nullopt; }

private:
    std::unique_ptr<std::string> text_;
};

// One is made for every segment of every key name when the adapter opens: its size is the
// listing's memory and much of its time.
struct RedisNode {
    std::optional<NodeId> parent;
    std::optional<std::string> name;
    std::optional<std::vector<NodeId>> children;
    std::optional<std::string_view> key;  // Segment: the whole key name when a key ends here, held by the adapter
    SparseText type;                      // Segment: the key's type as TYPE answered it
    std::size_t place = 0;                // Segment: where it stands among its parent's children
    // Field, Element: the member's value, sharing the content it came from.
    std::shared_ptr<const RedisTree> tree;
    double score = 0;  // ScoredMember
    std::shared_ptr<const StreamEntry> entry;
    RedisNodeKind kind = RedisNodeKind::Root;
    bool loaded = false;  // Segment: the key's content is among the children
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

    // The type of the key of a segment as TYPE answers it, asked once per key;
    // none when the exchange failed (recorded, and asked again next time).
    std::optional<std::string> key_type(NodeId node) const;
    RedisContent read_value(NodeId node) const;

private:
    // A read done ahead: the type, or the content, or the message to record.
    struct TypeAhead {
        std::optional<std::string> type;
        std::string failure;
    };
    struct ContentAhead {
        RedisContent content;
        std::string failure;
    };
    // Where the reads under one parent stand: the place the last batch stopped
    // at, how many keys the next one takes, and whether the last was large.
    struct Window {
        std::size_t next = 0;
        std::size_t size = 0;
    };
    struct Readahead {
        std::uint64_t run = 0;
        std::unordered_map<NodeId, TypeAhead> types;
        std::unordered_map<NodeId, ContentAhead> contents;
        std::unordered_map<NodeId, Window> type_windows;
        std::unordered_map<NodeId, Window> content_windows;
    };

    explicit RedisAdapter(resp::RespConnection connection);
    // The tree of the key names, sorted by their segments, whose bytes the adapter keeps.
    void build_tree(const std::vector<std::string_view>& keys, std::vector<std::unique_ptr<char[]>> bytes);
    const RedisNode& node_at(NodeId node) const;
    NodeId push_node(RedisNode node) const;
    // Appends the child nodes of a content or a tree below `parent`.
    void push_content(NodeId parent, RedisContent content, std::vector<NodeId>& out) const;
    void push_tree(NodeId parent, const std::shared_ptr<const RedisTree>& tree, std::vector<NodeId>& out) const;
    std::expected<resp::RespValue, std::string> send(std::vector<std::string_view> arguments) const;
    // The keys under the node's parent that the batch reading the node takes,
    // the node first; only the node itself when no run is under way.
    std::vector<NodeId> batch_of(NodeId node, std::unordered_map<NodeId, Window>& windows,
                                 const std::function<bool(NodeId)>& wanted) const;
    // The types of the keys not typed yet, and with `contents` their contents,
    // asked for with pipelined commands; the answers wait in the readahead.
    void fetch(const std::vector<NodeId>& keys, bool contents) const;
    // The readahead of the run under way, emptied when another run began.
    Readahead& readahead() const;

    mutable resp::RespConnection connection_;
    std::vector<std::unique_ptr<char[]>> key_bytes_;  // where the key names of the nodes stand
    mutable std::vector<RedisNode> nodes_;
    // Key names to their segments, made when a reference is first resolved.
    mutable std::optional<std::unordered_map<std::string, NodeId>> key_index_;
    mutable Readahead readahead_;
};

}  // namespace tolvo::redis
