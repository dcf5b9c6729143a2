// The node arena of one JSON document, as the readers build it.
//
// Every object, array and (in the plain mode) scalar is one `JsonNode` in a
// contiguous list; nodes refer to each other by 32-bit index. Scalars are
// stored compactly (`JsonScalar`) and turned into values only when an
// operation hands one out, so reading a document allocates nothing per node
// beyond the arena's own lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/value/pod_array.h"

namespace tolvo::json {

enum class JsonKind : std::uint8_t { Object, Array, String, Number, Boolean, Null };

// "object", "array", "string", "number", "boolean", "null".
std::string_view kind_name(JsonKind kind);

inline bool is_scalar_kind(JsonKind kind) { return kind >= JsonKind::String; }

enum class ScalarTag : std::uint8_t { Null, Bool, Int, Float, Text, List };

// A scalar value (or a list of scalars) as stored in the arena.
//  Text: `bits` is the offset into the document's text pool, `len` the byte length.
//  List: `bits` is the offset into `list_items`, `len` the item count.
//  Int: `bits` holds the int64 bits; Float: the double's bits; Bool: 0 or 1.
struct JsonScalar {
    std::uint64_t bits = 0;
    std::uint32_t len = 0;
    ScalarTag tag = ScalarTag::Null;
};

enum class NameTag : std::uint8_t { None, Key, Index };

inline constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;

// 28 bytes. Nodes are numbered in document pre-order, so a container's first
// child, when it has one, is the node right after it; each node links to its
// next sibling, and no list of child ids is kept. The scalar's bits are held
// as two halves so that the node needs no 8-byte alignment.
struct JsonNode {
    std::uint32_t parent = kNoNode;
    std::uint32_t name = 0;  // key id or index, by `name_tag`
    std::uint32_t next_sibling = kNoNode;
    // Containers: how many children; scalars: the value's length. The json2
    // root array that holds only scalars has no children and its list as value.
    std::uint32_t count = 0;
    std::uint32_t bits_low = 0;
    std::uint32_t bits_high = 0;
    ScalarTag value_tag = ScalarTag::Null;
    JsonKind kind = JsonKind::Null;
    NameTag name_tag = NameTag::None;

    std::uint32_t child_count() const {
        return is_scalar_kind(kind) || value_tag == ScalarTag::List ? 0 : count;
    }
    JsonScalar value() const {
        return JsonScalar{(std::uint64_t{bits_high} << 32) | bits_low, child_count() ? 0 : count, value_tag};
    }
    void set_value(JsonScalar s) {
        bits_low = static_cast<std::uint32_t>(s.bits);
        bits_high = static_cast<std::uint32_t>(s.bits >> 32);
        count = s.len;
        value_tag = s.tag;
    }
};

// The children of a node, in order, along the sibling links.
class ChildRange {
public:
    class iterator {
    public:
        using value_type = std::uint32_t;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const JsonNode* arena, std::uint32_t at) : arena_(arena), at_(at) {}
        std::uint32_t operator*() const { return at_; }
        iterator& operator++() {
            at_ = arena_[at_].next_sibling;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& o) const { return at_ == o.at_; }

    private:
        const JsonNode* arena_ = nullptr;
        std::uint32_t at_ = kNoNode;
    };

    ChildRange(const JsonNode* arena, std::uint32_t first, std::uint32_t count)
        : arena_(arena), first_(first), count_(count) {}
    iterator begin() const { return {arena_, first_}; }
    iterator end() const { return {arena_, kNoNode}; }
    std::uint32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

private:
    const JsonNode* arena_;
    std::uint32_t first_;
    std::uint32_t count_;
};

// The values that a json2 container holds as values, by node.
struct Json2Ranges {
    std::uint32_t members_begin = 0;
    std::uint32_t members_count = 0;
    std::uint32_t items_begin = 0;
    std::uint32_t items_count = 0;
};

struct JsonMember {
    std::uint32_t key = 0;
    JsonScalar value;
};

struct JsonItem {
    std::uint64_t index = 0;
    JsonScalar value;
};

// Open-addressing map from key text to key id; the texts live in `JsonDocument::keys`.
class KeyIndex {
public:
    KeyIndex();
    // The id of the text, or none (kNoNode).
    std::uint32_t find(std::string_view text, const std::vector<std::string>& keys) const;
    // The id of the text, adding it to `keys` when it is new.
    std::uint32_t intern(std::string_view text, std::vector<std::string>& keys);

private:
    std::uint64_t hash(std::string_view text) const;
    void grow(const std::vector<std::string>& keys);
    std::vector<std::uint32_t> slots_;  // key id + 1; 0 is empty
    std::vector<std::uint32_t> hashes_;
    std::uint64_t seed_;
    std::size_t used_ = 0;
};

struct JsonDocument {
    PodArray<JsonNode> arena;
    std::vector<std::string> keys;
    KeyIndex key_index;
    PodArray<Json2Ranges> ranges;  // json2 only: one entry per node
    PodArray<JsonMember> members;
    PodArray<JsonItem> items;
    PodArray<JsonScalar> list_items;
    PodArray<char> text_pool;
    bool json2 = false;

    ChildRange children(const JsonNode& n) const {
        const std::uint32_t count = n.child_count();
        const auto id = static_cast<std::uint32_t>(&n - arena.data());
        return {arena.data(), count ? id + 1 : kNoNode, count};
    }
    Json2Ranges ranges_of(std::uint64_t id) const { return id < ranges.size() ? ranges[id] : Json2Ranges{}; }
    std::span<const JsonMember> members_of(std::uint64_t id) const {
        Json2Ranges r = ranges_of(id);
        return {members.data() + r.members_begin, r.members_count};
    }
    std::span<const JsonItem> items_of(std::uint64_t id) const {
        Json2Ranges r = ranges_of(id);
        return {items.data() + r.items_begin, r.items_count};
    }
    std::span<const JsonScalar> list_of(const JsonScalar& s) const {
        return {list_items.data() + s.bits, s.len};
    }
    std::string_view text_of(const JsonScalar& s) const { return {text_pool.data() + s.bits, s.len}; }
    // The text form of a node's name: the key, or the index in decimal; empty for none.
    std::string name_text(const JsonNode& n) const;
    // Whether the node's name reads as `text`, without building the text.
    bool name_equals(const JsonNode& n, std::string_view text) const;
};

}  // namespace tolvo::json
