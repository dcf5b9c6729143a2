#include "graph/memgraph/bolt/zones.h"

#include "graph/memgraph/bolt/zone_library.h"

namespace tolvo::bolt {

std::optional<std::int64_t> zone_offset_at(std::string_view zone, std::int64_t utc_seconds) {
    std::int64_t offset = 0;
    if (!tolvo_zone_offset_at(zone.data(), zone.size(), utc_seconds, &offset)) return std::nullopt;
    return offset;
}

std::optional<std::int64_t> zone_offset_of_wall_clock(std::string_view zone, std::int64_t local_seconds) {
    std::int64_t offset = 0;
    if (!tolvo_zone_offset_of_wall_clock(zone.data(), zone.size(), local_seconds, &offset)) return std::nullopt;
    return offset;
}

}  // namespace tolvo::bolt
