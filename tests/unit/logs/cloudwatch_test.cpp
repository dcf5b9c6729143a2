#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "exec/run/frame.h"
#include "formats/json/reply.h"
#include "logs/cloudwatch/adapter.h"
#include "logs/cloudwatch/requests.h"
#include "logs/cloudwatch/target.h"

namespace tolvo::cwlogs {
namespace {

using json::JsonValue;

constexpr std::int64_t kNow = 1'714'521'600;  // 2024-05-01T00:00:00Z
const std::string kUsage =
    " (expected cwl:[GROUP]?since=1h&filter=\u2026&limit=N; a mount must be bounded \u2014 give it since= and/or "
    "limit=)";
const std::string kUnbounded = ": unbounded \u2014 a busy group holds more events than you want to snapshot";

class WithKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("AWS_ACCESS_KEY_ID", "AKID", 1);
        ::setenv("AWS_SECRET_ACCESS_KEY", "secret", 1);
        ::setenv("AWS_REGION", "ap-south-1", 1);
    }
    void TearDown() override {
        ::unsetenv("AWS_ACCESS_KEY_ID");
        ::unsetenv("AWS_SECRET_ACCESS_KEY");
        ::unsetenv("AWS_REGION");
    }
};

struct RefusedCase {
    std::string target;
    std::string message;
};

class Refused : public WithKeys, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, WithTheMessage) {
    const std::expected<CwlTarget, CwlError> read = read_cwl_target(GetParam().target, kNow);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().display(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        RefusedCase{"cwl:app-logs", "cwlogs target: cwl:app-logs" + kUnbounded + kUsage},
        RefusedCase{"cwl:app-logs?until=2024-05-01T00:00:00Z",
                    "cwlogs target: cwl:app-logs?until=2024-05-01T00:00:00Z" + kUnbounded + kUsage},
        RefusedCase{"cwl:app-logs?filter=ERROR", "cwlogs target: cwl:app-logs?filter=ERROR" + kUnbounded + kUsage},
        RefusedCase{"cwl:app-logs?since=1h&until=1h", "cwlogs target: until=1h: not an ISO instant" + kUsage},
        RefusedCase{"cwl:app-logs?since=yesterday",
                    "cwlogs target: since=yesterday: not a duration (30m, 1h, 2d) or an ISO instant" + kUsage},
        RefusedCase{"cwl:g?limit=", "cwlogs target: limit=: not a number" + kUsage},
        RefusedCase{"cwl:g?limit=+", "cwlogs target: limit=+: not a number" + kUsage},
        RefusedCase{"cwl:g?limit=-1", "cwlogs target: limit=-1: not a number" + kUsage},
        RefusedCase{"cwl:g?limit=18446744073709551616",
                    "cwlogs target: limit=18446744073709551616: not a number" + kUsage},
        // since= is checked before limit=, the first failing check wins.
        RefusedCase{"cwl:g?limit=x&since=y",
                    "cwlogs target: since=y: not a duration (30m, 1h, 2d) or an ISO instant" + kUsage},
        RefusedCase{"logs:g?since=1h", "cwlogs target: logs:g?since=1h" + kUsage},
        RefusedCase{"CWL:g?since=1h", "cwlogs target: CWL:g?since=1h" + kUsage},
        // Plain http reaches only this machine.
        RefusedCase{"cwl:g?since=1h&endpoint=http://logs.example.com/",
                    "cloudwatch: the endpoint http://logs.example.com/ must use https: plain http only reaches a "
                    "loopback host"}));

struct WindowCase {
    std::string target;
    std::optional<std::string> group;
    std::optional<std::int64_t> since_ms;
    std::optional<std::int64_t> until_ms;
    std::optional<std::uint64_t> limit;
    std::optional<std::string> filter;
};

