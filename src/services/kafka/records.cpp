#include "services/kafka/records.h"

namespace tolvo::kafka {

std::expected<std::vector<FetchedRecord>, std::string> read_partition(PartitionSource& source,
                                                                      const RecordWindow& window) {
    std::expected<std::pair<std::int64_t, std::int64_t>, std::string> marks = source.watermarks();
    if (!marks) return std::unexpected(std::move(marks.error()));
    std::int64_t next = marks->first;
    std::int64_t end = marks->second;
    // No time is turned into an offset: producers stamp records with their own clocks, so the
    // times need not follow the offsets, and every retained record is asked for its own.
    std::vector<FetchedRecord> out;
    if (next >= end) return out;
    if (std::expected<void, std::string> started = source.start(next); !started)
        return std::unexpected(std::move(started.error()));
    while (next < end) {
        std::expected<std::vector<FetchedRecord>, std::string> batch = source.next_records();
        if (!batch) return std::unexpected(std::move(batch.error()));
        if (batch->empty()) break;
        for (FetchedRecord& record : *batch) {
            if (record.offset < next) continue;  // before the start, or seen already
            next = record.offset + 1;
            if (record.offset >= end) continue;
            if (window.from_ms && record.timestamp_ms < *window.from_ms) continue;
            if (window.until_ms && record.timestamp_ms >= *window.until_ms) continue;
            out.push_back(std::move(record));
        }
    }
    return out;
}

}  // namespace tolvo::kafka
