// Reading one partition: the window found by time, the end seen at the start, gaps, and
// failures that leave no record behind.
#include <gtest/gtest.h>

#include "services/kafka/records.h"

namespace tolvo::kafka {
namespace {

using Log = std::vector<std::pair<std::int64_t, std::int64_t>>;  // (offset, timestamp ms) as stored

struct Case {
    const char* name;
    Log log;
    std::int64_t end;  // the end offset reported at the start
    bool indexed;      // whether the broker looks offsets up by time
    RecordWindow window;
    std::optional<std::size_t> fail_at;  // the batch call that fails
    std::vector<std::int64_t> offsets;   // what the read gives
    std::optional<std::int64_t> first_start;  // where reading starts, if it does
};

class FakePartition final : public PartitionSource {
public:
    explicit FakePartition(const Case& c) : case_(c) {}

    std::expected<std::pair<std::int64_t, std::int64_t>, std::string> watermarks() override {
        return std::pair{case_.log.empty() ? case_.end : case_.log.front().first, case_.end};
    }
    std::expected<std::optional<std::int64_t>, std::string> offset_for_time(std::int64_t ms) override {
        if (!case_.indexed) return std::nullopt;
        for (const auto& [offset, ts] : case_.log)
            if (ts >= ms) return offset;
        return std::nullopt;
    }
    std::expected<void, std::string> start(std::int64_t offset) override {
        at_ = offset;
        starts.push_back(offset);
        return {};
    }
    // Two records at a time; a batch begins one record early, as a compressed batch may.
    std::expected<std::vector<FetchedRecord>, std::string> next_records() override {
        if (case_.fail_at && calls_++ == *case_.fail_at) return std::unexpected("Broker: Leader not available");
        std::vector<FetchedRecord> out;
        for (const auto& [offset, ts] : case_.log)
            if (offset >= at_ - 1 && out.size() < 2) out.push_back(FetchedRecord{offset, ts, {}, {}, {}});
        if (!out.empty()) at_ = out.back().offset + 1;
        return out;
    }

    std::vector<std::int64_t> starts;

private:
    const Case& case_;
    std::int64_t at_ = 0;
    std::size_t calls_ = 0;
};

class ReadPartition : public ::testing::TestWithParam<Case> {};

TEST_P(ReadPartition, GivesTheWindowBelowTheEnd) {
    const Case& c = GetParam();
    FakePartition source(c);
    std::expected<std::vector<FetchedRecord>, std::string> read = read_partition(source, c.window);
    if (c.fail_at) {
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), "Broker: Leader not available");
        return;
    }
    ASSERT_TRUE(read) << read.error();
    std::vector<std::int64_t> offsets;
    for (const FetchedRecord& record : *read) offsets.push_back(record.offset);
    EXPECT_EQ(offsets, c.offsets);
    if (c.first_start) {
        ASSERT_FALSE(source.starts.empty());
        EXPECT_EQ(source.starts.back(), *c.first_start);
    } else {
        EXPECT_TRUE(source.starts.empty());
    }
}

const Log kLog{{10, 100}, {11, 200}, {13, 300}, {14, 400}, {15, 500}, {16, 600}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadPartition,
    ::testing::Values(
        Case{"whole", kLog, 17, true, {}, {}, {10, 11, 13, 14, 15, 16}, 10},
        // Records written after the end was seen are not read.
        Case{"snapshot", kLog, 14, true, {}, {}, {10, 11, 13}, 10},
        Case{"empty", {}, 5, true, {}, {}, {}, std::nullopt},
        // The window starts at the first record at or after `from` and stops before `until`.
        Case{"from", kLog, 17, true, {300, {}}, {}, {13, 14, 15, 16}, 13},
        Case{"until", kLog, 17, true, {{}, 400}, {}, {10, 11, 13}, 10},
        Case{"window", kLog, 17, true, {200, 500}, {}, {11, 13, 14}, 11},
        Case{"after the last", kLog, 17, true, {700, {}}, {}, {}, 16},
        Case{"before the first", kLog, 17, true, {{}, 50}, {}, {}, std::nullopt},
        // A broker that cannot look offsets up by time: the last record shows whether any record
        // can lie in the window, and then the whole partition is read.
        Case{"unindexed, inside", kLog, 17, false, {300, 500}, {}, {10, 11, 13, 14, 15, 16}, 10},
        Case{"unindexed, after", kLog, 17, false, {700, {}}, {}, {}, 16},
        // A failure after good batches leaves nothing.
        Case{"failure", kLog, 17, true, {}, 2, {}, 10}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
}  // namespace tolvo::kafka
