// Offsets of named time zones from the system's time zone database, read with the time zone
// library (see graph/memgraph/bolt/zone_library.h).
#include <date/tz.h>

#include <string_view>

#include "graph/memgraph/bolt/zone_library.h"

namespace {

// The library counts years in 16 bits; instants stay well inside them.
constexpr std::int64_t kSecondsLimit = 30'000LL * 366 * 86'400;

bool in_range(std::int64_t seconds) { return seconds >= -kSecondsLimit && seconds <= kSecondsLimit; }

}  // namespace

extern "C" __attribute__((visibility("default"))) bool tolvo_zone_offset_at(const char* zone, std::size_t size,
                                                                            std::int64_t utc_seconds,
                                                                            std::int64_t* offset) {
    if (!in_range(utc_seconds)) return false;
    try {
        const date::time_zone* found = date::locate_zone(std::string_view(zone, size));
        *offset = found->get_info(date::sys_seconds{std::chrono::seconds{utc_seconds}}).offset.count();
        return true;
    } catch (...) {
        // An unknown zone, or a database that cannot be read.
        return false;
    }
}

extern "C" __attribute__((visibility("default"))) bool tolvo_zone_offset_of_wall_clock(const char* zone,
                                                                                       std::size_t size,
                                                                                       std::int64_t local_seconds,
                                                                                       std::int64_t* offset) {
    if (!in_range(local_seconds)) return false;
    try {
        const date::time_zone* found = date::locate_zone(std::string_view(zone, size));
        const date::local_info info = found->get_info(date::local_seconds{std::chrono::seconds{local_seconds}});
        if (info.result == date::local_info::nonexistent) return false;
        *offset = info.first.offset.count();
        return true;
    } catch (...) {
        return false;
    }
}
