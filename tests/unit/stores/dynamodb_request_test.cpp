#include <gtest/gtest.h>

#include <cstdlib>

#include "formats/json/reply.h"
#include "stores/dynamodb/request.h"
#include "stores/dynamodb/target.h"

namespace tolvo::dynamodb {
namespace {

const aws::AwsCredentials kKeys{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", std::nullopt};
constexpr std::int64_t k20130524 = 1369353600;

std::string header(const http::HttpRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers)
        if (key == name) return value;
    return "<absent>";
}

// The Authorization values are botocore's SigV4Auth for the same request,
// headers and second.
struct SignedCase {
    std::string endpoint;
    std::string region;
    std::string operation;
    std::string body;
    std::optional<std::string> token;
    std::string authorization;
};

class Signed : public ::testing::TestWithParam<SignedCase> {};

TEST_P(Signed, AsBotocoreSignsIt) {
    const SignedCase& c = GetParam();
    DynamodbTarget target{c.region, c.endpoint, kKeys};
    target.credentials.session_token = c.token;
    const http::HttpRequest request = operation_request(target, c.operation, *json::read_reply(c.body), k20130524);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, c.endpoint);
    EXPECT_EQ(request.body, c.body);
    EXPECT_EQ(header(request, "content-type"), "application/x-amz-json-1.0");
    EXPECT_EQ(header(request, "x-amz-target"), "DynamoDB_20120810." + c.operation);
    EXPECT_EQ(header(request, "x-amz-security-token"), c.token.value_or("<absent>"));
    EXPECT_EQ(header(request, "host"), "<absent>");
    EXPECT_EQ(header(request, "authorization"), c.authorization);
    EXPECT_EQ(request.headers.back().first, "authorization");
}

INSTANTIATE_TEST_SUITE_P(
    Botocore, Signed,
    ::testing::Values(
        SignedCase{"https://dynamodb.eu-west-1.amazonaws.com", "eu-west-1", "Scan", R"({"TableName":"orders"})",
                   std::nullopt,
                   "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/eu-west-1/dynamodb/aws4_request, "
                   "SignedHeaders=content-type;host;x-amz-content-sha256;x-amz-date;x-amz-target, "
                   "Signature=270f5a867783e391a0a822c3f948a7f80a55bca00b1feb64d9a4f9f71f95fe76"},
        SignedCase{"http://127.0.0.1:8000/base", "us-east-1", "ListTables", "{}", "TOKEN/with+plus=",
                   "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/dynamodb/aws4_request, "
                   "SignedHeaders=content-type;host;x-amz-content-sha256;x-amz-date;x-amz-security-token;"
                   "x-amz-target, Signature=8a76cdd458cccb077f45feb4618a7fdeebdbb3837b689fc065dc2c1aa1c08190"}));

http::HttpFailure status(long code, std::string body) {
    return {http::HttpFailure::Kind::Status, code, "http://x: status code " + std::to_string(code), std::move(body)};
}

struct ReplyCase {
    std::expected<http::HttpResponse, http::HttpFailure> response;
    std::string expected;  // the compact reply, or the error display
};

class DynamoReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(DynamoReplies, ReadAsTheyShould) {
    std::expected<json::JsonValue, DynamodbError> reply = read_operation_reply("Scan", GetParam().response);
    EXPECT_EQ(reply ? json::compact_json(*reply) : reply.error().display(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DynamoReplies,
    ::testing::Values(
        ReplyCase{http::HttpResponse{200, {}, R"( {"Items":[]} )"}, R"({"Items":[]})"},
        // Any document, not only an object.
        ReplyCase{http::HttpResponse{200, {}, "[1]"}, "[1]"},
        ReplyCase{http::HttpResponse{200, {}, "\xff"},
                  "dynamodb: Scan: reading response: the response body is not UTF-8 at byte 0"},
        ReplyCase{std::unexpected(http::HttpFailure{http::HttpFailure::Kind::BodyTooLarge, 200,
                                                    "the response body exceeds 268435456 bytes", {}}),
                  "dynamodb: Scan: reading response: the response body exceeds 268435456 bytes"},
        ReplyCase{std::unexpected(http::HttpFailure{http::HttpFailure::Kind::Transport, 200,
                                                    "reading the response body: Timeout was reached", {}}),
                  "dynamodb: Scan: reading response: reading the response body: Timeout was reached"},
        ReplyCase{std::unexpected(http::HttpFailure{http::HttpFailure::Kind::Transport, 0,
                                                    "http://127.0.0.1:1: Couldn't connect to server", {}}),
                  "dynamodb: Scan: http://127.0.0.1:1: Couldn't connect to server"},
        ReplyCase{std::unexpected(status(400, R"({"__type":"x#ResourceNotFoundException","message":"gone","Message":"no"})")),
                  "dynamodb: Scan: 400: gone"},
        ReplyCase{std::unexpected(status(400, R"({"Message":"only"})")), "dynamodb: Scan: 400: only"},
        ReplyCase{std::unexpected(status(500, R"({"message":5})")), R"(dynamodb: Scan: 500: {"message":5})"},
        ReplyCase{std::unexpected(status(503, "busy")), "dynamodb: Scan: 503: busy"},
        ReplyCase{std::unexpected(status(500, "\xc3")), "dynamodb: Scan: 500: "},
        ReplyCase{std::unexpected(status(400, R"({"__type":"x#ThrottlingException"})")),
                  "dynamodb: Scan: 400: x#ThrottlingException"},
        // A body of any size is quoted by a few hundred characters.
        ReplyCase{std::unexpected(status(500, std::string(100000, 'x'))),
                  "dynamodb: Scan: 500: " + std::string(300, 'x') + "\u2026 (99700 bytes left out)"},
        ReplyCase{std::unexpected(status(400, R"({"message":")" + std::string(299, 'm') + "\u00e9" + R"("})")),
                  "dynamodb: Scan: 400: " + std::string(299, 'm') + "\u2026 (2 bytes left out)"}));

TEST(DynamoReplies, AnEmptyBodyDoesNotParse) {
    std::expected<json::JsonValue, DynamodbError> reply =
        read_operation_reply("Scan", http::HttpResponse{200, {}, ""});
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().display().starts_with("dynamodb: Scan: parsing response: ")) << reply.error().display();
}

class DynamoTargets : public ::testing::Test {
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
    std::string region;
    std::string endpoint;  // or the error display
};

TEST_F(DynamoTargets, ReadByTheGrammar) {
    const TargetCase cases[] = {
        {"dynamodb:eu-west-1", "eu-west-1", "https://dynamodb.eu-west-1.amazonaws.com"},
        {"dynamodb://eu-west-1", "eu-west-1", "https://dynamodb.eu-west-1.amazonaws.com"},
        {"dynamodb:", "ap-south-1", "https://dynamodb.ap-south-1.amazonaws.com"},
        {"dynamodb://", "ap-south-1", "https://dynamodb.ap-south-1.amazonaws.com"},
        {"dynamodb://eu-west-1/", "eu-west-1/", "https://dynamodb.eu-west-1/.amazonaws.com"},
        {"dynamodb:?endpoint=http://127.0.0.1:8000//", "ap-south-1", "http://127.0.0.1:8000"},
        {"dynamodb:?x=1&endpoint=https://a.example/&endpoint=https://b.example", "ap-south-1", "https://a.example"},
        {"dynamodb:?Endpoint=https://a.example", "ap-south-1", "https://dynamodb.ap-south-1.amazonaws.com"},
        {"dynamodb:us-west-2?endpoint=https://localhost:4566", "us-west-2", "https://localhost:4566"},
    };
    for (const TargetCase& c : cases) {
        std::expected<DynamodbTarget, DynamodbError> target = read_dynamodb_target(c.target);
        ASSERT_TRUE(target) << c.target << ": " << target.error().display();
        EXPECT_EQ(target->region, c.region) << c.target;
        EXPECT_EQ(target->endpoint, c.endpoint) << c.target;
        EXPECT_EQ(target->credentials.access_key_id, "AKID");
    }
}

TEST_F(DynamoTargets, RefusalsComeInTheirOrder) {
    const std::pair<std::string, std::string> cases[] = {
        {"dynamo:x", "dynamodb target: dynamo:x (expected dynamodb://[REGION][?endpoint=URL])"},
        // Signed requests leave this machine only over TLS.
        {"dynamodb:?endpoint=http://dynamo.example:8000",
         "dynamodb: the endpoint http://dynamo.example:8000 must use https: plain http only reaches a loopback host"},
        {"dynamodb:?endpoint=", "dynamodb: the endpoint  is not an http or https URL"},
        {"dynamodb:?endpoint=https://u:p@h.example",
         "dynamodb: the endpoint https://u:***@h.example is not a plain base URL (scheme, host, optional port and "
         "path)"},
    };
    for (const auto& [text, message] : cases) {
        std::expected<DynamodbTarget, DynamodbError> target = read_dynamodb_target(text);
        ASSERT_FALSE(target) << text;
        EXPECT_EQ(target.error().display(), message);
    }
    ::unsetenv("AWS_ACCESS_KEY_ID");
    ::setenv("HOME", "/nonexistent", 1);
    std::expected<DynamodbTarget, DynamodbError> none = read_dynamodb_target("dynamodb:?endpoint=http://127.0.0.1:1");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().display(),
              "dynamodb: no credentials in the chain (set AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY or "
              "~/.aws/credentials)");
    EXPECT_EQ(read_dynamodb_target("dynamo:x").error().kind, DynamodbError::Kind::Target);
}

}  // namespace
}  // namespace tolvo::dynamodb
