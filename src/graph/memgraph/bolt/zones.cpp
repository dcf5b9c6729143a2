#include "graph/memgraph/bolt/zones.h"

#include <date/tz.h>

namespace tolvo::bolt {

namespace {

// The library counts years in 16 bits; instants stay well inside them.
constexpr std::int64_t kSecondsLimit = 30'000LL * 366 * 86'400;

bool in_range(std::int64_t seconds) { return seconds >= -kSecondsLimit && seconds <= kSecondsLimit; }

}  // namespace

std::optional<std::int64_t> zone_offset_at(std::string_view zone, std::int64_t utc_seconds) {
    if (!in_range(utc_seconds)) return std::nullopt;
    try {
        const date::time_zone* found = date::locate_zone(zone);
        return found->get_info(date::sys_seconds{std::chrono::seconds{utc_seconds}}).offset.count();
    } catch (...) {
        // An unknown zone, or a database that cannot be read.
        return std::nullopt;
    }
}

std::optional<std::int64_t> zone_offset_of_wall_clock(std::string_view zone, std::int64_t local_seconds) {
    if (!in_range(local_seconds)) return std::nullopt;
    try {
        const date::time_zone* found = date::locate_zone(zone);
        const date::local_info info = found->get_info(date::local_seconds{std::chrono::seconds{local_seconds}});
        if (info.result == date::local_info::nonexistent) return std::nullopt;
        return info.first.offset.count();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace tolvo::bolt
