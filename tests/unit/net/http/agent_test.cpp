#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "net/http/agent.h"
#include "net/http/endpoint.h"
#include "net/http/http_date.h"

namespace tolvo::http {
namespace {

struct TimeoutCase {
    std::optional<std::string> value;
    std::uint64_t seconds;
};

class TimeoutReading : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(TimeoutReading, Seconds) {
    const std::optional<std::string>& value = GetParam().value;
    EXPECT_EQ(http_timeout_seconds(value ? std::optional<std::string_view>(*value) : std::nullopt),
              GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeoutReading,
                         ::testing::Values(TimeoutCase{std::nullopt, 120}, TimeoutCase{"", 120},
                                           TimeoutCase{"0", 120}, TimeoutCase{"-5", 120}, TimeoutCase{"abc", 120},
                                           TimeoutCase{"1.5", 120}, TimeoutCase{std::string(20, '9'), 120},
                                           TimeoutCase{" 45 ", 45}, TimeoutCase{"+45", 45}, TimeoutCase{"45s", 120},
                                           TimeoutCase{"+", 120}, TimeoutCase{"++4", 120},
                                           TimeoutCase{"\xe2\x80\x83" "7\t", 7}, TimeoutCase{"7\xff", 120},
                                           TimeoutCase{"18446744073709551615", 18446744073709551615ULL}));

TEST(HttpAgent, OnePerThread) {
    HttpAgent* mine = &http_agent();
    EXPECT_EQ(mine, &http_agent());
    HttpAgent* other = nullptr;
    std::thread([&] { other = &http_agent(); }).join();
    EXPECT_NE(mine, other);
}

TEST(Rfc1123Date, Forms) {
    EXPECT_EQ(rfc1123_date(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(rfc1123_date(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(rfc1123_date(951782400), "Tue, 29 Feb 2000 00:00:00 GMT");
    EXPECT_EQ(rfc1123_date(-1), std::nullopt);
}

struct EndpointCase {
    std::string text;
    std::optional<std::string> base;  // none: refused
    bool loopback = false;
};

class Endpoints : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(Endpoints, Read) {
    std::string refusal;
    const std::optional<Endpoint> endpoint = read_endpoint(GetParam().text, refusal);
    ASSERT_EQ(endpoint.has_value(), GetParam().base.has_value()) << refusal;
    if (endpoint) {
        EXPECT_EQ(endpoint->base, *GetParam().base);
        EXPECT_EQ(endpoint->loopback, GetParam().loopback);
    } else {
        EXPECT_TRUE(refusal.starts_with("the endpoint ")) << refusal;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Endpoints,
    ::testing::Values(EndpointCase{"https://s3.example.com/", "https://s3.example.com"},
                      EndpointCase{"https://s3.example.com:9000/base//", "https://s3.example.com:9000/base"},
                      EndpointCase{"http://127.0.0.1:10000", "http://127.0.0.1:10000", true},
                      EndpointCase{"http://localhost:9000/", "http://localhost:9000", true},
                      EndpointCase{"http://[::1]:9000", "http://[::1]:9000", true},
                      EndpointCase{"http://127.1.2.3", "http://127.1.2.3", true},
                      // Plain http off loopback, and forms the client could read differently.
                      EndpointCase{"http://s3.example.com", std::nullopt},
                      EndpointCase{"http://127.0.0.1.evil.example", std::nullopt},
                      EndpointCase{"http://128.0.0.1", std::nullopt},
                      EndpointCase{"http://127.0.0.1@evil.example", std::nullopt},
                      EndpointCase{"https://h?x=1", std::nullopt}, EndpointCase{"https://h#f", std::nullopt},
                      EndpointCase{"http%3A%2F%2Fh", std::nullopt}, EndpointCase{"ftp://h", std::nullopt},
                      EndpointCase{"https://", std::nullopt}, EndpointCase{"https://h:x", std::nullopt},
                      EndpointCase{"https://h a", std::nullopt}));

// Loopback requests go straight to the server, whatever proxy the environment names.
void without_proxy() { ::setenv("no_proxy", "127.0.0.1,localhost", 1); }

// A server on 127.0.0.1 that answers one connection with a fixed response.
class OneShotServer {
public:
    explicit OneShotServer(std::string response) : response_(std::move(response)) {
        without_proxy();
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(fd_, 1);
        thread_ = std::thread([this] {
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            char buffer[4096];
            std::string& request = request_;
            auto complete = [&request] {
                const std::size_t end = request.find("\r\n\r\n");
                if (end == std::string::npos) return false;
                const std::size_t length = request.find("Content-Length: ");
                if (length == std::string::npos || length > end) return true;
                return request.size() >= end + 4 + std::stoul(request.substr(length + 16));
            };
            while (!complete()) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            std::size_t sent = 0;
            while (sent < response_.size()) {
                const ssize_t n = ::send(client, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::close(client);
        });
    }
    ~OneShotServer() {
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }
    // The request as received; read once the response went out.
    const std::string& request() {
        if (thread_.joinable()) thread_.join();
        return request_;
    }

private:
    std::string response_;
    std::string request_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

std::string response(std::string_view status, std::string_view extra, std::size_t body_size) {
    return "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: " + std::to_string(body_size) + "\r\n" +
           std::string(extra) + "Connection: close\r\n\r\n" + std::string(body_size, 'a');
}

TEST(HttpAgent, BodyOverTheLimitFails) {
    OneShotServer server(response("200 OK", "", (1 << 20) + 1));
    HttpRequest request;
    request.url = server.url();
    request.body_limit = 1 << 20;
    const auto got = http_agent().send(request);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, HttpFailure::Kind::BodyTooLarge);
    EXPECT_EQ(got.error().message, "the response body exceeds 1048576 bytes");
}

TEST(HttpAgent, BodyAtTheLimitIsRead) {
    OneShotServer server(response("200 OK", "X-Extra: 1\r\n", 1 << 20));
    HttpRequest request;
    request.url = server.url();
    request.body_limit = 1 << 20;
    const auto got = http_agent().send(request);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body.size(), 1u << 20);
    EXPECT_EQ(got->header("x-extra"), "1");
}

TEST(HttpAgent, PostSendsItsBodyAndHeaders) {
    OneShotServer server(response("200 OK", "", 2));
    HttpRequest request;
    request.method = "POST";
    request.url = server.url();
    request.headers = {{"Content-Type", "application/json"}, {"X-Empty", ""}};
    request.body = R"({"q":1})";
    const auto got = http_agent().send(request);
    ASSERT_TRUE(got) << got.error().message;
    const std::string& seen = server.request();
    EXPECT_TRUE(seen.starts_with("POST /x HTTP/1.1\r\n")) << seen;
    EXPECT_NE(seen.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\r\nX-Empty:"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Expect:"), std::string::npos) << seen;
    EXPECT_TRUE(seen.ends_with("\r\n\r\n{\"q\":1}")) << seen;
}

// A URL whose shown form hides part of it carries a secret: its redirect to another port is
// not followed, and the message names the hop without following it.
TEST(HttpAgent, ARedirectWithCredentialsStaysOnItsHost) {
    OneShotServer server(response("302 Found", "Location: http://127.0.0.1:1/elsewhere\r\n", 0));
    HttpRequest request;
    request.url = server.url();
    request.shown_url = "http://shown/x";
    const auto got = http_agent().send(request);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, HttpFailure::Kind::Status);
    EXPECT_EQ(got.error().message,
              "http://shown/x: status code 302: the redirect to http://127.0.0.1:1/elsewhere is not followed: the "
              "request carries credentials, which go to its own host alone");
}

struct CredentialCase {
    std::string url;
    HeaderList headers;
    std::string shown_url;
    bool carries;
};

class Credentials : public ::testing::TestWithParam<CredentialCase> {};

TEST_P(Credentials, AreToldFromPlainRequests) {
    HttpRequest request;
    request.url = GetParam().url;
    request.headers = GetParam().headers;
    request.shown_url = GetParam().shown_url;
    EXPECT_EQ(carries_credentials(request), GetParam().carries) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Credentials,
    ::testing::Values(
        CredentialCase{"https://h/x", {{"Accept", "application/json"}, {"content-type", "text/plain"}}, "", false},
        CredentialCase{"https://h/x", {}, "https://h/x", false},
        CredentialCase{"https://u:p@h/x", {}, "", true}, CredentialCase{"https://u@h/x", {}, "", true},
        CredentialCase{"https://h/x", {{"Authorization", "Bearer t"}}, "", true},
        CredentialCase{"https://h/x", {{"DD-API-KEY", "k"}}, "", true},
        CredentialCase{"https://h/x", {{"x-amz-date", "20240101T000000Z"}}, "", true},
        CredentialCase{"https://h/x?key=k", {}, "https://h/x", true}));

TEST(HttpAgent, ErrorStatusNamesTheUrl) {
    OneShotServer server(response("403 Forbidden", "", 3));
    HttpRequest request;
    request.url = server.url();
    const auto got = http_agent().send(request);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, server.url() + ": status code 403");
    // The service's own account of the failure is kept for the caller to quote.
    EXPECT_EQ(got.error().body, "aaa");
}

TEST(HttpAgent, RefusedConnectionIsATransportFailure) {
    without_proxy();
    HttpRequest request;
    request.url = "http://127.0.0.1:1/x";
    const auto got = http_agent().send(request);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, HttpFailure::Kind::Transport);
    EXPECT_TRUE(got.error().message.starts_with("http://127.0.0.1:1/x: ")) << got.error().message;
}

}  // namespace
}  // namespace tolvo::http
