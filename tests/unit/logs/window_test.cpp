// Windows of the snapshot log services at a fixed current time, which only a
// host embedding the engine can set, so the Python tests cannot reach them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "logs/azure/azure.h"
#include "logs/cloudflare/cloudflare.h"
#include "logs/datadog/datadog.h"
#include "logs/gcl/gcl.h"

namespace tolvo::logs {
namespace {

constexpr std::int64_t kNow = 1'717'200'000;  // 2024-06-01T00:00:00Z

class Keys : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DD_API_KEY", "k", 1);
        setenv("DD_APP_KEY", "a", 1);
        setenv("CLOUDFLARE_API_TOKEN", "t", 1);
    }
};

TEST(GclWindow, PinnedTimeWritesTheStartIntoTheFilter) {
    const auto query = gcplogs::read_gcl_target("gcl:p?since=2h&filter=x", kNow);
    ASSERT_TRUE(query);
    EXPECT_EQ(query->arguments, (std::vector<std::string>{"logging", "read",
                                                          "(x) AND timestamp>=\"2024-05-31T22:00:00Z\"", "--project",
                                                          "p", "--format=json"}));
    const auto unpinned = gcplogs::read_gcl_target("gcl:p?since=2h", std::nullopt);
    ASSERT_TRUE(unpinned);
    EXPECT_EQ(unpinned->arguments.back(), "--freshness=2h");
}

TEST_F(Keys, DatadogPinnedWindow) {
    const auto plain = ddlogs::read_ddl_target("ddl:?since=30m", kNow);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->from, "2024-05-31T23:30:00Z");
    EXPECT_EQ(plain->to, "2024-06-01T00:00:00Z");
    const auto limited = ddlogs::read_ddl_target("ddl:?limit=3&until=2024-05-31T00:00:00Z", kNow);
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->from, "2024-05-31T23:45:00Z");
    EXPECT_EQ(limited->to, "2024-05-31T00:00:00Z");
    EXPECT_EQ(limited->url, "https://api.datadoghq.com/api/v2/logs/events/search");
    const auto eu = ddlogs::read_ddl_target("ddl:?limit=1&site=datadoghq.eu", kNow);
    ASSERT_TRUE(eu);
    EXPECT_EQ(eu->url, "https://api.datadoghq.eu/api/v2/logs/events/search");
}

struct SliceCase {
    std::string options;
    std::string query;  // after the zone's path
};

class CloudflareSlices : public Keys, public ::testing::WithParamInterface<SliceCase> {};

TEST_P(CloudflareSlices, EndSixtyFiveSecondsBackAtTheLatest) {
    const auto request = cflogs::read_cfl_target("cfl:Z?" + GetParam().options, kNow);
    ASSERT_TRUE(request);
    const std::string prefix = "https://api.cloudflare.com/client/v4/zones/Z/logs/received?";
    ASSERT_TRUE(request->url.starts_with(prefix)) << request->url;
    EXPECT_EQ(request->url.substr(prefix.size(), GetParam().query.size()), GetParam().query);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloudflareSlices,
    ::testing::Values(SliceCase{"since=1h", "start=2024-05-31T23:00:00Z&end=2024-05-31T23:58:55Z&"},
                      SliceCase{"since=-1h", "start=2024-06-01T01:00:00Z&end=2024-05-31T23:58:55Z&"},
                      SliceCase{"since=2024-05-31T23:00:00.750Z&until=2024-05-31T23:30:00Z",
                                "start=2024-05-31T23:00:00Z&end=2024-05-31T23:30:00Z&"},
                      SliceCase{"since=1h&until=2099-01-01T00:00:00Z", "start=2024-05-31T23:00:00Z&end=2024-05-31T23:58:55Z&"}));

struct TimespanCase {
    std::string text;
    std::optional<std::string> span;
};

class Timespans : public ::testing::TestWithParam<TimespanCase> {};

TEST_P(Timespans, ReadAsKql) { EXPECT_EQ(azlogs::kql_timespan(GetParam().text), GetParam().span); }

INSTANTIATE_TEST_SUITE_P(Cases, Timespans,
                         ::testing::Values(TimespanCase{"+007m", "7m"}, TimespanCase{"90m", "90m"},
                                           TimespanCase{"-5h", std::nullopt}, TimespanCase{"+h", std::nullopt},
                                           TimespanCase{"1.5h", std::nullopt}, TimespanCase{"1H", std::nullopt},
                                           TimespanCase{"18446744073709551616d", std::nullopt},
                                           TimespanCase{"18446744073709551615d", "18446744073709551615d"},
                                           TimespanCase{"++1h", std::nullopt}, TimespanCase{"h", std::nullopt}));

TEST(AzureWindow, PinnedTimeWritesADatetime) {
    const auto query = azlogs::read_azl_target("azl:W?table=T&since=1h", kNow);
    ASSERT_TRUE(query);
    EXPECT_EQ(query->texts, (std::vector<std::string>{
                                "T | where TimeGenerated >= datetime(2024-05-31T23:00:00Z) | sort by TimeGenerated asc"}));
    EXPECT_EQ(query->url, "https://api.loganalytics.io/v1/workspaces/W/query");
}

}  // namespace
}  // namespace tolvo::logs
