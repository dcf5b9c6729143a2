#include <gtest/gtest.h>

#include <cstdlib>

#include "formats/json/reply.h"
#include "stores/cosmos/calls.h"
#include "stores/cosmos/request.h"
#include "stores/cosmos/target.h"

namespace tolvo::cosmos {
namespace {

// "shop master key for the worked example", as AZURE_COSMOS_KEY holds it.
constexpr std::string_view kKeyText = "c2hvcCBtYXN0ZXIga2V5IGZvciB0aGUgd29ya2VkIGV4YW1wbGU=";
const std::string kKey = "shop master key for the worked example";
constexpr std::int64_t k20240101 = 1704067200;

std::string header(const http::HttpRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers)
        if (key == name) return value;
    return "<absent>";
}

// The tokens are Python's hmac and urllib.parse.quote over the same string to sign.
struct TokenCase {
    std::string key;
    std::string verb;
    std::string type;
    std::string link;
    std::string date;
    std::string token;
};

class Tokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokens, SignAsTheServiceChecks) {
    const TokenCase& c = GetParam();
    EXPECT_EQ(master_key_token(c.key, c.verb, c.type, c.link, c.date), c.token);
}

std::string bytes_upto(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(i));
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Hmac, Tokens,
    ::testing::Values(
        // The containers of shop at the first second of 2024.
        TokenCase{kKey, "GET", "colls", "dbs/shop", "Mon, 01 Jan 2024 00:00:00 GMT",
                  "type%3Dmaster%26ver%3D1.0%26sig%3D67AycQViCy0QZE8%2FWl%2F5zblpyj9G%2BO%2BaD5zrggsPGRE%3D"},
        // The link is signed unescaped; the verb is signed lower-cased.
        TokenCase{kKey, "post", "docs", "dbs/shop/colls/a b", "Tue, 14 Nov 2023 22:13:20 GMT",
                  "type%3Dmaster%26ver%3D1.0%26sig%3DAWtIsMJk5QvTpP040dlr2ObsIty7AZ%2BZCGt4wckfHY8%3D"},
        // An empty link keeps its line.
        TokenCase{kKey, "GET", "docs", "", "Thu, 01 Jan 1970 00:00:00 GMT",
                  "type%3Dmaster%26ver%3D1.0%26sig%3DALZcjxqCmjg6VJOrj%2Bso2PWO0OYc6K7CGcgeumRMpfA%3D"},
        // A key of one block is used as it is; a longer one is hashed first.
        TokenCase{bytes_upto(64), "GET", "colls", "dbs/shop", "Mon, 01 Jan 2024 00:00:00 GMT",
                  "type%3Dmaster%26ver%3D1.0%26sig%3D3THJttS6ScBW3LqWL%2B0jwgaRP0M08zIfsaa625M59e0%3D"},
        TokenCase{bytes_upto(65), "GET", "colls", "dbs/shop", "Mon, 01 Jan 2024 00:00:00 GMT",
                  "type%3Dmaster%26ver%3D1.0%26sig%3D0kwtMaRo5nPUSFUnTJ5FNf27giJkTxnDAZFVc0GkxmI%3D"}));

const CosmosTarget kTarget{kKey, "https://acct.documents.azure.com", "shop"};

TEST(Requests, CarryTheFixedHeadersFirst) {
    CosmosCall call{"GET", "dbs/shop/colls", "colls", "dbs/shop", std::nullopt, {{"x-extra", "1"}}};
    std::expected<http::HttpRequest, std::string> request = cosmos_request(kTarget, call, k20240101);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->url, "https://acct.documents.azure.com/dbs/shop/colls");
    EXPECT_EQ(request->body, "");
    const http::HeaderList expected{
        {"authorization",
         "type%3Dmaster%26ver%3D1.0%26sig%3D67AycQViCy0QZE8%2FWl%2F5zblpyj9G%2BO%2BaD5zrggsPGRE%3D"},
        {"x-ms-date", "Mon, 01 Jan 2024 00:00:00 GMT"},
        {"x-ms-version", "2018-12-31"},
        {"x-extra", "1"}};
    EXPECT_EQ(request->headers, expected);
}