class Window : public WithKeys, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(Window, ReadsAsWritten) {
    const WindowCase& c = GetParam();
    const std::expected<CwlTarget, CwlError> read = read_cwl_target(c.target, kNow);
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(read->group, c.group);
    EXPECT_EQ(read->since_ms, c.since_ms);
    EXPECT_EQ(read->until_ms, c.until_ms);
    EXPECT_EQ(read->limit, c.limit);
    EXPECT_EQ(read->filter, c.filter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Window,
    ::testing::Values(
        WindowCase{"cwl:app-logs?since=2024-01-01T00:00:00Z&limit=5", "app-logs", 1'704'067'200'000, std::nullopt, 5,
                   std::nullopt},
        WindowCase{"cwl:app-logs?until=2024-05-01T00:00:00Z&limit=10", "app-logs", std::nullopt, kNow * 1000, 10,
                   std::nullopt},
        WindowCase{"cwl:g?since=1h", "g", kNow * 1000 - 3'600'000, std::nullopt, std::nullopt, std::nullopt},
        // A signed duration is honoured: the start lies ahead.
        WindowCase{"cwl:g?since=-1h", "g", kNow * 1000 + 3'600'000, std::nullopt, std::nullopt, std::nullopt},
        WindowCase{"cwl:g?since=1969-12-31T23:59:59.9995Z", "g", -1, std::nullopt, std::nullopt, std::nullopt},
        WindowCase{"cwl:g?since=2024-01-01T01:00:00%2B01:00&limit=+7", "g", 1'704'067'200'000, std::nullopt, 7,
                   std::nullopt},
        WindowCase{"cwl:g?limit=0", "g", std::nullopt, std::nullopt, 0, std::nullopt},
        WindowCase{"cloudwatch://app-logs?limit=3", "app-logs", std::nullopt, std::nullopt, 3, std::nullopt},
        WindowCase{"cwl:////app-logs?limit=3", "app-logs", std::nullopt, std::nullopt, 3, std::nullopt},
        // The group is verbatim; the options are decoded.
        WindowCase{"cwl:/aws/lambda/a%20b?limit=1&filter=%7B%24.level%3D%22error%22%7D", "/aws/lambda/a%20b",
                   std::nullopt, std::nullopt, 1, "{$.level=\"error\"}"},
        WindowCase{"cwl:g?limit=1&filter=", "g", std::nullopt, std::nullopt, 1, ""},
        WindowCase{"cwl:?since=15m&unknown=1", std::nullopt, kNow * 1000 - 900'000, std::nullopt, std::nullopt,
                   std::nullopt}));

TEST_F(WithKeys, RegionAndEndpoint) {
    std::expected<CwlTarget, CwlError> read = read_cwl_target("cwl:g?limit=1", kNow);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->region, "ap-south-1");
    EXPECT_EQ(read->endpoint, "https://logs.ap-south-1.amazonaws.com/");
    EXPECT_EQ(read->credentials.access_key_id, "AKID");
    read = read_cwl_target("cwl:g?limit=1&region=eu-west-1", kNow);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->region, "eu-west-1");
    EXPECT_EQ(read->endpoint, "https://logs.eu-west-1.amazonaws.com/");
    read = read_cwl_target("cwl:g?limit=1&endpoint=http://127.0.0.1:4566/", kNow);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->endpoint, "http://127.0.0.1:4566");
}

TEST(CwlTargetCredentials, MissingOnlyOnceTheOptionsPassed) {
    ::unsetenv("AWS_ACCESS_KEY_ID");
    ::unsetenv("AWS_SECRET_ACCESS_KEY");
    const char* home = std::getenv("HOME");
    const std::string saved = home == nullptr ? "" : home;
    ::setenv("HOME", "/nonexistent", 1);
    const std::expected<CwlTarget, CwlError> none = read_cwl_target("cwl:g?since=1h", kNow);
    const std::expected<CwlTarget, CwlError> bad = read_cwl_target("cwl:g?since=1h&until=x", kNow);
    ::setenv("HOME", saved.c_str(), 1);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().display(), "cloudwatch: no AWS credentials (env AWS_ACCESS_KEY_ID/\u2026 or ~/.aws/credentials)");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().display(), "cwlogs target: until=x: not an ISO instant" + kUsage);
}

// --- requests -------------------------------------------------------------

const aws::AwsCredentials kKeys{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", std::nullopt};
constexpr std::int64_t k20130524 = 1369353600;

std::string header(const http::HttpRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers)
        if (key == name) return value;
    return "<absent>";
}

struct SignedCase {
    std::string endpoint;
    std::string region;
    std::string operation;
    std::string body;
    std::optional<std::string> token;
    std::string signed_headers;
    std::string signature;  // botocore's SigV4Auth for the same request, headers and second
};

class Signed : public ::testing::TestWithParam<SignedCase> {};

TEST_P(Signed, AsBotocoreSignsIt) {
    const SignedCase& c = GetParam();
    CwlTarget target;
    target.region = c.region;
    target.endpoint = c.endpoint;
    target.credentials = kKeys;
    target.credentials.session_token = c.token;
    const http::HttpRequest request = cwl_request(target, c.operation, *json::read_reply(c.body), k20130524);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, c.endpoint);
    EXPECT_EQ(request.body, c.body);
    EXPECT_EQ(header(request, "content-type"), "application/x-amz-json-1.1");
    EXPECT_EQ(header(request, "x-amz-target"), "Logs_20140328." + c.operation);
    EXPECT_EQ(header(request, "x-amz-security-token"), c.token.value_or("<absent>"));
    EXPECT_EQ(header(request, "host"), "<absent>");
    EXPECT_EQ(header(request, "authorization"),
              "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/" + c.region +
                  "/logs/aws4_request, SignedHeaders=" + c.signed_headers + ", Signature=" + c.signature);
}

