// The entry points into the time zone library beside the module, found there on their first
// call, so that loading the module does not load the time zone database library.

#include "graph/memgraph/bolt/zone_library.h"

TOLVO_LAZY_FUNCTION(tolvo::bolt::kZoneLibrary, bool, tolvo_zone_offset_at,
                    (const char* zone, std::size_t size, std::int64_t utc_seconds, std::int64_t* offset),
                    (zone, size, utc_seconds, offset))
TOLVO_LAZY_FUNCTION(tolvo::bolt::kZoneLibrary, bool, tolvo_zone_offset_of_wall_clock,
                    (const char* zone, std::size_t size, std::int64_t local_seconds, std::int64_t* offset),
                    (zone, size, local_seconds, offset))
