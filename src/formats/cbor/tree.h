// The node arena of a CBOR document: nodes in pre-order, with their children,
// member-key fields and items in flat pools that each node indexes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/value/value.h"

namespace tolvo::cbor {

enum class CborNodeKind : std::uint8_t { Map, Array, String, Number, Boolean, Bytes, Null, Instant };

// The type word a node of this kind reports.
const char* kind_word(CborNodeKind kind);
bool is_scalar_kind(CborNodeKind kind);

inline constexpr std::uint32_t kNoNode = UINT32_MAX;

enum class NameKind : std::uint8_t { None, Key, Position };

struct CborNode {
    std::uint64_t tag = 0;   // when `has_tag`
    std::uint64_t name = 0;  // the key's offset in the name pool, or the position
    Value value;
    std::uint32_t parent = kNoNode;
    std::uint32_t children_begin = 0;
    std::uint32_t children_count = 0;
    std::uint32_t fields_begin = 0;
    std::uint32_t fields_count = 0;
    std::uint32_t items_begin = 0;
    std::uint32_t items_count = 0;
    std::uint32_t name_length = 0;
    CborNodeKind kind = CborNodeKind::Null;
    NameKind name_kind = NameKind::None;
    bool has_tag = false;
    // Byte strings of the plain form report their length, which is half
    // that of their hexadecimal value.
    bool has_byte_length = false;
};

struct CborField {
    std::string key;
    Value value;
};

struct CborItem {
    std::uint64_t index = 0;
    Value value;
};

struct CborTree {
    std::vector<CborNode> nodes;
    std::vector<std::uint32_t> child_ids;
    std::vector<CborField> fields;
    std::vector<CborItem> items;
    std::string names;
    bool json2 = false;
};

}  // namespace tolvo::cbor
