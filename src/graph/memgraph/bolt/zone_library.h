// The time zone database library is a C++ library that only zoned Bolt date-times need, so the
// code that calls it lives in a shared object of its own beside the module, opened the first
// time a zone is looked up (core/loader/lazy_library.h). These are its entry points: C names
// over plain data; no exception leaves them. Programs that link that code directly (tests,
// fuzzers) call them without the loader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/loader/lazy_library.h"

namespace tolvo::bolt {

// Its load fails, naming the time zone library's package, where that library is missing.
inline constexpr LazyLibrary kZoneLibrary{"_tolvo_zones.so", "libdate-tz3", true};

}  // namespace tolvo::bolt

extern "C" {

// The zone's offset from UTC in seconds at a UTC instant, into `offset`; false for a zone the
// database does not know or an instant beyond its years.
bool tolvo_zone_offset_at(const char* zone, std::size_t size, std::int64_t utc_seconds, std::int64_t* offset);

// The offset of a wall-clock time in the zone, the earlier one for a time the clocks pass twice;
// false for a time they skip, as for an unknown zone.
bool tolvo_zone_offset_of_wall_clock(const char* zone, std::size_t size, std::int64_t local_seconds,
                                     std::int64_t* offset);

}
