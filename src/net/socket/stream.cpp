#include "net/socket/stream.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
// The kernel's header, as the PostgreSQL connection's tcp_info needs: the C library's
// netinet/tcp.h defines the same structs again, and the two may meet in one batch.
#include <linux/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <utility>

#include "core/interrupt/interrupt.h"
#include "core/io/read_file.h"

namespace tolvo::net {

namespace {

using Cause = StreamFailure::Cause;
using Step = StreamFailure::Step;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kConnectSeconds = 30;

StreamFailure system_failure(Step step, int error) {
    StreamFailure failure;
    failure.step = step;
    failure.error_number = error;
    return failure;
}

StreamFailure timed_out(Step step, std::uint64_t seconds) {
    StreamFailure failure;
    failure.cause = Cause::TimedOut;
    failure.step = step;
    failure.seconds = seconds;
    return failure;
}

StreamFailure closed() {
    StreamFailure failure;
    failure.cause = Cause::Closed;
    failure.step = Step::Reading;
    return failure;
}

StreamFailure described(Cause cause, std::string detail) {
    StreamFailure failure;
    failure.cause = cause;
    failure.detail = std::move(detail);
    return failure;
}

StreamFailure stopped(Step step) {
    StreamFailure failure;
    failure.cause = Cause::Interrupted;
    failure.step = step;
    return failure;
}

using Limits = SocketStream::Limits;

// Waits until the descriptor is ready for `events`, within the idle limit
// and the exchange's deadline, and no longer than the user lets it.
std::expected<void, StreamFailure> wait_for(int fd, short events, Step step, const Limits& limits) {
    const WaitClock::time_point idle_end = wait_deadline(limits.idle_seconds);
    const bool deadline_first = limits.exchange_end < idle_end;
    pollfd entry{fd, events, 0};
    const WaitOutcome waited = wait_interruptibly(&entry, 1, deadline_first ? limits.exchange_end : idle_end);
    switch (waited.end) {
        case WaitEnd::Ready: return {};
        case WaitEnd::Failed: return std::unexpected(system_failure(step, waited.error_number));
        case WaitEnd::Interrupted: return std::unexpected(stopped(step));
        case WaitEnd::TimedOut: break;
    }
    if (!deadline_first) return std::unexpected(timed_out(step, limits.idle_seconds));
    StreamFailure failure = timed_out(step, limits.deadline_seconds);
    failure.cause = Cause::Deadline;
    return std::unexpected(std::move(failure));
}

// A connected socket to `address` before `deadline`, which every address of
// the host shares.
std::expected<int, StreamFailure> connect_one(const addrinfo& address, Clock::time_point deadline) {
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) return std::unexpected(system_failure(Step::Connecting, errno));
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(system_failure(Step::Connecting, error));
    }
    pollfd entry{fd, POLLOUT, 0};
    const WaitOutcome ready = wait_interruptibly(&entry, 1, deadline);
    int error = 0;
    socklen_t length = sizeof error;
    if (ready.end == WaitEnd::Ready && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
        // Requests are small messages answered one by one: sending each at once
        // saves the delayed acknowledgement on every exchange.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return fd;
    }
    ::close(fd);
    if (ready.end == WaitEnd::Failed) return std::unexpected(system_failure(Step::Connecting, ready.error_number));
    if (ready.end == WaitEnd::Interrupted) return std::unexpected(stopped(Step::Connecting));
    if (ready.end == WaitEnd::TimedOut) return std::unexpected(timed_out(Step::Connecting, kConnectSeconds));
    return std::unexpected(system_failure(Step::Connecting, error));
}

std::string tls_error_text() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "the TLS session failed";
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    return buffer;
}

}  // namespace

std::string StreamFailure::text() const {
    const std::string doing = step == Step::Reading ? "reading" : step == Step::Writing ? "writing" : "";
    std::string out;
    switch (cause) {
        case Cause::Unresolved: out = "resolving the host name: " + detail; break;
        case Cause::System:
            out = (doing.empty() ? "" : doing + ": ") + system_error_text(error_number);
            break;
        case Cause::TimedOut:
            out = (doing.empty() ? "the connection" : doing) + " timed out after " + std::to_string(seconds) + " s";
            break;
        case Cause::Closed: out = "the server closed the connection"; break;
        case Cause::Untrusted: out = "certificate verify failed: " + detail; break;
        case Cause::Tls: out = detail; break;
        case Cause::Deadline: out = "no whole reply within " + std::to_string(seconds) + " s"; break;
        case Cause::Interrupted: out = kInterruptedText; break;
    }
    return handshake ? "TLS handshake: " + out : out;
}

