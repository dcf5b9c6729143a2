// Whatever a server answers, through the shared HTTP agent: a loopback peer
// reads the request and writes the input as the whole response, then closes.
// The first byte picks the method and the body limit. The agent answers a
// response within the limit, or a failure with its text; never a body past
// the limit, never a success with a status of 300 or above.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/http/agent.h"
#include "net/http/body_text.h"

namespace {

// One connection at a time: the agent is the only client and waits for each
// response before it sends again.
class Peer {
public:
    Peer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port_ = ntohs(address.sin_port);
    }

    int port() const { return port_; }

    // Serves `response` to the next connection, on a thread of its own.
    std::thread serve(std::string_view response) {
        return std::thread([this, response] {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return;
            read_request(connection);
            std::size_t done = 0;
            while (done < response.size()) {
                const ssize_t n = ::send(connection, response.data() + done, response.size() - done, MSG_NOSIGNAL);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::shutdown(connection, SHUT_WR);
            ::close(connection);
        });
    }

private:
    // Up to the blank line that ends the request's head (its requests carry no body).
    static void read_request(int connection) {
        std::string head;
        char chunk[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            head.append(chunk, static_cast<std::size_t>(n));
        }
    }

    int listener_ = -1;
    int port_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static Peer peer;
    static tolvo::http::HttpAgent agent(2);
    const std::string_view response(reinterpret_cast<const char*>(data) + 1, size - 1);
    tolvo::http::HttpRequest request;
    request.method = (data[0] & 1) ? "HEAD" : "GET";
    request.url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/page?n=1";
    request.headers = {{"Accept", "application/json"}};
    request.body_limit = (data[0] & 2) ? 64 : 1 << 20;
    std::thread server = peer.serve(response);
    auto answer = agent.send(request);
    server.join();
    if (answer) {
        if (answer->status >= 300 || answer->body.size() > request.body_limit) std::abort();
        (void)answer->header("content-type");
        (void)tolvo::http::body_text(answer->body);
        return 0;
    }
    const tolvo::http::HttpFailure& failure = answer.error();
    if (failure.message.empty()) std::abort();
    if (failure.kind == tolvo::http::HttpFailure::Kind::Status && failure.status < 300) std::abort();
    if (failure.body.size() > request.body_limit) std::abort();
    return 0;
}
