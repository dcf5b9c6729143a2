#include "net/postgres/cancel.h"

#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/interrupt/wait.h"
#include "net/postgres/pq_optional.h"

// libpq's non-blocking cancel (release 17 on), declared here as that release's header declares it:
// the header of an older release lacks it, and the functions are looked up in the loaded library.
typedef struct pg_cancel_conn PGcancelConn;

namespace tolvo {

namespace {

// How long sending a cancel may take. A server that takes it answers within milliseconds (a
// connection, one packet, its close); one that does not (a server frozen or overloaded, a host
// gone, where connecting alone blocks for minutes) must not hold the user's Ctrl-C, which the
// cancel itself answers: it ends within a fraction of a second, room for a few round trips to a
// server across a continent.
constexpr auto kCancelWait = std::chrono::milliseconds(150);

// Waits for the socket within the cancel's bound, answering no interrupt: the cancel is itself
// the answer to one.
bool wait_cancel_socket(int fd, short events, WaitClock::time_point until) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - WaitClock::now()).count();
        if (left <= 0) return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, kWaitSliceMs)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// What a cancel is sent from: the server's address and the backend's number and key.
struct CancelTarget {
    sockaddr_storage address{};
    socklen_t address_size = 0;
    std::uint32_t pid = 0;
    std::uint32_t key = 0;
};

// libpq before release 17 has no non-blocking cancel, and gives the key of a backend only inside
// its PGcancel: the server's address, its size, then the backend's number and key, as the struct
// below copies them (releases 10 to 17 lay it out so). That layout is taken only where the number
// found in it is the one libpq gives for the connection and the address is the one the connection
// reaches; any other release sends its cancel from a child process (see below).
std::optional<CancelTarget> cancel_target(pg_conn* conn, const PGcancel* cancel) {
    // The address and its size are a struct of their own there, padded to the address's alignment.
    struct Address {
        sockaddr_storage address;
        socklen_t size;
    };
    struct Layout {
        Address remote;
        int pid;
        int key;
    };
    const int version = PQlibVersion();
    if (version < 100000 || version >= 180000) return std::nullopt;
    Layout layout{};
    std::memcpy(&layout, cancel, sizeof layout);
    const int family = layout.remote.address.ss_family;
    if (layout.pid != PQbackendPID(conn) || layout.pid <= 0) return std::nullopt;
    if ((family != AF_INET && family != AF_INET6 && family != AF_UNIX) || layout.remote.size == 0 ||
        layout.remote.size > sizeof layout.remote.address)
        return std::nullopt;
    // The address the statement's own connection reaches.
    sockaddr_storage peer{};
    socklen_t peer_size = sizeof peer;
    if (::getpeername(PQsocket(conn), reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 ||
        peer.ss_family != family || (family != AF_UNIX && (peer_size != layout.remote.size ||
                                                           std::memcmp(&peer, &layout.remote.address, peer_size) != 0)))
        return std::nullopt;
    return CancelTarget{layout.remote.address, layout.remote.size, static_cast<std::uint32_t>(layout.pid),
                        static_cast<std::uint32_t>(layout.key)};
}

void put_be32(unsigned char* out, std::uint32_t value) {
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

// The cancel itself, with no process or thread of its own (neither may be there to take: a
// process limit, a host that forbids them): one connection to the server, on a non-blocking
// socket, the 16 bytes of the CancelRequest, and the server's close awaited, all within
// kCancelWait. Whether the request went out whole.
bool send_cancel_request(const CancelTarget& target) {
    const WaitClock::time_point until = WaitClock::now() + kCancelWait;
    const int fd = ::socket(target.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool sent = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target.address), target.address_size) == 0 ||
        errno == EINPROGRESS || errno == EAGAIN) {
        int error = 0;
        socklen_t size = sizeof error;
        if (wait_cancel_socket(fd, POLLOUT, until) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
            error == 0) {
            // Its length, the cancel code (1234 5678), the backend, its key.
            unsigned char packet[16];
            put_be32(packet, 16);
            put_be32(packet + 4, (1234U << 16) | 5678U);
            put_be32(packet + 8, target.pid);
            put_be32(packet + 12, target.key);
            std::size_t done = 0;
            while (done < sizeof packet) {
                const ssize_t wrote = ::send(fd, packet + done, sizeof packet - done, MSG_NOSIGNAL);
                if (wrote > 0) {
                    done += static_cast<std::size_t>(wrote);
                } else if (wrote < 0 && (errno == EAGAIN || errno == EINTR)) {
                    if (!wait_cancel_socket(fd, POLLOUT, until)) break;
                } else {
                    break;
                }
            }
            sent = done == sizeof packet;
            // The server closes the connection once it has the request: waiting for that makes
            // the cancel reach it before the statement's own connection goes.
            for (char byte = 0; sent && wait_cancel_socket(fd, POLLIN, until);) {
                const ssize_t got = ::recv(fd, &byte, 1, 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) break;
            }
        }
    }
    ::close(fd);
    return sent;
}