INSTANTIATE_TEST_SUITE_P(
    Botocore, Signed,
    ::testing::Values(
        SignedCase{"https://logs.eu-west-1.amazonaws.com/", "eu-west-1", "FilterLogEvents",
                   R"({"logGroupName":"app","startTime":1704067200000,"filterPattern":"ERROR","limit":5})",
                   std::nullopt, "content-type;host;x-amz-content-sha256;x-amz-date;x-amz-target",
                   "c50b663dc443959eb33b0123c0351dfb138135912da4467dc9c7fd3e4d8dcd82"},
        SignedCase{"http://127.0.0.1:4566/", "us-east-1", "DescribeLogGroups", "{}", "TOKEN/with+plus=",
                   "content-type;host;x-amz-content-sha256;x-amz-date;x-amz-security-token;x-amz-target",
                   "8ef97aa11e6fe3f87e1ee69a4d985e2ae6d8b8f633f3d1e925189b1c1435ff95"}));

struct ReplyCase {
    std::expected<http::HttpResponse, http::HttpFailure> response;
    std::string message;  // empty: the reply reads
};

class Replies : public ::testing::TestWithParam<ReplyCase> {};

http::HttpFailure failure(http::HttpFailure::Kind kind, long status, std::string message, std::string body) {
    return http::HttpFailure{kind, status, std::move(message), std::move(body)};
}

TEST_P(Replies, ReadOrNameTheOperation) {
    const std::expected<JsonValue, CwlError> reply = read_cwl_reply("FilterLogEvents", GetParam().response);
    if (GetParam().message.empty()) {
        ASSERT_TRUE(reply) << reply.error().display();
        EXPECT_EQ(json::compact_json(*reply), R"({"events":[]})");
    } else {
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().display(), GetParam().message);
    }
}

using Kind = http::HttpFailure::Kind;
const std::string kUrl = "http://127.0.0.1:9/";

