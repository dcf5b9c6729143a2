#include "services/kafka/records.h"

#include <algorithm>

namespace tolvo::kafka {

namespace {

// The offset the window starts at. A broker that finds no record at or after `from` answers
// none; a broker that cannot look offsets up by time answers none as well, so the last record
// tells the two apart: if it lies inside the window, the whole partition is read and filtered.
std::expected<std::optional<std::int64_t>, std::string> window_start(PartitionSource& source, std::int64_t earliest,
                                                                     std::int64_t end, std::int64_t from_ms) {
    std::expected<std::optional<std::int64_t>, std::string> found = source.offset_for_time(from_ms);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found) return std::max(earliest, **found);
    if (std::expected<void, std::string> started = source.start(end - 1); !started)
        return std::unexpected(std::move(started.error()));
    std::expected<std::vector<FetchedRecord>, std::string> last = source.next_records();
    if (!last) return std::unexpected(std::move(last.error()));
    for (const FetchedRecord& record : *last)
        if (record.offset == end - 1 && record.timestamp_ms >= from_ms) return earliest;
    return std::nullopt;
}

}  // namespace

std::expected<std::vector<FetchedRecord>, std::string> read_partition(PartitionSource& source,
                                                                      const RecordWindow& window) {
    std::expected<std::pair<std::int64_t, std::int64_t>, std::string> marks = source.watermarks();
    if (!marks) return std::unexpected(std::move(marks.error()));
    std::int64_t next = marks->first;
    std::int64_t end = marks->second;
    if (next >= end) return std::vector<FetchedRecord>{};
    if (window.from_ms) {
        std::expected<std::optional<std::int64_t>, std::string> start = window_start(source, next, end, *window.from_ms);
        if (!start) return std::unexpected(std::move(start.error()));
        if (!*start) return std::vector<FetchedRecord>{};
        next = **start;
    }
    if (window.until_ms) {
        std::expected<std::optional<std::int64_t>, std::string> stop = source.offset_for_time(*window.until_ms);
        if (!stop) return std::unexpected(std::move(stop.error()));
        if (*stop) end = std::min(end, **stop);
    }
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
            if (record.offset < end) out.push_back(std::move(record));
        }
    }
    return out;
}

}  // namespace tolvo::kafka
