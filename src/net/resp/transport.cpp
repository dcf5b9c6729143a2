#include "net/resp/transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <system_error>

#include "net/http/agent.h"
#include "net/resp/address.h"

namespace tolvo::resp {

namespace {

constexpr int kConnectSeconds = 30;
constexpr std::size_t kReadChunk = 64 * 1024;

std::string errno_text(int code) { return std::error_code(code, std::system_category()).message(); }

unsigned timeout_seconds() {
    const char* value = std::getenv("TOLVO_HTTP_TIMEOUT");
    const std::uint64_t seconds =
        http::http_timeout_seconds(value == nullptr ? std::nullopt : std::optional<std::string_view>(value));
    return seconds > INT_MAX ? INT_MAX : static_cast<unsigned>(seconds);
}

// The host without the brackets of an IPv6 address.
std::string bare_host(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return std::string(host);
}

bool is_ip_literal(const std::string& host) {
    unsigned char bytes[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// A connected socket to one of the host's addresses, or why none answered.
std::expected<int, std::string> dial(const RespAddress& address) {
    const std::string host = bare_host(address.host);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = getaddrinfo(host.c_str(), std::to_string(address.port).c_str(), &hints, &found); rc != 0)
        return std::unexpected("could not resolve " + host + ": " + gai_strerror(rc));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kConnectSeconds);
    std::string failure = "no address to connect to";
    int fd = -1;
    for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        const int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s < 0) {
            failure = errno_text(errno);
            continue;
        }
        int error = connect(s, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{s, POLLOUT, 0};
            int ready = 0;
            do ready = poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
            while (ready < 0 && errno == EINTR);
            socklen_t size = sizeof error;
            if (ready == 0) error = ETIMEDOUT;
            else if (ready < 0 || getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        }
        if (error != 0) {
            failure = error == ETIMEDOUT ? "no answer within " + std::to_string(kConnectSeconds) + " s" : errno_text(error);
            close(s);
            continue;
        }
        fd = s;
    }
    freeaddrinfo(found);
    if (fd < 0) return std::unexpected("could not connect to " + address.shown() + ": " + failure);
    return fd;
}

}  // namespace

// OpenSSL reads and writes through our own socket calls, so that a write to a
// closed peer fails with EPIPE instead of raising SIGPIPE in the process.
struct Transport::Tls {
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    int fd = -1;
    int last_errno = 0;

    ~Tls() {
        SSL_free(ssl);
        SSL_CTX_free(context);
    }

    static int bio_write(BIO* bio, const char* data, int size) {
        auto* self = static_cast<Tls*>(BIO_get_data(bio));
        ssize_t n;
        do n = send(self->fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        if (n < 0) self->last_errno = errno;
        return static_cast<int>(n);
    }
    static int bio_read(BIO* bio, char* data, int size) {
        auto* self = static_cast<Tls*>(BIO_get_data(bio));
        ssize_t n;
        do n = recv(self->fd, data, static_cast<std::size_t>(size), 0);
        while (n < 0 && errno == EINTR);
        if (n < 0) self->last_errno = errno;
        return static_cast<int>(n);
    }
    static long bio_ctrl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }
    static int bio_create(BIO* bio) {
        BIO_set_init(bio, 1);
        return 1;
    }

    static const BIO_METHOD* method() {
        static BIO_METHOD* const made = [] {
            BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tolvo socket");
            BIO_meth_set_write(m, &bio_write);
            BIO_meth_set_read(m, &bio_read);
            BIO_meth_set_ctrl(m, &bio_ctrl);
            BIO_meth_set_create(m, &bio_create);
            return m;
        }();
        return made;
    }

    // The text of the failure an OpenSSL call reported with `code`; during
    // the handshake every text says it was TLS that failed.
    std::string failure(int code, const std::string& shown, unsigned timeout, bool handshake) const {
        std::string why;
        if (code == SSL_ERROR_ZERO_RETURN || (code == SSL_ERROR_SYSCALL && last_errno == 0 && ERR_peek_error() == 0)) {
            why = handshake ? "the server closed the connection" : shown + " closed the connection";
        } else if (code == SSL_ERROR_SYSCALL && (last_errno == EAGAIN || last_errno == EWOULDBLOCK)) {
            why = handshake ? "no answer within " + std::to_string(timeout) + " s"
                            : "no answer from " + shown + " within " + std::to_string(timeout) + " s";
        } else if (code == SSL_ERROR_SYSCALL && last_errno != 0) {
            why = handshake ? errno_text(last_errno) : shown + ": " + errno_text(last_errno);
        } else {
            char text[256] = "unknown TLS failure";
            if (const unsigned long e = ERR_get_error(); e != 0) ERR_error_string_n(e, text, sizeof text);
            return "TLS with " + shown + ": " + text;
        }
        return handshake ? "TLS with " + shown + ": " + why : why;
    }
};