INSTANTIATE_TEST_SUITE_P(
    Cases, Replies,
    ::testing::Values(
        ReplyCase{http::HttpResponse{200, {}, " {\"events\":[]}\n"}, ""},
        // The service's account follows the client's text.
        ReplyCase{std::unexpected(failure(
                      Kind::Status, 400, kUrl + ": status code 400",
                      R"({"__type":"com.amazonaws.logs#ResourceNotFoundException","message":"The specified log group does not exist."})")),
                  "cloudwatch: FilterLogEvents: " + kUrl +
                      ": status code 400: ResourceNotFoundException: The specified log group does not exist."},
        ReplyCase{std::unexpected(failure(Kind::Status, 403, kUrl + ": status code 403",
                                          R"({"Message":"The security token included in the request is invalid"})")),
                  "cloudwatch: FilterLogEvents: " + kUrl +
                      ": status code 403: The security token included in the request is invalid"},
        ReplyCase{std::unexpected(failure(Kind::Status, 502, kUrl + ": status code 502", "<html>bad gateway</html>")),
                  "cloudwatch: FilterLogEvents: " + kUrl + ": status code 502"},
        ReplyCase{std::unexpected(failure(Kind::Transport, 0, kUrl + ": Connection refused", "")),
                  "cloudwatch: FilterLogEvents: " + kUrl + ": Connection refused"},
        ReplyCase{std::unexpected(failure(Kind::BodyTooLarge, 200, "the response body exceeds 268435456 bytes", "")),
                  "cloudwatch: FilterLogEvents: the response body exceeds 268435456 bytes"},
        ReplyCase{http::HttpResponse{200, {}, "{\"a\":\"\xff\"}"},
                  "cloudwatch: FilterLogEvents: the response body is not UTF-8 at byte 6"},
        // Only white space may follow the one value.
        ReplyCase{http::HttpResponse{200, {}, "{\"events\":[]} x"},
                  "cloudwatch: FilterLogEvents: trailing characters after the value at byte 14"}));

// --- events ---------------------------------------------------------------

JsonValue parse(std::string_view text) {
    std::expected<JsonValue, std::string> value = json::read_reply(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : JsonValue{};
}

struct TimeCase {
    std::string element;
    bool kept;
    std::int64_t secs;
    std::uint32_t nanos;
};

class EventTimes : public ::testing::TestWithParam<TimeCase> {};

TEST_P(EventTimes, FloorTheMilliseconds) {
    const std::optional<CwlEvent> event = cwl_event(parse(GetParam().element));
    ASSERT_EQ(event.has_value(), GetParam().kept);
    if (!event) return;
    EXPECT_EQ(event->timestamp.secs, GetParam().secs);
    EXPECT_EQ(event->timestamp.nanos, GetParam().nanos);
    EXPECT_FALSE(event->timestamp.offset);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventTimes,
    ::testing::Values(TimeCase{R"({"timestamp":1704067200123})", true, 1'704'067'200, 123'000'000},
                      TimeCase{R"({"timestamp":-1})", true, -1, 999'000'000},
                      TimeCase{R"({"timestamp":-1000})", true, -1, 0},
                      TimeCase{R"({"timestamp":-1001})", true, -2, 999'000'000},
                      TimeCase{R"({"timestamp":0})", true, 0, 0},
                      TimeCase{R"({"timestamp":-9223372036854775808})", true, -9'223'372'036'854'776, 192'000'000},
                      TimeCase{R"({"timestamp":9223372036854775807})", true, 9'223'372'036'854'775, 807'000'000},
                      TimeCase{R"({"timestamp":9223372036854775808})", false, 0, 0},
                      TimeCase{R"({"timestamp":1.5e12})", false, 0, 0},
                      TimeCase{R"({"timestamp":"1704067200000"})", false, 0, 0},
                      TimeCase{R"({"message":"no time"})", false, 0, 0}, TimeCase{R"([1])", false, 0, 0}));

TEST(Events, OptionalMembersOnlyWithTheirForm) {
    const std::optional<CwlEvent> full = cwl_event(parse(
        R"({"timestamp":5,"ingestionTime":-1,"logStreamName":"s1","eventId":"e1","message":"hi"})"));
    ASSERT_TRUE(full);
    ASSERT_TRUE(full->ingestion);
    EXPECT_EQ(full->ingestion->secs, -1);
    EXPECT_EQ(full->ingestion->nanos, 999'000'000u);
    EXPECT_EQ(full->stream, "s1");
    EXPECT_EQ(full->event_id, "e1");
    const std::optional<CwlEvent> odd =
        cwl_event(parse(R"({"timestamp":5,"ingestionTime":2.5,"logStreamName":7,"eventId":null,"message":3})"));
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->ingestion);
    EXPECT_FALSE(odd->stream);
    EXPECT_FALSE(odd->event_id);
    EXPECT_EQ(std::get<std::string>(odd->message), "");
}

struct MessageCase {
    std::string message;  // as the JSON string's content
    std::optional<std::string> text;
    std::string json;  // the tree written back when read as JSON
};

std::string written(const logs::LogValue& value) {
    if (const Value* scalar = value.scalar()) return scalar->is_text() ? "'" + scalar->as_text() + "'" : "v";
    std::string out;
    if (const logs::LogFields* fields = value.fields()) {
        out = "{";
        for (const auto& [name, member] : *fields) out += name + ":" + written(member) + ",";
        return out + "}";
    }
    out = "[";
    for (const logs::LogValue& item : *value.items()) out += written(item) + ",";
    return out + "]";
}

class Messages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Messages, TextOrJson) {
    const std::optional<CwlEvent> event =
        cwl_event(parse(R"({"timestamp":1,"message":)" + GetParam().message + "}"));
    ASSERT_TRUE(event);
    if (GetParam().text) {
        ASSERT_TRUE(std::holds_alternative<std::string>(event->message));
        EXPECT_EQ(std::get<std::string>(event->message), *GetParam().text);
    } else {
        ASSERT_TRUE(std::holds_alternative<logs::LogValue>(event->message));
        EXPECT_EQ(written(std::get<logs::LogValue>(event->message)), GetParam().json);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Messages,
    ::testing::Values(MessageCase{R"("  boot ok\n")", "  boot ok", ""}, MessageCase{R"("{not json")", "{not json", ""},
                      MessageCase{R"(" {\"a\":1} ")", std::nullopt, "{a:v,}"},
                      MessageCase{R"("[]")", std::nullopt, "[]"},
                      MessageCase{R"("\u00a0{\"m\":\"x\"}\u2003\n")", std::nullopt, "{m:'x',}"},
                      MessageCase{R"("{\"a\":1} tail")", "{\"a\":1} tail", ""},
                      MessageCase{R"("42")", "42", ""}, MessageCase{R"("")", "", ""},
                      MessageCase{R"(" \u2003 ")", "", ""},
                      MessageCase{R"("x\u2028")", "x", ""}));

// --- paging ---------------------------------------------------------------

// Answers each operation from a script of replies and keeps every body sent.
struct Script {
    std::deque<std::expected<JsonValue, CwlError>> replies;
    std::vector<std::string> bodies;
    // When the script runs dry: this reply, again and again.
    std::optional<JsonValue> forever;

    CwlPoster poster() {
        return [this](std::string_view operation, const JsonValue& body) -> std::expected<JsonValue, CwlError> {
            bodies.push_back(std::string(operation) + " " + json::compact_json(body));
            if (replies.empty()) {
                if (forever) return *forever;
                return std::unexpected(CwlError::cloudwatch(std::string(operation) + ": script ran dry"));
            }
            std::expected<JsonValue, CwlError> next = std::move(replies.front());
            replies.pop_front();
            return next;
        };
    }
};

// A page of events with ids from..to-1 (timestamps equal to the id) and maybe a token.
JsonValue page(int from, int to, std::optional<std::string> token) {
    std::string text = R"({"events":[)";
    for (int i = from; i < to; ++i) {
        if (i > from) text += ",";
        text += R"({"timestamp":)" + std::to_string(i) + R"(,"eventId":"e)" + std::to_string(i) + R"(","message":"m"})";
    }
    text += "]";
    if (token) text += R"(,"nextToken":")" + *token + "\"";
    return parse(text + "}");
}

CwlTarget window(std::optional<std::uint64_t> limit) {
    CwlTarget target;
    target.limit = limit;
    return target;
}

TEST(Fetch, FullPagesAskForTheRestAtMostTenThousand) {
    Script script;
    script.replies = {page(0, 10'000, "t1"), page(10'000, 20'000, "t2"), page(20'000, 25'000, "t3")};
    const auto events = cwl_fetch_events(window(25'000), "g", script.poster());
    ASSERT_TRUE(events);
    EXPECT_EQ(events->size(), 25'000u);
    EXPECT_EQ(script.bodies, (std::vector<std::string>{
                                 R"(FilterLogEvents {"logGroupName":"g","limit":10000})",
                                 R"(FilterLogEvents {"logGroupName":"g","limit":10000,"nextToken":"t1"})",
                                 R"(FilterLogEvents {"logGroupName":"g","limit":5000,"nextToken":"t2"})"}));
}

TEST(Fetch, AShortPageAsksForTheRest) {
    Script script;
    script.replies = {page(0, 3, "t1"), page(3, 10'003, "t2"), page(10'003, 12'000, std::nullopt)};
    const auto events = cwl_fetch_events(window(12'000), "g", script.poster());
    ASSERT_TRUE(events);
    EXPECT_EQ(events->size(), 12'000u);
    ASSERT_EQ(script.bodies.size(), 3u);
    EXPECT_EQ(script.bodies[1], R"(FilterLogEvents {"logGroupName":"g","limit":10000,"nextToken":"t1"})");
    EXPECT_EQ(script.bodies[2], R"(FilterLogEvents {"logGroupName":"g","limit":1997,"nextToken":"t2"})");
}

TEST(Fetch, LimitZeroStillAsksOnce) {
    Script script;
    script.replies = {page(0, 1, "t1")};
    const auto events = cwl_fetch_events(window(0), "g", script.poster());
    ASSERT_TRUE(events);
    EXPECT_TRUE(events->empty());
    EXPECT_EQ(script.bodies, (std::vector<std::string>{R"(FilterLogEvents {"logGroupName":"g","limit":1})"}));
}

TEST(Fetch, TheWholeWindowInOrder) {
    Script script;
    script.replies = {page(0, 1, std::nullopt)};
    CwlTarget target = window(5);
    target.since_ms = 1'704'067'200'000;
    target.until_ms = -5;
    target.filter = "ERROR";
    ASSERT_TRUE(cwl_fetch_events(target, "app", script.poster()));
    EXPECT_EQ(script.bodies,
              (std::vector<std::string>{
                  R"(FilterLogEvents {"logGroupName":"app","startTime":1704067200000,"endTime":-5,"filterPattern":"ERROR","limit":5})"}));
    Script empty_filter;
    empty_filter.replies = {page(0, 0, std::nullopt)};
    target = window(std::nullopt);
    target.filter = "";
    ASSERT_TRUE(cwl_fetch_events(target, "app", empty_filter.poster()));
    EXPECT_EQ(empty_filter.bodies,
              (std::vector<std::string>{R"(FilterLogEvents {"logGroupName":"app","filterPattern":""})"}));
}

TEST(Fetch, NoTokenEndsTheReadShortOfTheLimit) {
    Script script;
    script.replies = {page(0, 2, std::nullopt), page(2, 4, std::nullopt)};
    const auto events = cwl_fetch_events(window(10), "g", script.poster());
    ASSERT_TRUE(events);
    EXPECT_EQ(events->size(), 2u);
    EXPECT_EQ(script.bodies.size(), 1u);
}

TEST(Fetch, CutInReplyOrderThenSorted) {
    Script script;
    // Later events first: the cut keeps the first two received, the sort orders them.
    script.replies = {parse(R"({"events":[{"timestamp":30,"eventId":"c"},{"timestamp":10,"eventId":"b"},)"
                            R"({"timestamp":10},{"timestamp":1.5e12},{"timestamp":5}],"nextToken":"more"})")};
    const auto events = cwl_fetch_events(window(3), "g", script.poster());
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 3u);
    // At equal times an event without id comes first.
    EXPECT_EQ((*events)[0].timestamp.nanos, 10'000'000u);
    EXPECT_FALSE((*events)[0].event_id);
    EXPECT_EQ((*events)[1].event_id, "b");
    EXPECT_EQ((*events)[2].event_id, "c");
}

TEST(Fetch, IdsCompareAsBytes) {
    Script script;
    script.replies = {parse(R"({"events":[{"timestamp":1,"eventId":"\u00e9"},{"timestamp":1,"eventId":"z"},)"
                            R"({"timestamp":1,"eventId":"Z"},{"timestamp":0,"eventId":"zz"}]})")};
    const auto events = cwl_fetch_events(window(std::nullopt), "g", script.poster());
    ASSERT_TRUE(events);
    std::vector<std::string> ids;
    for (const CwlEvent& event : *events) ids.push_back(*event.event_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"zz", "Z", "z", "\u00e9"}));
}

TEST(Fetch, AFailureDropsWhatWasRead) {
    Script script;
    script.replies = {page(0, 5, "t1"), std::unexpected(CwlError::cloudwatch("FilterLogEvents: boom"))};
    const auto events = cwl_fetch_events(window(std::nullopt), "g", script.poster());
    ASSERT_FALSE(events);
    EXPECT_EQ(events.error().display(), "cloudwatch: FilterLogEvents: boom");
}

TEST(Fetch, EndlessEmptyPagesStop) {
    Script script;
    script.forever = page(0, 0, "again");
    const auto events = cwl_fetch_events(window(std::nullopt), "g", script.poster());
    ASSERT_FALSE(events);
    EXPECT_EQ(events.error().display(),
              "cloudwatch: FilterLogEvents: 100 pages in a row brought no item but another page; the read stops");
    EXPECT_EQ(script.bodies.size(), 100u);
}

TEST(Fetch, EmptyPagesBetweenFullOnesAreFollowed) {
    Script script;
    for (int i = 0; i < 99; ++i) script.replies.push_back(page(0, 0, "e"));
    script.replies.push_back(page(0, 1, "f"));
    for (int i = 0; i < 99; ++i) script.replies.push_back(page(0, 0, "e"));
    script.replies.push_back(page(1, 2, std::nullopt));
    const auto events = cwl_fetch_events(window(std::nullopt), "g", script.poster());
    ASSERT_TRUE(events) << events.error().display();
    EXPECT_EQ(events->size(), 2u);
}

TEST(ListGroups, PagedSortedByBytesWithDuplicates) {
    Script script;
    script.replies = {
        parse(R"({"logGroups":[{"logGroupName":"z"},{"logGroupName":7},{"arn":"x"},"y",{"logGroupName":"/aws/b"}],"nextToken":"n1"})"),
        parse(R"({"logGroups":{"logGroupName":"ignored"},"nextToken":"n2"})"),
        parse(R"({"logGroups":[{"logGroupName":"\u00e9"},{"logGroupName":"Z"},{"logGroupName":"z"}],"nextToken":5})")};
    const auto names = cwl_list_groups(script.poster());
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{"/aws/b", "Z", "z", "z", "\u00e9"}));
    EXPECT_EQ(script.bodies,
              (std::vector<std::string>{"DescribeLogGroups {}", R"(DescribeLogGroups {"nextToken":"n1"})",
                                        R"(DescribeLogGroups {"nextToken":"n2"})"}));
}

TEST(ListGroups, AFailureDropsTheNames) {
    Script script;
    script.replies = {parse(R"({"logGroups":[{"logGroupName":"a"}],"nextToken":"n"})"),
                      std::unexpected(CwlError::cloudwatch("DescribeLogGroups: down"))};
    const auto names = cwl_list_groups(script.poster());
    ASSERT_FALSE(names);
    EXPECT_EQ(names.error().display(), "cloudwatch: DescribeLogGroups: down");
}

// --- the tree ---------------------------------------------------------------

CwlTarget group_target(std::optional<std::string> group) {
    CwlTarget target;
    target.group = std::move(group);
    target.since_ms = 1000;
    return target;
}

std::string text_of(const std::optional<Value>& value) {
    if (!value) return "<none>";
    if (value->is_text()) return "'" + value->as_text() + "'";
    if (value->is_instant())
        return format_instant(value->as_instant().secs, value->as_instant().nanos, value->as_instant().offset);
    if (value->is_int()) return std::to_string(value->as_int());
    return "<other>";
}

TEST(Tree, OneGroupsEntries) {
    Script script;
    script.replies = {parse(R"({"events":[
        {"timestamp":2000,"ingestionTime":2500,"logStreamName":"s","eventId":"e2","message":"{\"message\":\"hi\",\"level\":\"info\",\"ctx\":{\"user\":{\"id\":7}},\"tags\":[\"a\",{\"k\":\"v\"}]}"},
        {"timestamp":1000,"eventId":"e1","message":"  plain text \n"},
        {"timestamp":3000,"message":"[1,2]"},
        {"timestamp":4000,"message":"{\"logMessage\":\"lm\",\"message\":{\"nested\":1},\"logStream\":\"inner\"}"}]})")};
    std::expected<CwlAdapter, CwlError> opened = CwlAdapter::open(group_target("app"), script.poster());
    ASSERT_TRUE(opened) << opened.error().display();
    const CwlAdapter adapter = std::move(*opened);
    EXPECT_EQ(script.bodies, (std::vector<std::string>{R"(FilterLogEvents {"logGroupName":"app","startTime":1000})"}));
    const std::vector<NodeId> entries = adapter.children(adapter.root());
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(adapter.locator(adapter.root()), "/");
    EXPECT_EQ(adapter.traits(adapter.root()), std::vector<std::string>{});
    for (const NodeId entry : entries) {
        EXPECT_EQ(adapter.name(entry), "entry");
        EXPECT_EQ(adapter.parent(entry), adapter.root());
        EXPECT_EQ(adapter.traits(entry), std::vector<std::string>{"entry"});
        EXPECT_EQ(text_of(adapter.metadata(entry, "group")), "'app'");
    }

    // The text event, first by time.
    const NodeId text = entries[0];
    EXPECT_EQ(adapter.locator(text), "/entry[1]");
    EXPECT_EQ(text_of(adapter.default_value(text)), "'  plain text'");
    EXPECT_EQ(text_of(adapter.property(text, "timestamp")), "1970-01-01T00:00:01");
    EXPECT_EQ(text_of(adapter.property(text, "logStream")), "<none>");
    EXPECT_EQ(text_of(adapter.metadata(text, "received")), "<none>");
    EXPECT_EQ(text_of(adapter.metadata(text, "id")), "'e1'");
    EXPECT_TRUE(adapter.children(text).empty());

    // The JSON object event.
    const NodeId object = entries[1];
    EXPECT_EQ(text_of(adapter.default_value(object)), "'hi'");
    EXPECT_EQ(text_of(adapter.property(object, "level")), "'info'");
    EXPECT_EQ(text_of(adapter.property(object, "logStream")), "'s'");
    EXPECT_EQ(text_of(adapter.property(object, "ctx")), "<none>");
    EXPECT_EQ(text_of(adapter.metadata(object, "stream")), "'s'");
    EXPECT_EQ(text_of(adapter.metadata(object, "received")), "1970-01-01T00:00:02.5");
    EXPECT_EQ(text_of(adapter.metadata(object, "other")), "<none>");
    const std::vector<NodeId> fields = adapter.children(object);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(adapter.children(object), fields);
    EXPECT_EQ(adapter.name(fields[1]), "level");
    EXPECT_EQ(adapter.locator(fields[1]), "/entry[2]/level");
    EXPECT_EQ(text_of(adapter.default_value(fields[1])), "'info'");
    EXPECT_EQ(adapter.traits(fields[1]), std::vector<std::string>{});
    const std::vector<NodeId> ctx = adapter.children(fields[2]);
    ASSERT_EQ(ctx.size(), 1u);
    EXPECT_EQ(text_of(adapter.property(ctx[0], "id")), "7");
    EXPECT_EQ(text_of(adapter.default_value(ctx[0])), "<none>");
    const std::vector<NodeId> user = adapter.children(ctx[0]);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(adapter.locator(user[0]), "/entry[2]/ctx/user/id");
    const std::vector<NodeId> tags = adapter.children(fields[3]);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(adapter.name(tags[0]), std::nullopt);
    EXPECT_EQ(adapter.locator(tags[1]), "/entry[2]/tags/");
    EXPECT_EQ(text_of(adapter.default_value(tags[0])), "'a'");
    EXPECT_EQ(text_of(adapter.property(tags[1], "k")), "'v'");
    EXPECT_EQ(text_of(adapter.property(fields[1], "level")), "<none>");

    // An array message: no children, no default, no members; the time still answers.
    const NodeId array = entries[2];
    EXPECT_TRUE(adapter.children(array).empty());
    EXPECT_EQ(text_of(adapter.default_value(array)), "<none>");
    EXPECT_EQ(text_of(adapter.property(array, "0")), "<none>");
    EXPECT_EQ(text_of(adapter.property(array, "timestamp")), "1970-01-01T00:00:03");
    EXPECT_EQ(text_of(adapter.metadata(array, "id")), "<none>");

    // "message" that is no scalar gives way to "logMessage"; a message member may be named logStream.
    const NodeId fallback = entries[3];
    EXPECT_EQ(text_of(adapter.default_value(fallback)), "'lm'");
    EXPECT_EQ(text_of(adapter.property(fallback, "logStream")), "'inner'");
    EXPECT_EQ(text_of(adapter.property(fallback, "message")), "<none>");
}

TEST(Tree, EveryGroupReadOnDemandAndAgainAfterAFailure) {
    Script script;
    script.replies = {
        parse(R"({"logGroups":[{"logGroupName":"/aws/lambda/checkout"},{"logGroupName":"audit/"},{"logGroupName":"///"},{"logGroupName":"b/checkout"}]})"),
        std::unexpected(CwlError::cloudwatch("FilterLogEvents: throttled")),
        parse(R"({"events":[{"timestamp":1500,"message":"{\"level\":\"warn\"}"},{"timestamp":1200,"message":"x"}]})")};
    std::expected<CwlAdapter, CwlError> opened = CwlAdapter::open(group_target(std::nullopt), script.poster());
    ASSERT_TRUE(opened) << opened.error().display();
    const CwlAdapter& adapter = *opened;
    const std::vector<NodeId> groups = adapter.children(adapter.root());
    ASSERT_EQ(groups.size(), 4u);
    std::vector<std::optional<std::string>> names;
    for (const NodeId group : groups) names.push_back(adapter.name(group));
    EXPECT_EQ(names, (std::vector<std::optional<std::string>>{"///", "checkout", "audit", "checkout"}));
    EXPECT_EQ(adapter.traits(groups[1]), std::vector<std::string>{"group"});
    EXPECT_EQ(text_of(adapter.default_value(groups[1])), "<none>");
    EXPECT_EQ(text_of(adapter.metadata(groups[1], "group")), "<none>");
    EXPECT_EQ(script.bodies, (std::vector<std::string>{"DescribeLogGroups {}"}));

    (void)take_run_error();
    EXPECT_TRUE(adapter.children(groups[1]).empty());
    EXPECT_EQ(take_run_error(), "cwlogs: reading group /aws/lambda/checkout: cloudwatch: FilterLogEvents: throttled");
    const std::vector<NodeId> entries = adapter.children(groups[1]);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(adapter.children(groups[1]), entries);
    EXPECT_EQ(script.bodies.size(), 3u);
    EXPECT_EQ(script.bodies[2], R"(FilterLogEvents {"logGroupName":"/aws/lambda/checkout","startTime":1000})");
    EXPECT_EQ(text_of(adapter.metadata(entries[0], "group")), "'/aws/lambda/checkout'");
    EXPECT_EQ(adapter.parent(entries[0]), groups[1]);
    const std::vector<NodeId> fields = adapter.children(entries[1]);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(adapter.locator(fields[0]), "/checkout/entry[2]/level");
    EXPECT_EQ(adapter.locator(entries[0]), "/checkout/entry[1]");
    EXPECT_EQ(take_run_error(), std::nullopt);
}

TEST(Tree, OpeningFailsWithTheRequestsFailure) {
    Script script;
    script.replies = {std::unexpected(CwlError::cloudwatch("DescribeLogGroups: denied"))};
    const std::expected<CwlAdapter, CwlError> opened = CwlAdapter::open(group_target(std::nullopt), script.poster());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().display(), "cloudwatch: DescribeLogGroups: denied");
}

TEST(Tree, FieldsSurviveTheAdapterMoving) {
    Script script;
    script.replies = {parse(R"({"events":[{"timestamp":1,"message":"{\"a\":{\"b\":\"deep\"}}"}]})")};
    std::expected<CwlAdapter, CwlError> opened = CwlAdapter::open(group_target("g"), script.poster());
    ASSERT_TRUE(opened);
    const NodeId entry = opened->children(opened->root())[0];
    const NodeId a = opened->children(entry)[0];
    std::vector<CwlAdapter> held;
    held.push_back(std::move(*opened));
    held.emplace_back(CwlAdapter::open(group_target("h"), [](std::string_view, const JsonValue&) {
                          return std::expected<JsonValue, CwlError>(parse(R"({"events":[]})"));
                      }).value());
    EXPECT_EQ(text_of(held[0].property(a, "b")), "'deep'");
}

}  // namespace
}  // namespace tolvo::cwlogs
