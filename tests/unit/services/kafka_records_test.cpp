// Reading one partition: the window kept by each record's own time, the end seen at the start,
// gaps, and failures that leave no record behind.
#include <gtest/gtest.h>

#include "services/kafka/records.h"

namespace tolvo::kafka {
namespace {

using Log = std::vector<std::pair<std::int64_t, std::int64_t>>;  // (offset, timestamp ms) as stored

struct Case {
    const char* name;
    Log log;
    std::int64_t end;  // the end offset reported at the start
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
// Stamped by several producers: times out of offset order.
const Log kMixed{{0, 1000}, {1, 5000}, {2, 2000}, {3, 400}, {4, 3000}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadPartition,
    ::testing::Values(
        Case{"whole", kLog, 17, {}, {}, {10, 11, 13, 14, 15, 16}, 10},
        // Records written after the end was seen are not read.
        Case{"snapshot", kLog, 14, {}, {}, {10, 11, 13}, 10},
        Case{"empty", {}, 5, {}, {}, {}, std::nullopt},
        // A record at `from` is in, one at `until` is out.
        Case{"from", kLog, 17, {300, {}}, {}, {13, 14, 15, 16}, 10},
        Case{"until", kLog, 17, {{}, 400}, {}, {10, 11, 13}, 10},
        Case{"window", kLog, 17, {200, 500}, {}, {11, 13, 14}, 10},
        Case{"after the last", kLog, 17, {700, {}}, {}, {}, 10},
        Case{"before the first", kLog, 17, {{}, 50}, {}, {}, 10},
        // Every record is asked for its own time, wherever its offset lies.
        Case{"mixed from", kMixed, 5, {3000, {}}, {}, {1, 4}, 0},
        Case{"mixed until", kMixed, 5, {{}, 3000}, {}, {0, 2, 3}, 0},
        Case{"mixed window", kMixed, 5, {1000, 3000}, {}, {0, 2}, 0},
        // A failure after good batches leaves nothing.
        Case{"failure", kLog, 17, {}, 2, {}, 10}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
}  // namespace tolvo::kafka
