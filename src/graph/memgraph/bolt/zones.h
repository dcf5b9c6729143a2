// Offsets of named time zones from the system's time zone database.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvo::bolt {

// The zone's offset from UTC in seconds at a UTC instant; none for a zone the
// database does not know or an instant beyond its years.
std::optional<std::int64_t> zone_offset_at(std::string_view zone, std::int64_t utc_seconds);

// The offset of a wall-clock time in the zone: the earlier one for a time
// the clocks pass twice; none for a time they skip.
std::optional<std::int64_t> zone_offset_of_wall_clock(std::string_view zone, std::int64_t local_seconds);

}  // namespace tolvo::bolt