// OpenSSL works on memory buffers; this stream moves their bytes to and from
// the socket itself, so every wait keeps the idle limit and no write can
// raise SIGPIPE.
struct TlsSession {
    SSL_CTX* context = nullptr;
    SSL* session = nullptr;
    BIO* incoming = nullptr;  // owned by the session
    BIO* outgoing = nullptr;

    ~TlsSession() {
        if (session != nullptr) SSL_free(session);
        if (context != nullptr) SSL_CTX_free(context);
    }
};

namespace {

std::expected<void, StreamFailure> send_all(int fd, std::string_view bytes, const Limits& limits) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return std::unexpected(system_failure(Step::Writing, errno));
        if (std::expected<void, StreamFailure> ready = wait_for(fd, POLLOUT, Step::Writing, limits); !ready)
            return ready;
    }
    return {};
}

std::expected<std::size_t, StreamFailure> receive_some(int fd, char* buffer, std::size_t size, const Limits& limits) {
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, size, 0);
        if (got > 0) return static_cast<std::size_t>(got);
        if (got == 0) return std::unexpected(closed());
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(system_failure(Step::Reading, errno));
        if (std::expected<void, StreamFailure> ready = wait_for(fd, POLLIN, Step::Reading, limits); !ready)
            return std::unexpected(std::move(ready.error()));
    }
}

// Sends what the TLS session has written.
std::expected<void, StreamFailure> flush_tls(int fd, BIO* outgoing, const Limits& limits) {
    char buffer[16384];
    for (;;) {
        const int got = BIO_read(outgoing, buffer, sizeof buffer);
        if (got <= 0) return {};
        std::expected<void, StreamFailure> sent =
            send_all(fd, std::string_view(buffer, static_cast<std::size_t>(got)), limits);
        if (!sent) return sent;
    }
}

// Runs one TLS operation to its end, moving bytes as it asks. The thread's
// error queue is cleared first: a failure left there by another user of
// OpenSSL must not be taken for this session's.
template <typename Operation>
std::expected<int, StreamFailure> drive_tls(int fd, TlsSession& tls, const Limits& limits, Operation operation) {
    for (;;) {
        ERR_clear_error();
        const int result = operation();
        std::expected<void, StreamFailure> flushed = flush_tls(fd, tls.outgoing, limits);
        if (!flushed) return std::unexpected(std::move(flushed.error()));
        if (result > 0) return result;
        switch (SSL_get_error(tls.session, result)) {
            case SSL_ERROR_WANT_WRITE: continue;
            case SSL_ERROR_WANT_READ: {
                char buffer[16384];
                std::expected<std::size_t, StreamFailure> got = receive_some(fd, buffer, sizeof buffer, limits);
                if (!got) return std::unexpected(std::move(got.error()));
                BIO_write(tls.incoming, buffer, static_cast<int>(*got));
                continue;
            }
            case SSL_ERROR_ZERO_RETURN: return std::unexpected(closed());
            default: {
                const long verified = SSL_get_verify_result(tls.session);
                if (verified != X509_V_OK)
                    return std::unexpected(described(Cause::Untrusted, X509_verify_cert_error_string(verified)));
                return std::unexpected(described(Cause::Tls, tls_error_text()));
            }
        }
    }
}