Transport::Transport(int fd, std::string shown, unsigned timeout) : fd_(fd), shown_(std::move(shown)), timeout_(timeout) {}

Transport::~Transport() {
    tls_.reset();
    close(fd_);
}

std::expected<std::unique_ptr<Transport>, std::string> Transport::connect(const RespAddress& address) {
    std::expected<int, std::string> fd = dial(address);
    if (!fd) return std::unexpected(std::move(fd.error()));
    std::unique_ptr<Transport> transport(new Transport(*fd, address.shown(), timeout_seconds()));
    const int flags = fcntl(*fd, F_GETFL);
    fcntl(*fd, F_SETFL, flags & ~O_NONBLOCK);
    const int on = 1;
    setsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(transport->timeout_);
    setsockopt(*fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(*fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (!address.tls) return transport;

    ERR_clear_error();
    auto tls = std::make_unique<Tls>();
    tls->fd = *fd;
    tls->context = SSL_CTX_new(TLS_client_method());
    if (tls->context == nullptr) return std::unexpected(tls->failure(SSL_ERROR_SSL, transport->shown_, 0, true));
    SSL_CTX_set_min_proto_version(tls->context, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(tls->context);
    SSL_CTX_set_verify(tls->context, SSL_VERIFY_PEER, nullptr);
    tls->ssl = SSL_new(tls->context);
    BIO* bio = tls->ssl != nullptr ? BIO_new(Tls::method()) : nullptr;
    if (bio == nullptr) return std::unexpected(tls->failure(SSL_ERROR_SSL, transport->shown_, 0, true));
    BIO_set_data(bio, tls.get());
    SSL_set_bio(tls->ssl, bio, bio);
    const std::string host = bare_host(address.host);
    if (is_ip_literal(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls->ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(tls->ssl, host.c_str());
        SSL_set1_host(tls->ssl, host.c_str());
    }
    if (const int rc = SSL_connect(tls->ssl); rc != 1) {
        if (const long verdict = SSL_get_verify_result(tls->ssl); verdict != X509_V_OK)
            return std::unexpected("TLS with " + transport->shown_ + ": the server's certificate is not trusted: " +
                                   X509_verify_cert_error_string(verdict));
        return std::unexpected(tls->failure(SSL_get_error(tls->ssl, rc), transport->shown_, transport->timeout_, true));
    }
    transport->tls_ = std::move(tls);
    return transport;
}

std::expected<void, std::string> Transport::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t sent = 0;
        if (tls_) {
            ERR_clear_error();
            tls_->last_errno = 0;
            if (const int rc = SSL_write_ex(tls_->ssl, bytes.data(), bytes.size(), &sent); rc != 1)
                return std::unexpected(tls_->failure(SSL_get_error(tls_->ssl, rc), shown_, timeout_, false));
        } else {
            const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return std::unexpected(shown_ + " took nothing for " + std::to_string(timeout_) + " s");
                return std::unexpected(shown_ + ": " + errno_text(errno));
            }
            sent = static_cast<std::size_t>(n);
        }
        bytes.remove_prefix(sent);
    }
    return {};
}

std::expected<void, std::string> Transport::read_some(std::string& buffer) {
    const std::size_t old = buffer.size();
    buffer.resize(old + kReadChunk);
    std::size_t got = 0;
    if (tls_) {
        ERR_clear_error();
        tls_->last_errno = 0;
        if (const int rc = SSL_read_ex(tls_->ssl, buffer.data() + old, kReadChunk, &got); rc != 1) {
            buffer.resize(old);
            return std::unexpected(tls_->failure(SSL_get_error(tls_->ssl, rc), shown_, timeout_, false));
        }
    } else {
        ssize_t n;
        do n = recv(fd_, buffer.data() + old, kReadChunk, 0);
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            buffer.resize(old);
            if (n == 0) return std::unexpected(shown_ + " closed the connection");
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return std::unexpected("no answer from " + shown_ + " within " + std::to_string(timeout_) + " s");
            return std::unexpected(shown_ + ": " + errno_text(errno));
        }
        got = static_cast<std::size_t>(n);
    }
    buffer.resize(old + got);
    return {};
}

}  // namespace tolvo::resp
