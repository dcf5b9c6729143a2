// One partition's records, read from its earliest retained offset up to the end offset seen
// when the read began, those of the time window kept by their own timestamps.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvo::kafka {

struct FetchedRecord {
    std::int64_t offset = 0;
    std::int64_t timestamp_ms = 0;
    std::optional<std::string> key;    // absent for a null key; an empty key is empty bytes
    std::optional<std::string> value;  // absent for a null value
    std::vector<std::pair<std::string, std::string>> headers;  // in the record's order, repeats kept
};

// The time window in whole milliseconds: records from `from_ms` on and before `until_ms`.
struct RecordWindow {
    std::optional<std::int64_t> from_ms;
    std::optional<std::int64_t> until_ms;
};

// What reading a partition asks of the client.
class PartitionSource {
public:
    virtual ~PartitionSource() = default;
    // The earliest retained offset and the end offset (one past the last record).
    virtual std::expected<std::pair<std::int64_t, std::int64_t>, std::string> watermarks() = 0;
    // Starts reading at `offset`; a later call starts over there.
    virtual std::expected<void, std::string> start(std::int64_t offset) = 0;
    // The next records in offset order; empty once the partition has nothing more to give.
    virtual std::expected<std::vector<FetchedRecord>, std::string> next_records() = 0;
};

// Every record of the window below the end offset, in offset order, or the first failure (and
// then no record at all).
std::expected<std::vector<FetchedRecord>, std::string> read_partition(PartitionSource& source,
                                                                      const RecordWindow& window);

}  // namespace tolvo::kafka