TEST(Requests, DateByTheClock) {
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {951868799, "Tue, 29 Feb 2000 23:59:59 GMT"},
        {1700000000, "Tue, 14 Nov 2023 22:13:20 GMT"},
    };
    const CosmosCall call{"GET", "dbs/shop/colls", "colls", "dbs/shop", std::nullopt, {}};
    for (const auto& [seconds, date] : cases)
        EXPECT_EQ(header(*cosmos_request(kTarget, call, seconds), "x-ms-date"), date) << seconds;
    std::expected<http::HttpRequest, std::string> early = cosmos_request(kTarget, call, -1);
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error(), "clock before 1970");
}

TEST(Requests, OnlyPostSendsPost) {
    CosmosCall call{"POST", "dbs/shop/colls/c/docs", "docs", "dbs/shop/colls/c", "{}", {}};
    EXPECT_EQ(cosmos_request(kTarget, call, k20240101)->method, "POST");
    EXPECT_EQ(cosmos_request(kTarget, call, k20240101)->body, "{}");
    call.verb = "post";
    std::expected<http::HttpRequest, std::string> lower = cosmos_request(kTarget, call, k20240101);
    EXPECT_EQ(lower->method, "GET");
    EXPECT_EQ(header(*lower, "authorization"),
              master_key_token(kKey, "post", "docs", "dbs/shop/colls/c", "Mon, 01 Jan 2024 00:00:00 GMT"));
}

TEST(Calls, EscapeThePathAndSignTheIds) {
    std::expected<CosmosCall, CosmosError> listing = documents_call("shop", "a b/\xce\xb1");
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->path, "dbs/shop/colls/a%20b%2F%CE%B1/docs");
    EXPECT_EQ(listing->resource_link, "dbs/shop/colls/a b/\xce\xb1");
    EXPECT_EQ(listing->resource_type, "docs");
    EXPECT_EQ(containers_call("db/x")->path, "dbs/db%2Fx/colls");
    EXPECT_EQ(containers_call("db/x")->resource_link, "dbs/db/x");
    for (const std::string_view id : {".", "..", ""}) {
        std::expected<CosmosCall, CosmosError> refused = documents_call("shop", id);
        ASSERT_FALSE(refused) << id;
        EXPECT_EQ(refused.error().display(), "cosmos: the id \"" + std::string(id) + "\" cannot stand in a URL path");
    }
}

TEST(Calls, TheIdQueryBindsItsValue) {
    std::expected<CosmosCall, CosmosError> query = id_query_call("shop", "customers", "7\" OR 1=1");
    ASSERT_TRUE(query);
    EXPECT_EQ(query->verb, "POST");
    EXPECT_EQ(*query->body,
              R"({"query":"SELECT * FROM c WHERE c.id = @v","parameters":[{"name":"@v","value":"7\" OR 1=1"}]})");
    const http::HeaderList expected{{"x-ms-documentdb-isquery", "true"},
                                    {"content-type", "application/query+json"},
                                    {"x-ms-documentdb-query-enablecrosspartition", "true"}};
    EXPECT_EQ(query->headers, expected);
}

