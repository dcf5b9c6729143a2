// A sequence or mapping while its events are read, and the rules by which
// a mapping takes its members.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/json/document.h"
#include "formats/json/value_tree.h"

namespace tolvo::yaml {

struct OpenNode {
    json::JsonValue value;
    std::optional<std::string> anchor;
    std::optional<std::string> pending_key;  // mappings: the key read, waiting for its value
    bool pending_merge = false;              // the key read is the merge key `<<`
    std::uint64_t key_line = 0;              // where the key read stands
    std::uint64_t key_column = 0;
    // A large mapping finds a repeated key through a map whose ids are member positions.
    std::unique_ptr<json::KeyIndex> index;
    std::vector<std::string> index_keys;
};

// A repeated key keeps its first place and takes the later value.
void set_member(OpenNode& mapping, std::string key, json::JsonValue value);

// Adds the members of `source` whose keys the mapping does not hold yet, in
// their order: the keys a mapping writes itself win over merged ones, and of
// several merged mappings the first wins.
void merge_members(OpenNode& mapping, const json::JsonValue& source);

}  // namespace tolvo::yaml
