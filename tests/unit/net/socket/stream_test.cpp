#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "net/socket/stream.h"

namespace tolvo::net {
namespace {

using Cause = StreamFailure::Cause;
using Step = StreamFailure::Step;

// A listening socket on an IPv4 loopback port, never accepting by itself.
struct Listener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::uint16_t port = 0;

    Listener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "no loopback listener";
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }

    StreamOptions options(std::uint64_t idle_seconds = 5) const { return {"127.0.0.1", port, false, idle_seconds}; }
};

TEST(SocketStreamTest, RefusedConnectionNamesTheSystemError) {
    std::uint16_t port = 0;
    {
        const Listener gone;
        port = gone.port;
    }
    std::expected<SocketStream, StreamFailure> stream = SocketStream::connect({"127.0.0.1", port, false, 5});
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().cause, Cause::System);
    EXPECT_EQ(stream.error().step, Step::Connecting);
    EXPECT_EQ(stream.error().error_number, ECONNREFUSED);
    EXPECT_EQ(stream.error().text(), "Connection refused (os error 111)");
}

TEST(SocketStreamTest, SilentServerTimesOutAfterTheIdleLimit) {
    const Listener silent;
    std::expected<SocketStream, StreamFailure> stream = SocketStream::connect(silent.options(1));
    ASSERT_TRUE(stream) << stream.error().text();
    char byte = 0;
    std::expected<std::size_t, StreamFailure> got = stream->read_some(&byte, 1);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().cause, Cause::TimedOut);
    EXPECT_EQ(got.error().text(), "reading timed out after 1 s");
}

// A peer that goes away: reading says so, and writing fails as an error of
// the stream instead of raising SIGPIPE, whose default action would end this
// program.
TEST(SocketStreamTest, PeerThatClosedFailsReadsAndWritesWithoutSignal) {
    std::signal(SIGPIPE, SIG_DFL);
    const Listener listener;
    std::expected<SocketStream, StreamFailure> stream = SocketStream::connect(listener.options());
    ASSERT_TRUE(stream) << stream.error().text();
    ::close(::accept(listener.fd, nullptr, nullptr));

    char byte = 0;
    std::expected<std::size_t, StreamFailure> got = stream->read_some(&byte, 1);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().cause, Cause::Closed);
    EXPECT_EQ(got.error().text(), "the server closed the connection");

    // The first write may still be taken; the peer's reset fails a later one.
    const std::string block(65536, 'x');
    std::expected<void, StreamFailure> sent;
    for (int i = 0; i < 100 && sent; ++i) sent = stream->write_all(block);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().cause, Cause::System);
    EXPECT_EQ(sent.error().step, Step::Writing);
    EXPECT_TRUE(sent.error().error_number == EPIPE || sent.error().error_number == ECONNRESET)
        << sent.error().text();
}

}  // namespace
}  // namespace tolvo::net