http::HttpFailure status(long code, std::string body) {
    return {http::HttpFailure::Kind::Status, code, "https://x: status code " + std::to_string(code), std::move(body)};
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct ReplyCase {
    std::expected<http::HttpResponse, http::HttpFailure> response;
    std::string expected;  // the compact reply, or the error display
};

class Replies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, ReadAsTheyShould) {
    const CosmosCall call{"GET", "dbs/shop/colls", "colls", "dbs/shop", std::nullopt, {}};
    std::expected<json::JsonValue, CosmosError> reply = read_cosmos_reply(call, GetParam().response);
    EXPECT_EQ(reply ? json::compact_json(*reply) : reply.error().display(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Replies,
    ::testing::Values(
        ReplyCase{http::HttpResponse{200, {}, R"( {"Documents":[]} )"}, R"({"Documents":[]})"},
        // The paging token comes last, or in place of a member of its name.
        ReplyCase{http::HttpResponse{200, {{"X-Ms-Continuation", "tok"}}, R"({"Documents":[],"_count":0})"},
                  R"({"Documents":[],"_count":0,"__continuation":"tok"})"},
        ReplyCase{http::HttpResponse{200, {{"x-ms-continuation", ""}}, R"({"__continuation":1,"a":2})"},
                  R"({"__continuation":"","a":2})"},
        ReplyCase{http::HttpResponse{200, {{"x-ms-continuation", "tok"}}, "[1]"}, "[1]"},
        ReplyCase{http::HttpResponse{200, {}, nested(127)}, nested(127)},
        ReplyCase{http::HttpResponse{200, {}, nested(128)},
                  "cosmos: GET dbs/shop/colls: parsing: nesting deeper than 127 levels at byte 127"},
        ReplyCase{http::HttpResponse{200, {}, "\xff"},
                  "cosmos: GET dbs/shop/colls: reading: the response body is not UTF-8 at byte 0"},
        ReplyCase{std::unexpected(http::HttpFailure{http::HttpFailure::Kind::BodyTooLarge, 200,
                                                    "the response body exceeds 268435456 bytes", {}}),
                  "cosmos: GET dbs/shop/colls: reading: the response body exceeds 268435456 bytes"},
        ReplyCase{std::unexpected(http::HttpFailure{http::HttpFailure::Kind::Transport, 200,
                                                    "reading the response body: Timeout was reached", {}}),
                  "cosmos: GET dbs/shop/colls: reading: reading the response body: Timeout was reached"},
        ReplyCase{std::unexpected(http::HttpFailure{http::HttpFailure::Kind::Transport, 0,
                                                    "https://127.0.0.1:1/dbs/shop/colls: Couldn't connect to server",
                                                    {}}),
                  "cosmos: GET dbs/shop/colls: https://127.0.0.1:1/dbs/shop/colls: Couldn't connect to server"},
        ReplyCase{std::unexpected(status(404, R"({"code":"NotFound","message":"Resource Not Found"})")),
                  "cosmos: GET dbs/shop/colls: 404: Resource Not Found"},
        ReplyCase{std::unexpected(status(500, R"({"message":5})")), R"(cosmos: GET dbs/shop/colls: 500: {"message":5})"},
        ReplyCase{std::unexpected(status(503, "busy")), "cosmos: GET dbs/shop/colls: 503: busy"},
        ReplyCase{std::unexpected(status(500, "\xc3")), "cosmos: GET dbs/shop/colls: 500: "},
        // A body of any size is quoted by a few hundred characters.
        ReplyCase{std::unexpected(status(500, std::string(100000, 'x'))),
                  "cosmos: GET dbs/shop/colls: 500: " + std::string(300, 'x') + "\u2026 (99700 bytes left out)"},
        ReplyCase{std::unexpected(status(400, R"({"message":")" + std::string(1000, 'm') + R"("})")),
                  "cosmos: GET dbs/shop/colls: 400: " + std::string(300, 'm') + "\u2026 (700 bytes left out)"}));

TEST(Replies, AnEmptyBodyDoesNotParse) {
    const CosmosCall call{"GET", "dbs/shop/colls", "colls", "dbs/shop", std::nullopt, {}};
    std::expected<json::JsonValue, CosmosError> reply = read_cosmos_reply(call, http::HttpResponse{200, {}, ""});
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().display().starts_with("cosmos: GET dbs/shop/colls: parsing: ")) << reply.error().display();
}

class Targets : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("AZURE_COSMOS_KEY", std::string(kKeyText).c_str(), 1); }
    void TearDown() override { ::unsetenv("AZURE_COSMOS_KEY"); }
};

