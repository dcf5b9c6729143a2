// A byte stream to one server over TCP, plain or inside TLS, for the clients
// we write ourselves. It keeps the limits of the HTTP agent: 30 seconds to
// connect, a read or a write that makes no progress for the idle limit fails
// instead of blocking the interpreter, and so does an exchange (from
// `begin_exchange` on) that outlasts its deadline. Every wait asks the
// interrupt watch at least every 100 ms. TLS verifies the server's chain
// against the system's roots (OpenSSL's SSL_CERT_FILE and SSL_CERT_DIR are
// honoured) and checks the host name or address against the certificate.
// No write can raise SIGPIPE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>

#include "core/interrupt/wait.h"
#include <string>
#include <string_view>

namespace tolvo::net {

struct TlsSession;

struct StreamOptions {
    std::string host;  // a name, an IPv4 address or an IPv6 address without brackets
    std::uint16_t port = 0;
    bool tls = false;
    std::uint64_t idle_seconds = 120;
    // The most one exchange may take in all; 0 sets no such limit.
    std::uint64_t deadline_seconds = 0;
};

// Why the stream failed, in parts, so that each protocol's client can word it
// as its users know it; `text()` is the stream's own wording.
struct StreamFailure {
    enum class Cause : std::uint8_t {
        Unresolved,  // the resolver found no address: `detail` says why
        System,      // the system refused: `error_number`
        TimedOut,    // no progress for `seconds`
        Closed,      // the server closed the connection
        Untrusted,   // the server's certificate did not verify: `detail` says why
        Tls,         // TLS failed otherwise: OpenSSL's `detail`
        Deadline,    // the exchange outlasted its `seconds`
        Interrupted, // the user stopped the call
    };
    enum class Step : std::uint8_t { Connecting, Reading, Writing };

    Cause cause = Cause::System;
    Step step = Step::Connecting;
    bool handshake = false;  // it happened during the TLS handshake
    int error_number = 0;
    std::uint64_t seconds = 0;
    std::string detail;

    // "reading timed out after 5 s", "TLS handshake: certificate verify failed: ...".
    std::string text() const;
};

class SocketStream {
public:
    // Resolves the host and connects to the first address that answers.
    static std::expected<SocketStream, StreamFailure> connect(const StreamOptions& options);

    SocketStream(SocketStream&& other) noexcept;
    SocketStream& operator=(SocketStream&& other) noexcept;
    SocketStream(const SocketStream&) = delete;
    SocketStream& operator=(const SocketStream&) = delete;
    ~SocketStream();

    // Starts the clock of one exchange (a request and its whole reply).
    void begin_exchange();

    std::expected<void, StreamFailure> write_all(std::string_view bytes);
    // At least one byte into `buffer`; the server closing the stream is a failure.
    std::expected<std::size_t, StreamFailure> read_some(char* buffer, std::size_t size);

    // The limits every wait of the stream keeps.
    struct Limits {
        std::uint64_t idle_seconds = 120;
        std::uint64_t deadline_seconds = 0;
        WaitClock::time_point exchange_end = WaitClock::time_point::max();
    };

private:
    SocketStream(int fd, Limits limits);

    int fd_ = -1;
    Limits limits_;
    std::unique_ptr<TlsSession> tls_;
};

}  // namespace tolvo::net
