// Text stored in Redis as values: a text that holds a JSON array or object
// becomes that structure, every other text stays text. And the entries of a
// stream as XRANGE answers them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/value/value.h"
#include "formats/json/value_tree.h"
#include "net/resp/reply.h"

namespace tolvo::redis {

struct RedisTree {
    enum class Kind : std::uint8_t { Plain, Object, Array };
    Kind kind = Kind::Plain;
    Value value;  // Plain: Null, Bool, Int, Float or Text
    std::vector<std::pair<std::string, RedisTree>> members;  // Object, in the text's order
    std::vector<RedisTree> items;                            // Array

    // Defined below the type, whose member vectors need it complete.
    RedisTree();
    static RedisTree plain(Value value);
};

inline RedisTree::RedisTree() = default;
inline RedisTree RedisTree::plain(Value value) {
    RedisTree tree;
    tree.value = std::move(value);
    return tree;
}

using TreeFields = std::vector<std::pair<std::string, RedisTree>>;

struct StreamEntry {
    std::string id;
    std::int64_t ms = 0;  // the id's part before its first '-': milliseconds since 1970
    TreeFields fields;    // sorted by name, equal names in reply order
};

// A JSON array or object when the text, after leading white space, starts
// one and reads whole as JSON; otherwise the whole text as Text.
RedisTree parse_text_value(std::string_view text);

// null, booleans, integers within 64 bits, other numbers as Float, strings,
// arrays and objects (members in order).
RedisTree json_to_tree(const json::JsonValue& value);

// One item of an XRANGE reply; none when it is no entry. Field pairs that are
// not two texts are left out.
std::optional<StreamEntry> parse_stream_entry(const resp::RespValue& item);

}  // namespace tolvo::redis
