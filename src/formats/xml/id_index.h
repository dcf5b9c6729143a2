// Elements by the value of their `id` or `xml:id` attribute, the first element that carries each
// value, in one open-addressed table of places in the document's attribute values: made and freed
// at once however many ids a document holds, where a map of texts makes and frees a block per id.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/value/hash_keys.h"

namespace tolvo::xml {

class IdIndex {
public:
    // Room for `count` values.
    void reserve(std::size_t count);
    // Adds `element` under the value values[begin, end) unless an earlier element has it. The
    // index is reserved for at least as many values as are added.
    void add(std::string_view values, std::uint64_t begin, std::uint64_t end, std::uint32_t element);
    std::optional<std::uint32_t> find(std::string_view values, std::string_view value) const;

private:
    struct Slot {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        std::uint32_t element = 0;
        bool taken = false;
    };
    std::vector<Slot> slots_;
    KeyedTextHash hash_;
};

}  // namespace tolvo::xml
