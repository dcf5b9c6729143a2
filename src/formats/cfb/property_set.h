// The first section of a property-set stream (summary information): its
// entries, each an id and the absolute position of its typed value, read
// under the caller's rule for an entry that lies outside the stream.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tolvo::cfb {

struct PropertyEntry {
    std::uint32_t id = 0;
    std::uint64_t position = 0;  // from the start of the stream
};

// What an entry whose id or offset is not wholly inside the stream does.
enum class OutsideEntry : std::uint8_t { Skip, Stop };

// At most this many entries are examined, whatever the set announces.
inline constexpr std::uint32_t kMaxProperties = 64;

// The entries in stream order; none when the stream is shorter than 48
// bytes or its section header lies outside it.
std::vector<PropertyEntry> property_entries(std::string_view stream, OutsideEntry rule);

// A typed value: its type word, its count word (each 0 when outside the
// stream) and the bytes after them, cut at the end of the stream.
struct PropertyValue {
    std::uint32_t type = 0;
    std::uint32_t count = 0;
    std::string_view data;
};

PropertyValue property_value(std::string_view stream, std::uint64_t position);

}  // namespace tolvo::cfb