// libpq's blocking cancel, for a release whose PGcancel is not read above: it blocks without a limit
// while it connects and waits for the server's answer, and starts again when a signal breaks it.
// It is safe in a signal handler (socket calls only, on the PGcancel's own copy of the address
// and key), and so in a child forked from this process whatever its other threads hold at the
// fork: the child sends the cancel and ends, and one still running after kCancelWait is killed.
// Every signal is blocked across the fork, so that no handler of the host runs in the child; the
// child keeps them blocked (SIGKILL still ends it).
void send_cancel_from_child(PGcancel* cancel) {
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    const pid_t pid = ::fork();
    if (pid == 0) {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        ::_exit(0);
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (pid < 0) return;
    const WaitClock::time_point until = WaitClock::now() + kCancelWait;
    for (;;) {
        const pid_t waited = ::waitpid(pid, nullptr, WNOHANG);
        // Ended, or already reaped by the host (SIGCHLD ignored, or a handler of its own).
        if (waited == pid || (waited < 0 && errno != EINTR)) return;
        if (WaitClock::now() >= until) break;
        ::usleep(1000);
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

struct LibpqCancel {
    PGcancelConn* (*create)(PGconn* conn) = nullptr;
    int (*start)(PGcancelConn* cancel) = nullptr;
    PostgresPollingStatusType (*poll)(PGcancelConn* cancel) = nullptr;
    int (*socket)(const PGcancelConn* cancel) = nullptr;
    void (*finish)(PGcancelConn* cancel) = nullptr;
};

template <class Function>
bool look_up(Function& function, const char* name) {
    function = reinterpret_cast<Function>(pq_function_if_present(name));
    return function != nullptr;
}

// The loaded libpq's non-blocking cancel; none for a release before 17.
const std::optional<LibpqCancel>& libpq_cancel() {
    static const std::optional<LibpqCancel> found = []() -> std::optional<LibpqCancel> {
        LibpqCancel functions;
        if (!look_up(functions.create, "PQcancelCreate") || !look_up(functions.start, "PQcancelStart") ||
            !look_up(functions.poll, "PQcancelPoll") || !look_up(functions.socket, "PQcancelSocket") ||
            !look_up(functions.finish, "PQcancelFinish"))
            return std::nullopt;
        return functions;
    }();
    return found;
}

// libpq's non-blocking cancel, driven here within kCancelWait: its connection to the server the
// statement's connection reaches (encrypted as that one is), the request, and the server's close.
void send_libpq_cancel(pg_conn* conn, const LibpqCancel& pq) {
    PGcancelConn* cancel = pq.create(conn);
    if (cancel == nullptr) return;
    const WaitClock::time_point until = WaitClock::now() + kCancelWait;
    if (pq.start(cancel) == 1) {
        // As after starting a connection: the socket is waited on for writing first.
        for (PostgresPollingStatusType polled = PGRES_POLLING_WRITING;;) {
            const int fd = pq.socket(cancel);
            if (fd < 0 || !wait_cancel_socket(fd, polled == PGRES_POLLING_READING ? POLLIN : POLLOUT, until)) break;
            polled = pq.poll(cancel);
            if (polled == PGRES_POLLING_OK || polled == PGRES_POLLING_FAILED) break;
        }
    }
    pq.finish(cancel);
}

}  // namespace

void cancel_statement(pg_conn* conn) {
    if (const std::optional<LibpqCancel>& pq = libpq_cancel()) {
        send_libpq_cancel(conn, *pq);
        return;
    }
    PGcancel* cancel = PQgetCancel(conn);
    if (cancel == nullptr) return;
    if (std::optional<CancelTarget> target = cancel_target(conn, cancel))
        send_cancel_request(*target);
    else
        send_cancel_from_child(cancel);
    PQfreeCancel(cancel);
}

}  // namespace tolvo