TEST_F(Targets, ReadByTheGrammar) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"cosmos://acct/shop", "https://acct.documents.azure.com", "shop"},
        {"cosmos://acct/db/x", "https://acct.documents.azure.com", "db/x"},
        {"cosmos://acct/shop?x=1&endpoint=https://a.example//&endpoint=https://b.example", "https://a.example", "shop"},
        {"cosmos://acct/shop?endpoint=http://127.0.0.1:8081/", "http://127.0.0.1:8081", "shop"},
        {"cosmos://acct/shop?Endpoint=https://a.example", "https://acct.documents.azure.com", "shop"},
    };
    for (const auto& [text, endpoint, database] : cases) {
        std::expected<CosmosTarget, CosmosError> target = read_cosmos_target(text);
        ASSERT_TRUE(target) << text << ": " << target.error().display();
        EXPECT_EQ(target->endpoint, endpoint) << text;
        EXPECT_EQ(target->database, database) << text;
        EXPECT_EQ(target->key, kKey);
    }
}

TEST_F(Targets, RefusalsComeInTheirOrder) {
    const std::pair<std::string, std::string> cases[] = {
        {"cosmos://acct", "cosmos target: cosmos://acct (expected cosmos://ACCOUNT/DATABASE[?endpoint=URL])"},
        {"cosmos:///shop", "cosmos target: cosmos:///shop (expected cosmos://ACCOUNT/DATABASE[?endpoint=URL])"},
        {"cosmos://acct/", "cosmos target: cosmos://acct/ (expected cosmos://ACCOUNT/DATABASE[?endpoint=URL])"},
        {"cosmos://acct/?endpoint=x", "cosmos target: cosmos://acct/?endpoint=x (expected cosmos://ACCOUNT/DATABASE[?endpoint=URL])"},
        // The account begins a host name; nothing else may enter the URL through it.
        {"cosmos://u@evil.example#/shop",
         "cosmos target: cosmos://u@evil.example#/shop (expected cosmos://ACCOUNT/DATABASE[?endpoint=URL])"},
        // The token is good for any host that receives it: it leaves this machine only over TLS.
        {"cosmos://acct/shop?endpoint=http://cosmos.example:8081",
         "cosmos: the endpoint http://cosmos.example:8081 must use https: plain http only reaches a loopback host"},
        {"cosmos://acct/shop?endpoint=", "cosmos: the endpoint  is not an http or https URL"},
    };
    for (const auto& [text, message] : cases) {
        std::expected<CosmosTarget, CosmosError> target = read_cosmos_target(text);
        ASSERT_FALSE(target) << text;
        EXPECT_EQ(target.error().display(), message);
    }
    // A bad target is told before a missing key.
    ::unsetenv("AZURE_COSMOS_KEY");
    EXPECT_EQ(read_cosmos_target("cosmos://acct/").error().kind, CosmosError::Kind::Target);
}

TEST(Keys, ComeFromTheEnvironmentAsBase64) {
    EXPECT_EQ(master_key_from(" \t c2hvcA==\n\xe2\x80\x83"), "shop");
    EXPECT_EQ(master_key_from("c2hv cA"), "shop");
    for (const char* bad : {static_cast<const char*>(nullptr), "", " \n", "c2hvcA-_", "c2hv\xff", "\xce\xb1"})
        EXPECT_EQ(master_key_from(bad), std::nullopt) << (bad == nullptr ? "unset" : bad);
    const CosmosError missing{CosmosError::Kind::MissingKey, {}};
    EXPECT_EQ(missing.display(),
              "cosmos: AZURE_COSMOS_KEY is not set (the account's base64 key)");
}

}  // namespace
}  // namespace tolvo::cosmos
