#include <gtest/gtest.h>

#include <cstdlib>

#include "formats/json/reply.h"
#include "graph/neptune/request.h"
#include "graph/neptune/target.h"

namespace tolvo::neptune {
namespace {

class Targets : public ::testing::Test {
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

struct TargetCase {
    std::string target;
    std::string endpoint;
    std::string region;
    std::vector<std::string> keys;
};

TEST_F(Targets, ReadByTheGrammar) {
    const TargetCase cases[] = {
        {"neptune://db.example", "https://db.example:8182", "ap-south-1", {}},
        {"neptune://db.example:443//", "https://db.example:443", "ap-south-1", {}},
        // Only a ":" tells a port: a bracketed address keeps its form.
        {"neptune://[::1]", "https://[::1]", "ap-south-1", {}},
        {"neptune://db.example?region=eu%2Dwest-1&key=name,,title&key=x", "https://db.example:8182", "eu%2Dwest-1",
         {"name", "", "title"}},
        {"neptune://?endpoint=http://127.0.0.1:9/&key=", "http://127.0.0.1:9", "ap-south-1", {""}},
        {"neptune://ignored.example?endpoint=https://other.example:8182/", "https://other.example:8182", "ap-south-1",
         {}},
    };
    for (const TargetCase& c : cases) {
        std::expected<NeptuneTarget, NeptuneError> target = read_neptune_target(c.target);
        ASSERT_TRUE(target) << c.target << ": " << target.error().display();
        EXPECT_EQ(target->endpoint, c.endpoint) << c.target;
        EXPECT_EQ(target->region, c.region) << c.target;
        EXPECT_EQ(target->keys, c.keys) << c.target;
    }
}

TEST_F(Targets, Refusals) {
    const std::pair<std::string, std::string> cases[] = {
        {"neptune:/db", "neptune target: neptune:/db (expected neptune://HOST[:8182][?region=\u2026&key=PROP])"},
        {"neptune:///", "neptune target: neptune:/// (expected neptune://HOST[:8182][?region=\u2026&key=PROP])"},
        {"neptune://u:pw@db.example",
         "neptune: the endpoint https://u:***@db.example is not a plain base URL (scheme, host, optional port "
         "and path)"},
        {"neptune://?endpoint=http://10.0.0.5:8182",
         "neptune: the endpoint http://10.0.0.5:8182 must use https: plain http only reaches a loopback host"},
    };
    for (const auto& [text, message] : cases) {
        std::expected<NeptuneTarget, NeptuneError> target = read_neptune_target(text);
        ASSERT_FALSE(target) << text;
        EXPECT_EQ(target.error().display(), message);
    }
}

TEST(Forms, EncodeAsFormsDo) {
    EXPECT_EQ(form_encode("a b'\xc3\xa9-._~*"), "a+b%27%C3%A9-._~%2A");
    EXPECT_EQ(form_encode("%20+"), "%2520%2B");
    EXPECT_EQ(cypher_form("RETURN 1", json::JsonValue::object()), "query=RETURN+1");
    EXPECT_EQ(cypher_form("RETURN $v", *json::read_reply(R"({"v":"a&b"})")),
              "query=RETURN+%24v&parameters=%7B%22v%22%3A%22a%26b%22%7D");
}

TEST(Requests, GetsAreSignedWithoutABody) {
    const NeptuneTarget target{"https://db.example:8182", "eu-west-1", {}, {"AKID", "secret", std::nullopt}};
    const http::HttpRequest get =
        neptune_request(target, "GET", target.endpoint + "/propertygraph/statistics/summary", {}, 1369353600);
    EXPECT_EQ(get.method, "GET");
    EXPECT_TRUE(get.body.empty());
    for (const auto& [name, value] : get.headers) EXPECT_NE(name, "content-type");
    const http::HttpRequest post = neptune_request(target, "POST", target.endpoint + "/openCypher", "query=x", 1369353600);
    EXPECT_EQ(post.headers.front(), (std::pair<std::string, std::string>("content-type",
                                                                          "application/x-www-form-urlencoded")));
    EXPECT_NE(post.headers.back().second.find("/eu-west-1/neptune-db/aws4_request, SignedHeaders=content-type;host;"),
              std::string::npos);
}

struct AnswerCase {
    long status;
    std::string body;
    std::string message;  // the error's display
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

// An error reply is quoted by the service's own message, never by all of a large body.
TEST_P(Answers, QuoteTheServiceInAFewHundredCharacters) {
    const AnswerCase& c = GetParam();
    const std::expected<json::JsonValue, NeptuneError> answer = read_neptune_answer(std::unexpected(
        http::HttpFailure{http::HttpFailure::Kind::Status, c.status, "https://x: status code 500", c.body}));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().display(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Answers,
    ::testing::Values(
        AnswerCase{400, R"({"code":"MalformedQueryException","detailedMessage":"bad query"})", "neptune: 400: bad query"},
        AnswerCase{500, std::string(100000, 'x'), "neptune: 500: " + std::string(300, 'x') + "\u2026 (99700 bytes left out)"},
        AnswerCase{500, R"({"message":")" + std::string(1000, 'm') + R"("})",
                   "neptune: 500: " + std::string(300, 'm') + "\u2026 (700 bytes left out)"}));

}  // namespace
}  // namespace tolvo::neptune
