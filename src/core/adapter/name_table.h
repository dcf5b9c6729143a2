// Element, attribute and annotation names stored once per document: nodes keep a 32-bit id, so
// they stay small and a name test is an integer comparison.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/value/hash_keys.h"

namespace tolvo {

class NameTable {
public:
    // The id of the name, by exact byte-wise comparison; none when it was never interned. An
    // empty table answers without hashing.
    std::optional<std::uint32_t> get(std::string_view name) const;
    // The id of the name, adding it with the next free id when it is new. Fails only when the
    // table already holds 2^32 names (throws std::length_error).
    std::uint32_t intern(std::string_view name);
    // The text of an id this table issued; any other id is an internal failure
    // (std::out_of_range), never undefined behaviour.
    const std::string& text(std::uint32_t id) const;

    // The names in order of first interning; an id is a position in this list.
    const std::vector<std::string>& names() const { return names_; }
    std::size_t size() const { return names_.size(); }

private:
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::uint32_t, KeyedTextHash, std::equal_to<>> index_;
};

}  // namespace tolvo