// A TLS session over `fd`, its handshake done, checking the certificate
// against `host`.
std::expected<std::unique_ptr<TlsSession>, StreamFailure> start_tls(int fd, const std::string& host,
                                                                    const Limits& limits) {
    ERR_clear_error();
    const auto failed = [] { return std::unexpected(described(Cause::Tls, tls_error_text())); };
    auto tls = std::make_unique<TlsSession>();
    tls->context = SSL_CTX_new(TLS_client_method());
    if (tls->context == nullptr) return failed();
    SSL_CTX_set_min_proto_version(tls->context, TLS1_2_VERSION);
    SSL_CTX_set_verify(tls->context, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(tls->context) != 1) return failed();
    tls->session = SSL_new(tls->context);
    if (tls->session == nullptr) return failed();
    tls->incoming = BIO_new(BIO_s_mem());
    tls->outgoing = BIO_new(BIO_s_mem());
    if (tls->incoming == nullptr || tls->outgoing == nullptr) {
        BIO_free(tls->incoming);
        BIO_free(tls->outgoing);
        return failed();
    }
    SSL_set_bio(tls->session, tls->incoming, tls->outgoing);
    // An address is checked against the certificate's IP entries, a name
    // against its DNS entries (and sent as the server name).
    in6_addr probe{};
    const bool literal =
        ::inet_pton(AF_INET, host.c_str(), &probe) == 1 || ::inet_pton(AF_INET6, host.c_str(), &probe) == 1;
    X509_VERIFY_PARAM* check = SSL_get0_param(tls->session);
    if (literal ? X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str()) != 1
                : (SSL_set1_host(tls->session, host.c_str()) != 1 ||
                   SSL_set_tlsext_host_name(tls->session, host.c_str()) != 1))
        return failed();
    SSL* session = tls->session;
    std::expected<int, StreamFailure> handshake =
        drive_tls(fd, *tls, limits, [session] { return SSL_connect(session); });
    if (!handshake) return std::unexpected(std::move(handshake.error()));
    return tls;
}

}  // namespace

SocketStream::SocketStream(int fd, Limits limits) : fd_(fd), limits_(limits) {}

SocketStream::SocketStream(SocketStream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), limits_(other.limits_), tls_(std::move(other.tls_)) {}

SocketStream& SocketStream::operator=(SocketStream&& other) noexcept {
    if (this != &other) {
        tls_.reset();
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        limits_ = other.limits_;
        tls_ = std::move(other.tls_);
    }
    return *this;
}

SocketStream::~SocketStream() {
    tls_.reset();
    if (fd_ >= 0) ::close(fd_);
}

std::expected<SocketStream, StreamFailure> SocketStream::connect(const StreamOptions& options) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options.port);
    if (const int status = ::getaddrinfo(options.host.c_str(), port.c_str(), &hints, &found); status != 0)
        return std::unexpected(described(Cause::Unresolved, ::gai_strerror(status)));
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kConnectSeconds);
    StreamFailure failure = described(Cause::Unresolved, "no address");
    int fd = -1;
    for (const addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
        std::expected<int, StreamFailure> connected = connect_one(*at, deadline);
        if (connected) fd = *connected;
        else failure = std::move(connected.error());
    }
    ::freeaddrinfo(found);
    if (fd < 0) return std::unexpected(std::move(failure));
    SocketStream stream(fd, Limits{options.idle_seconds, options.deadline_seconds, WaitClock::time_point::max()});
    if (!options.tls) return stream;
    // The handshake is the first exchange.
    stream.begin_exchange();
    std::expected<std::unique_ptr<TlsSession>, StreamFailure> tls = start_tls(fd, options.host, stream.limits_);
    if (!tls) {
        tls.error().handshake = true;
        return std::unexpected(std::move(tls.error()));
    }
    stream.tls_ = std::move(*tls);
    return stream;
}

void SocketStream::begin_exchange() {
    limits_.exchange_end =
        limits_.deadline_seconds == 0 ? WaitClock::time_point::max() : wait_deadline(limits_.deadline_seconds);
}

std::expected<void, StreamFailure> SocketStream::write_all(std::string_view bytes) {
    if (!tls_) return send_all(fd_, bytes, limits_);
    SSL* session = tls_->session;
    while (!bytes.empty()) {
        const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
        std::expected<int, StreamFailure> written =
            drive_tls(fd_, *tls_, limits_, [&] { return SSL_write(session, bytes.data(), size); });
        if (!written) return std::unexpected(std::move(written.error()));
        bytes.remove_prefix(static_cast<std::size_t>(*written));
    }
    return {};
}

std::expected<std::size_t, StreamFailure> SocketStream::read_some(char* buffer, std::size_t size) {
    if (!tls_) return receive_some(fd_, buffer, size, limits_);
    SSL* session = tls_->session;
    const int cap = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    std::expected<int, StreamFailure> got =
        drive_tls(fd_, *tls_, limits_, [&] { return SSL_read(session, buffer, cap); });
    if (!got) return std::unexpected(std::move(got.error()));
    return static_cast<std::size_t>(*got);
}

}  // namespace tolvo::net
