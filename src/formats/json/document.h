// The node arena of one JSON document, as the readers build it.
//
// Every object, array and (in the plain mode) scalar is one `JsonNode` in a
// contiguous list; nodes refer to each other by 32-bit index. Scalars are
// stored compactly and turned into values only when an operation hands one
// out, so reading a document allocates nothing per node beyond the arena's own
// lists. A scalar read out is a `JsonScalar`.
#pragma once

#include <bit>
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

// Ten bytes. Nodes are numbered in document pre-order, so a container's
// descendants are the nodes right after it, up to its `payload`: the id past
// its last descendant. A child's next sibling is the node after that child's
// own descendants, so no sibling links and no lists of child ids are kept.
//
// A scalar's payload is its value where that fits in 32 bits (a boolean, an
// integer that fits), else the place of the value in the document's lists: the
// first byte of the text's length in `text_pool`, or the number in `numbers`.
//
// Most nodes lie a few places after their parent (the members of a record),
// so the distance back to the parent takes one byte; a node farther from its
// parent has 0 there and its parent in `JsonDocument::far_parents`.
struct [[gnu::packed]] JsonNode {
    std::uint32_t name = 0;  // key id or index, by the name tag
    std::uint32_t payload = 0;
    std::uint8_t form = 0;  // kind, how the value is held, name tag (`NodeForm`)
    std::uint8_t up = 0;    // id minus the parent's id when that is below 256, else 0
};

// The parents of the nodes far from them (`JsonNode::up` is 0), in runs: every
// far node from `first` up to the next run's first has this parent. Far nodes
// mostly share their parent with the far node before them (the records of one
// long array), so a run covers many.
struct FarParentRun {
    std::uint32_t first = 0;
    std::uint32_t parent = 0;
};

// How a node's value is held; with the kind and the name tag it makes the
// node's form byte.
enum class Held : std::uint8_t { Null, Bool, SmallInt, Int, Float, Text, List, Decimal };

// A float that is a short decimal (a price, a measure) is held in its node as
// its digits over a power of ten: the payload's low three bits are the power
// (0 to 7), the rest the signed digits. One division gives the very double the
// text reads as, where both are exact doubles, so no list entry is needed for it.
inline constexpr double kNodeDecimalScales[8] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
inline constexpr std::uint64_t kNodeDecimalDigits = std::uint64_t{1} << 28;

inline double node_decimal(std::uint32_t payload) {
    return static_cast<double>(static_cast<std::int32_t>(payload) >> 3) / kNodeDecimalScales[payload & 7u];
}

struct NodeForm {
    static std::uint8_t make(JsonKind kind, Held held, NameTag tag) {
        return static_cast<std::uint8_t>(static_cast<unsigned>(kind) | static_cast<unsigned>(held) << 3 |
                                         static_cast<unsigned>(tag) << 6);
    }
    static JsonKind kind(std::uint8_t f) { return static_cast<JsonKind>(f & 7u); }
    static Held held(std::uint8_t f) { return static_cast<Held>(f >> 3 & 7u); }
    static NameTag name_tag(std::uint8_t f) { return static_cast<NameTag>(f >> 6); }
    static bool container(std::uint8_t f) { return (f & 7u) < static_cast<unsigned>(JsonKind::String); }
};

// A text in the pool is its length, then its bytes: one byte for a length
// below 255, else 255 and four bytes of length.
inline constexpr std::uint8_t kLongText = 0xFF;
inline constexpr std::size_t kLongTextHead = 5;

// The children of a node, in order.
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
            const JsonNode& node = arena_[at_];
            at_ = NodeForm::container(node.form) ? node.payload : at_ + 1;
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

    ChildRange(const JsonNode* arena, std::uint32_t first, std::uint32_t end)
        : arena_(arena), first_(first), end_(end) {}
    iterator begin() const { return {arena_, first_}; }
    iterator end() const { return {arena_, end_}; }
    bool empty() const { return first_ == end_; }

private:
    const JsonNode* arena_;
    std::uint32_t first_;
    std::uint32_t end_;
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
    PodArray<FarParentRun> far_parents;
    std::vector<std::string> keys;
    KeyIndex key_index;
    PodArray<Json2Ranges> ranges;  // json2 only: one entry per node
    PodArray<JsonMember> members;
    PodArray<JsonItem> items;
    PodArray<JsonScalar> list_items;
    PodArray<char> text_pool;
    PodArray<std::uint64_t> numbers;  // the numbers that do not fit a node
    JsonScalar root_list;  // json2: the root array's scalars, when it holds nothing else
    bool json2 = false;

    std::size_t size() const { return arena.size(); }
    JsonKind kind(std::uint32_t id) const { return NodeForm::kind(arena[id].form); }
    NameTag name_tag(std::uint32_t id) const { return NodeForm::name_tag(arena[id].form); }
    bool is_container(std::uint32_t id) const { return NodeForm::container(arena[id].form); }
    // The node's parent, none (kNoNode) for the root.
    std::uint32_t parent(std::uint32_t id) const {
        const std::uint8_t up = arena[id].up;
        return up != 0 ? id - up : far_parent(id);
    }
    // The id past the node's last descendant.
    std::uint32_t subtree_end(std::uint32_t id) const { return is_container(id) ? arena[id].payload : id + 1; }
    ChildRange children(std::uint32_t id) const { return {arena.data(), id + 1, subtree_end(id)}; }
    bool has_children(std::uint32_t id) const { return subtree_end(id) > id + 1; }
    std::uint32_t child_count(std::uint32_t id) const;
    // The node's value: its scalar, the json2 root list, or null for a container. Integers that
    // fit the node and floats are read inline, as a count over many members reads one for each.
    [[gnu::always_inline]] JsonScalar value(std::uint32_t id) const {
        const JsonNode& node = arena[id];
        switch (NodeForm::held(node.form)) {
            case Held::SmallInt:
                return JsonScalar{static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(node.payload)}), 0,
                                  ScalarTag::Int};
            case Held::Float: return JsonScalar{numbers[node.payload], 0, ScalarTag::Float};
            case Held::Decimal:
                return JsonScalar{std::bit_cast<std::uint64_t>(node_decimal(node.payload)), 0, ScalarTag::Float};
            default: return value_apart(id);
        }
    }
    // `value` for the values held in other ways.
    JsonScalar value_apart(std::uint32_t id) const;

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
    std::string name_text(std::uint32_t id) const;
    // Whether the node's name reads as `text`, without building the text.
    bool name_equals(std::uint32_t id, std::string_view text) const;
    // The parent of a node whose `up` is 0, from the runs.
    std::uint32_t far_parent(std::uint32_t id) const;
};

}  // namespace tolvo::json
