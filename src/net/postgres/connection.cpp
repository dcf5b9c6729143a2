#include "net/postgres/connection.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "core/interrupt/interrupt.h"
#include "core/interrupt/wait.h"
#include "core/target/display_target.h"
#include "net/http/agent.h"
#include "net/http/body_text.h"
#include "net/http/endpoint.h"
#include "net/postgres/cancel.h"

namespace tolvo {

namespace {

// Notices (warnings the server sends along) are dropped: libpq would print them on standard error.
void drop_notice(void*, const char*) {}

// Once a statement runs, they are counted, so that a server cannot send them without end.
void count_notice(void* count, const char*) { ++*static_cast<std::uint64_t*>(count); }

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

// A message of libpq's that may quote the server, cut to a few hundred characters.
std::string peer_message(const char* text) { return http::quoted_error(trimmed(text != nullptr ? text : "")); }

using ServiceEntry = std::map<std::string, std::string, std::less<>>;

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The settings of the entry `name` of a libpq service file; none when the file or the entry is missing.
std::optional<ServiceEntry> service_entry(const std::string& path, std::string_view name) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::optional<ServiceEntry> found;
    bool inside = false;
    for (std::string raw; std::getline(file, raw);) {
        const std::string_view line = trim_blanks(raw);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (found) break;
            inside = line.size() >= 2 && line.back() == ']' && line.substr(1, line.size() - 2) == name;
            if (inside) found.emplace();
            continue;
        }
        const std::size_t equals = line.find('=');
        if (inside && equals != std::string_view::npos)
            found->emplace(std::string(trim_blanks(line.substr(0, equals))), std::string(trim_blanks(line.substr(equals + 1))));
    }
    return found;
}

// The file of that name in the user's home: as HOME names it, and as the system's user database
// does, which libpq may take instead.
std::vector<std::string> home_files(const char* name) {
    std::vector<std::string> out;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') out.push_back(std::string(home) + "/" + name);
    if (const passwd* user = getpwuid(geteuid()); user != nullptr && user->pw_dir != nullptr && *user->pw_dir != '\0')
        out.push_back(std::string(user->pw_dir) + "/" + name);
    return out;
}

// The service entry libpq takes the settings the target lacks from: the user's service file
// first, then the system's.
ServiceEntry service_settings(std::optional<std::string_view> service) {
    const char* named = std::getenv("PGSERVICE");
    if (!service && named != nullptr && *named != '\0') service = named;
    if (!service || service->empty()) return {};
    const char* user_file = std::getenv("PGSERVICEFILE");
    for (const std::string& path : user_file != nullptr ? std::vector<std::string>{user_file} : home_files(".pg_service.conf"))
        if (std::optional<ServiceEntry> entry = service_entry(path, *service)) return std::move(*entry);
    const char* folder = std::getenv("PGSYSCONFDIR");
    const std::string system_file =
        std::string(folder != nullptr && *folder != '\0' ? folder : "/etc/postgresql-common") + "/pg_service.conf";
    return service_entry(system_file, *service).value_or(ServiceEntry{});
}

// Whether a libpq password file holds an entry, so that a password may be taken from it.
bool password_file_has_entries(const std::string& path) {
    std::ifstream file(path);
    for (std::string raw; file && std::getline(file, raw);) {
        const std::string_view line = trim_blanks(raw);
        if (!line.empty() && line.front() != '#') return true;
    }
    return false;
}

// The target's settings, with those its service entry adds where the target sets none.
struct ParsedOptions {
    PQconninfoOption* options = nullptr;
    ServiceEntry service;
    explicit ParsedOptions(PQconninfoOption* parsed) : options(parsed) {
        if (options != nullptr) service = service_settings(own("service"));
    }
    ParsedOptions(const ParsedOptions&) = delete;
    ParsedOptions& operator=(const ParsedOptions&) = delete;
    ~ParsedOptions() { PQconninfoFree(options); }
    // The option's value, none when it is not set.
    std::optional<std::string_view> value(std::string_view keyword) const {
        if (std::optional<std::string_view> set = own(keyword)) return set;
        if (const auto found = service.find(keyword); found != service.end()) return std::string_view(found->second);
        return std::nullopt;
    }
    // Whether a password may go to the server: the target's or its service's, PGPASSWORD, or
    // one libpq finds in a password file.
    bool may_send_password() const {
        const std::optional<std::string_view> password = value("password");
        const char* environment = std::getenv("PGPASSWORD");
        if ((password && !password->empty()) || (environment != nullptr && *environment != '\0')) return true;
        const char* named = std::getenv("PGPASSFILE");
        const std::optional<std::string_view> passfile = value("passfile");
        if (passfile && !passfile->empty()) return password_file_has_entries(std::string(*passfile));
        if (named != nullptr && *named != '\0') return password_file_has_entries(named);
        for (const std::string& path : home_files(".pgpass"))
            if (password_file_has_entries(path)) return true;
        return false;
    }

private:
    std::optional<std::string_view> own(std::string_view keyword) const {
        for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o)
            if (keyword == o->keyword && o->val != nullptr) return std::string_view(o->val);
        return std::nullopt;
    }
};

// Splits a libpq host list at its commas.
std::vector<std::string_view> host_list(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return out;
        start = comma + 1;
    }
}

bool is_loopback_address(std::string_view host) { return host == "::1" || http::is_loopback_host(host); }

// A host entry that is a Unix socket directory (or an abstract socket name).
bool is_socket(std::string_view host) { return host.starts_with('/') || host.starts_with('@'); }

// libpq's own default host, for a target that names none: empty or a
// socket directory unless the environment names another.
std::string default_host() {
    std::string out;
    PQconninfoOption* defaults = PQconndefaults();
    for (PQconninfoOption* o = defaults; o != nullptr && o->keyword != nullptr; ++o)
        if (std::string_view(o->keyword) == "host" && o->val != nullptr) out = o->val;
    PQconninfoFree(defaults);
    return out;
}

// Whether every server the target may reach is on this machine.
bool reaches_only_this_machine(const ParsedOptions& parsed) {
    if (std::optional<std::string_view> addresses = parsed.value("hostaddr"); addresses && !addresses->empty()) {
        for (std::string_view address : host_list(*addresses))
            if (!address.empty() && !is_loopback_address(address)) return false;
        return true;
    }
    std::optional<std::string_view> hosts = parsed.value("host");
    const std::string fallback = default_host();
    for (std::string_view host : host_list(hosts && !hosts->empty() ? *hosts : std::string_view(fallback))) {
        if (host.empty()) host = fallback;
        if (!host.empty() && !is_socket(host) && !is_loopback_address(host)) return false;
    }
    return true;
}

}  // namespace

std::string postgres_masked_message(std::string_view message, std::string_view target) {
    const std::string shown = display_target(target);
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = message.find('"', at);
        const std::size_t close = open == std::string_view::npos ? open : message.find('"', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view piece = message.substr(open + 1, close - open - 1);
        out.append(message.substr(at, open + 1 - at));
        if (piece.size() > 1 && shown.find(piece) == std::string::npos)
            out += piece == target ? shown : std::string("***");
        else
            out.append(piece);
        out.push_back('"');
        at = close + 1;
    }
    out.append(message.substr(at));
    return out;
}

std::expected<std::vector<PgSetting>, std::string> postgres_added_settings(const std::string& target) {
    char* error = nullptr;
    ParsedOptions parsed{PQconninfoParse(target.c_str(), &error)};
    if (parsed.options == nullptr) {
        std::string message = error != nullptr ? trimmed(error) : std::string("out of memory");
        PQfreemem(error);
        return std::unexpected(postgres_masked_message(message, target));
    }
    // An sslmode of the target's own (or its service's) is the user's, but never one that sends a
    // password, wherever it comes from, to another machine in clear text or to a server whose name
    // goes unchecked.
    const bool sends_password = parsed.may_send_password();
    const std::optional<std::string_view> mode = parsed.value("sslmode");
    if (sends_password && (mode || parsed.value("requiressl")) && mode != "verify-full" &&
        !reaches_only_this_machine(parsed))
        return std::unexpected(std::string(
            "a password goes to a host off this machine only over TLS that checks the host's name: "
            "leave sslmode out or set it to verify-full"));
    std::vector<PgSetting> added;
    if (!mode && !parsed.value("requiressl")) {
        if (reaches_only_this_machine(parsed)) {
            added.emplace_back("sslmode", "disable");
        } else {
            added.emplace_back("sslmode", "verify-full");
            if (!parsed.value("sslrootcert")) added.emplace_back("sslrootcert", kSystemCaBundle);
        }
    }
    // Texts are read as UTF-8, whatever the target or the environment asks (a database of
    // SQL_ASCII sends its bytes unconverted once connected).
    added.emplace_back("client_encoding", "UTF8");
    return added;
}

namespace {

// Lets go of a connection a forked child inherited without a word to the server: its socket is
// first replaced by one connected nowhere, so that what closing sends (the session's end, and a
// TLS session's close notice) goes nowhere and the parent's session goes on.
void disown(pg_conn* conn) {
    const int socket = PQsocket(conn);
    const int nowhere = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket >= 0 && nowhere >= 0) ::dup3(nowhere, socket, O_CLOEXEC);
    if (nowhere >= 0) ::close(nowhere);
    PQfinish(conn);
}

// Closes the connection, or lets it go where it is the parent's.
void finish(pg_conn* conn, pid_t owner) {
    if (conn == nullptr) return;
    if (owner == ::getpid()) PQfinish(conn);
    else disown(conn);
}

}  // namespace

PgHandle::~PgHandle() { finish(conn, owner); }

namespace {

constexpr std::uint64_t kConnectSeconds = 30;

// Closes a connection that is out of step or dead; the next statement makes another.
void drop(PgHandle& handle) {
    finish(handle.conn, handle.owner);
    handle.conn = nullptr;
}

// Whether the connection is live and this process's: a child forked from the process that made it
// neither uses nor closes it, and makes its own.
bool live(const PgHandle& handle) {
    return handle.conn != nullptr && handle.owner == ::getpid() && PQstatus(handle.conn) == CONNECTION_OK;
}

// Gives up a statement still under way: cancelled at the server, then the connection closed.
void abandon(PgHandle& handle) {
    if (live(handle)) cancel_statement(handle.conn);
    drop(handle);
}

// Drops the connection when the scope it guards is left by an exception (memory that ran out
// while a reply was read or a transaction was open): a reply left half read, or a transaction
// left open with its snapshot and its locks, would hold the session out of step. The server ends
// the transaction with the session; the next statement connects again.
class DropOnUnwind {
public:
    explicit DropOnUnwind(PgHandle& handle) : handle_(handle), exceptions_(std::uncaught_exceptions()) {}
    DropOnUnwind(const DropOnUnwind&) = delete;
    DropOnUnwind& operator=(const DropOnUnwind&) = delete;
    ~DropOnUnwind() {
        if (std::uncaught_exceptions() > exceptions_) drop(handle_);
    }

private:
    PgHandle& handle_;
    int exceptions_;
};

// Waits for the connection's socket; a message when the wait ends otherwise.
std::optional<std::string> wait_socket(pg_conn* conn, short events, WaitClock::time_point idle_end,
                                       WaitClock::time_point deadline, std::uint64_t idle_seconds,
                                       std::uint64_t deadline_seconds) {
    pollfd entry{PQsocket(conn), events, 0};
    if (entry.fd < 0) return std::string("the connection to the server is lost");
    const bool deadline_first = deadline < idle_end;
    // A server that keeps sending is ready at every wait: the deadline holds all the same.
    if (WaitClock::now() >= deadline)
        return "no whole reply from the server within " + std::to_string(deadline_seconds) + " s";
    const WaitOutcome waited = wait_interruptibly(&entry, 1, deadline_first ? deadline : idle_end);
    switch (waited.end) {
        case WaitEnd::Ready: return std::nullopt;
        case WaitEnd::Interrupted: return std::string(kInterruptedText);
        case WaitEnd::Failed: return "waiting for the server: " + std::string(std::strerror(waited.error_number));
        case WaitEnd::TimedOut: break;
    }
    if (deadline_first) return "no whole reply from the server within " + std::to_string(deadline_seconds) + " s";
    return "no answer from the server within " + std::to_string(idle_seconds) + " s";
}

// Connects without blocking, so that every wait keeps its limit and asks the watch.
std::expected<pg_conn*, std::string> open_connection(const std::string& target) {
    std::expected<std::vector<PgSetting>, std::string> added = postgres_added_settings(target);
    if (!added) return std::unexpected(std::move(added.error()));
    // The target first, expanded into its settings; ours come later and so win where both are set.
    std::vector<const char*> keywords{"dbname"};
    std::vector<const char*> values{target.c_str()};
    for (const PgSetting& setting : *added) {
        keywords.push_back(setting.first.c_str());
        values.push_back(setting.second.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    pg_conn* conn = PQconnectStartParams(keywords.data(), values.data(), 1);
    if (conn == nullptr) return std::unexpected(std::string("out of memory"));
    const auto failed = [conn](std::string message) {
        PQfinish(conn);
        return std::unexpected(std::move(message));
    };
    if (PQstatus(conn) == CONNECTION_BAD) return failed(peer_message(PQerrorMessage(conn)));
    PQsetNoticeProcessor(conn, &drop_notice, nullptr);
    const std::uint64_t idle = http::http_timeout_from_environment();
    const std::uint64_t whole = http::request_deadline_seconds(idle);
    const WaitClock::time_point deadline = wait_deadline(whole);
    for (PostgresPollingStatusType polled = PGRES_POLLING_WRITING;;) {
        if (polled == PGRES_POLLING_OK) break;
        if (polled == PGRES_POLLING_FAILED) return failed(peer_message(PQerrorMessage(conn)));
        // Until the server is reached the connect time holds; then the idle limit for each answer.
        const std::uint64_t limit = PQstatus(conn) == CONNECTION_STARTED ? kConnectSeconds : idle;
        if (std::optional<std::string> stopped = wait_socket(conn, polled == PGRES_POLLING_READING ? POLLIN : POLLOUT,
                                                             wait_deadline(limit), deadline, limit, whole))
            return failed(PQstatus(conn) == CONNECTION_STARTED && *stopped != kInterruptedText
                              ? "could not connect to the server within " + std::to_string(limit) + " s"
                              : std::move(*stopped));
        polled = PQconnectPoll(conn);
    }
    // Statements are sent without blocking too.
    if (PQsetnonblocking(conn, 1) != 0) return failed(peer_message(PQerrorMessage(conn)));
    return conn;
}

// The most notices one statement's reply may bring.
constexpr std::uint64_t kMostNotices = 10'000;

// The bytes the connection's socket received so far; none where the system does not count them
// (a Unix socket).
std::optional<std::uint64_t> bytes_received(pg_conn* conn) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(PQsocket(conn), IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return std::nullopt;
    return info.tcpi_bytes_received;
}

// Why a reply is given up while it still comes: more bytes than a reply may hold, or more notices.
std::optional<std::string> reply_overrun(pg_conn* conn, std::optional<std::uint64_t> first_byte, std::uint64_t notices) {
    if (notices > kMostNotices)
        return "the server sent more than " + std::to_string(kMostNotices) + " notices for one statement";
    const std::optional<std::uint64_t> now = first_byte ? bytes_received(conn) : std::nullopt;
    if (now && *now - *first_byte > http::kResponseBodyLimit)
        return "the server's reply exceeds " + std::to_string(http::kResponseBodyLimit) + " bytes";
    return std::nullopt;
}

// The limits one statement's reply is read within: the idle limit for every wait, the whole-reply
// limits (a deadline, a count of bytes from the first one) for all of it.
struct ReplyLimits {
    std::uint64_t idle = http::http_timeout_from_environment();
    std::uint64_t whole = http::request_deadline_seconds(idle);
    WaitClock::time_point deadline = wait_deadline(whole);
    std::optional<std::uint64_t> first_byte;
    explicit ReplyLimits(PgHandle& handle) { restart(handle); }
    // The whole-reply limits begin again from now.
    void restart(PgHandle& handle) {
        deadline = wait_deadline(whole);
        first_byte = bytes_received(handle.conn);
        handle.notices = 0;
    }
};

// The connection is lost: it is made again for the next statement.
std::string lose(PgHandle& handle, std::string message) {
    drop(handle);
    handle.failure = message;
    handle.failure_state.clear();
    return message;
}

// An interrupt, a limit or an overrun ends the wait while the server still runs the statement:
// it is cancelled, and the later statements of an interrupted call fail with the same message.
std::string give_up(PgHandle& handle, std::string message) {
    abandon(handle);
    handle.failure = message;
    handle.failure_state.clear();
    if (const std::uint64_t call = interrupt_watch_serial(); call != 0) {
        handle.given_up = message;
        handle.given_up_in = call;
    }
    return message;
}

// Sends what libpq still holds of the statement just given to it.
std::optional<std::string> flush_statement(PgHandle& handle, const ReplyLimits& limits) {
    pg_conn* conn = handle.conn;
    for (;;) {
        const int flushed = PQflush(conn);
        if (flushed == 0) return std::nullopt;
        if (flushed < 0) return lose(handle, peer_message(PQerrorMessage(conn)));
        if (std::optional<std::string> stopped = wait_socket(conn, POLLOUT | POLLIN, wait_deadline(limits.idle),
                                                             limits.deadline, limits.idle, limits.whole))
            return give_up(handle, std::move(*stopped));
        if (PQconsumeInput(conn) == 0) return lose(handle, peer_message(PQerrorMessage(conn)));
    }
}

// Waits until more of the reply has come and reads it in.
std::optional<std::string> await_reply(PgHandle& handle, const ReplyLimits& limits) {
    pg_conn* conn = handle.conn;
    if (std::optional<std::string> stopped =
            wait_socket(conn, POLLIN, wait_deadline(limits.idle), limits.deadline, limits.idle, limits.whole))
        return give_up(handle, std::move(*stopped));
    if (PQconsumeInput(conn) == 0) return lose(handle, peer_message(PQerrorMessage(conn)));
    if (std::optional<std::string> over = reply_overrun(conn, limits.first_byte, handle.notices))
        return give_up(handle, std::move(*over));
    return std::nullopt;
}

// Notes a statement's failure the server reported, with its SQLSTATE code.
void note_failure(PgHandle& handle, const PGresult* result, const std::string& message) {
    handle.failure = message;
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    handle.failure_state = state != nullptr ? state : "";
}

// Reads the results of the statement up to the end of its reply: the first failure, or the last
// result (none when the reply held no result).
std::expected<std::optional<PgResult>, std::string> drain_results(PgHandle& handle, const ReplyLimits& limits) {
    pg_conn* conn = handle.conn;
    std::optional<PgResult> kept;
    std::optional<std::string> failure;
    for (;;) {
        while (PQisBusy(conn) != 0)
            if (std::optional<std::string> stopped = await_reply(handle, limits))
                return std::unexpected(std::move(*stopped));
        PGresult* raw = PQgetResult(conn);
        if (raw == nullptr) break;
        PgResult result(raw);
        const ExecStatusType status = PQresultStatus(raw);
        // A copy's data is read only where one was asked for: met here, it could not be read to its end.
        if (status == PGRES_COPY_OUT || status == PGRES_COPY_IN || status == PGRES_COPY_BOTH)
            return std::unexpected(lose(handle, "the server began a copy that was not asked for"));
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) {
            if (!failure) kept.emplace(std::move(result));
        } else if (!failure) {
            failure = peer_message(PQresultErrorMessage(raw));
            note_failure(handle, raw, *failure);
        }
    }
    if (PQstatus(conn) == CONNECTION_BAD)
        return std::unexpected(lose(handle, failure ? std::move(*failure) : peer_message(PQerrorMessage(conn))));
    if (failure) return std::unexpected(std::move(*failure));
    return kept;
}

// Reads every result of the statement just sent: the first failure, or the last result.
std::expected<PgResult, std::string> collect(PgHandle& handle) {
    const ReplyLimits limits(handle);
    if (std::optional<std::string> unsent = flush_statement(handle, limits)) return std::unexpected(std::move(*unsent));
    std::expected<std::optional<PgResult>, std::string> results = drain_results(handle, limits);
    if (!results) return std::unexpected(std::move(results.error()));
    if (!*results) return std::unexpected(peer_message(PQerrorMessage(handle.conn)));
    return std::move(**results);
}

// A connection that is live, made again (its setup run again) where the last one was lost.
std::expected<void, std::string> ensure_connected(PgHandle& handle);

// Sends a statement on a live connection; what stopped it: a statement of this call given up
// before, a connection that cannot be made, or a send that failed (the connection is dropped).
template <class Send>
std::optional<std::string> send_statement(PgHandle& handle, Send send) {
    if (handle.given_up_in != 0 && handle.given_up_in == interrupt_watch_serial()) return handle.given_up;
    if (std::expected<void, std::string> live = ensure_connected(handle); !live) return std::move(live.error());
    if (send(handle.conn) == 0) return lose(handle, peer_message(PQerrorMessage(handle.conn)));
    return std::nullopt;
}

// Sends a statement and reads its results.
template <class Send>
std::expected<PgResult, std::string> exchange(PgHandle& handle, Send send) {
    const DropOnUnwind guard(handle);
    if (std::optional<std::string> unsent = send_statement(handle, send)) return std::unexpected(std::move(*unsent));
    return collect(handle);
}

std::expected<PgResult, std::string> send_batch(PgHandle& handle, const std::string& sql) {
    return exchange(handle, [&sql](pg_conn* conn) { return PQsendQuery(conn, sql.c_str()); });
}

std::expected<void, std::string> ensure_connected(PgHandle& handle) {
    if (live(handle)) return {};
    drop(handle);
    std::expected<pg_conn*, std::string> conn = open_connection(handle.target);
    if (!conn) return std::unexpected(std::move(conn.error()));
    handle.conn = *conn;
    handle.owner = ::getpid();
    PQsetNoticeProcessor(handle.conn, &count_notice, &handle.notices);
    // A database that keeps bytes of no one encoding (SQL_ASCII) fails every text that is not
    // UTF-8 in a UTF-8 client: its bytes come unconverted instead, for the reader to decode.
    std::string setup = handle.setup;
    if (const char* encoding = PQparameterStatus(handle.conn, "server_encoding");
        encoding != nullptr && std::string_view(encoding) == "SQL_ASCII")
        setup = "SET client_encoding = 'SQL_ASCII';" + setup;
    if (setup.empty()) return {};
    std::expected<PgResult, std::string> done = send_batch(handle, setup);
    if (done) return {};
    drop(handle);
    return std::unexpected(std::move(done.error()));
}

}  // namespace

std::expected<PgConnection, std::string> connect_postgres(const std::string& target, const std::string& setup) {
    auto handle = std::make_shared<PgHandle>();
    handle->target = target;
    handle->setup = setup;
    if (std::expected<void, std::string> live = ensure_connected(*handle); !live)
        return std::unexpected(std::move(live.error()));
    return handle;
}

bool postgres_reaches_only_this_machine(const std::string& target) {
    char* error = nullptr;
    ParsedOptions parsed{PQconninfoParse(target.c_str(), &error)};
    PQfreemem(error);
    return parsed.options != nullptr && reaches_only_this_machine(parsed);
}

std::expected<PgResult, std::string> postgres_run_batch(const PgConnection& connection, const std::string& sql) {
    return send_batch(*connection, sql);
}

PgTransaction postgres_transaction(const PgConnection& connection) {
    if (!postgres_connected(connection)) return PgTransaction::None;
    switch (PQtransactionStatus(connection->conn)) {
    case PQTRANS_IDLE: return PgTransaction::None;
    case PQTRANS_INTRANS: return PgTransaction::Open;
    case PQTRANS_INERROR: return PgTransaction::Failed;
    case PQTRANS_ACTIVE:
    case PQTRANS_UNKNOWN: break;
    }
    // A reply no one reads any more: the connection is out of step, and its transaction (if any)
    // ends with it.
    drop(*connection);
    return PgTransaction::None;
}

void postgres_disconnect(const PgConnection& connection) { drop(*connection); }

PgResult::~PgResult() {
    if (result_ != nullptr) PQclear(result_);
}

int PgResult::rows() const { return PQntuples(result_); }
int PgResult::columns() const { return PQnfields(result_); }
bool PgResult::is_null(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
std::string_view PgResult::text(int row, int column) const {
    return std::string_view(PQgetvalue(result_, row, column),
                            static_cast<std::size_t>(PQgetlength(result_, row, column)));
}
unsigned PgResult::column_type(int column) const { return PQftype(result_, column); }

std::expected<PgResult, std::string> postgres_run(const PgConnection& connection, const std::string& sql,
                                                  const std::vector<std::optional<std::string>>& parameters) {
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const std::optional<std::string>& p : parameters) values.push_back(p ? p->c_str() : nullptr);
    return exchange(*connection, [&](pg_conn* conn) {
        return PQsendQueryParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                 nullptr, 0);
    });
}

namespace {

// A cursor is read in batches of about kBatchBytes each, so that neither a table of wide rows
// makes one batch huge nor one of narrow rows takes a round trip for every few kilobytes. The
// first batch is small; the next ones take their row count from the rows read so far.
constexpr std::uint64_t kBatchBytes = std::uint64_t{4} << 20;
constexpr std::uint64_t kFirstBatchRows = 1'000;
constexpr std::uint64_t kLeastBatchRows = 16;
constexpr std::uint64_t kMostBatchRows = 100'000;
// What a result holds beside a cell's bytes: its length and pointer, and a pointer a row.
constexpr std::uint64_t kCellOverhead = 16;
constexpr std::uint64_t kRowOverhead = 8;

// The size of a row is judged from rows spread evenly through the batch, a few hundred of them
// at most: a batch of a hundred thousand rows is not measured cell by cell.
constexpr int kMeasuredRows = 512;

std::uint64_t next_batch_rows(const PgResult& batch) {
    const int rows = batch.rows();
    const int columns = batch.columns();
    const int step = std::max(1, rows / kMeasuredRows);
    std::uint64_t bytes = 0;
    std::uint64_t measured = 0;
    for (int r = 0; r < rows; r += step, ++measured) {
        bytes += kRowOverhead;
        for (int c = 0; c < columns; ++c) bytes += kCellOverhead + batch.text(r, c).size();
    }
    const std::uint64_t per_row = std::max<std::uint64_t>(1, bytes / measured);
    return std::clamp(kBatchBytes / per_row, kLeastBatchRows, kMostBatchRows);
}

}  // namespace

bool postgres_connected(const PgConnection& connection) { return live(*connection); }

PgCopyEnd postgres_copy_out(const PgConnection& connection, const std::string& sql,
                            const std::function<std::optional<std::string>(std::string_view)>& row) {
    PgHandle& handle = *connection;
    const DropOnUnwind guard(handle);
    if (std::optional<std::string> unsent =
            send_statement(handle, [&sql](pg_conn* conn) { return PQsendQuery(conn, sql.c_str()); }))
        return {std::move(*unsent), false};
    pg_conn* conn = handle.conn;
    ReplyLimits limits(handle);
    if (std::optional<std::string> unsent = flush_statement(handle, limits)) return {std::move(unsent), false};
    // The statement's results after its copy, up to the end of its reply: the first failure, if any.
    const auto finish = [&]() -> std::optional<std::string> {
        std::expected<std::optional<PgResult>, std::string> results = drain_results(handle, limits);
        if (!results) return std::move(results.error());
        return std::nullopt;
    };
    while (PQisBusy(conn) != 0)
        if (std::optional<std::string> stopped = await_reply(handle, limits)) return {std::move(stopped), false};
    {
        PGresult* raw = PQgetResult(conn);
        if (raw == nullptr) return {lose(handle, peer_message(PQerrorMessage(conn))), false};
        PgResult started(raw);
        if (PQresultStatus(raw) != PGRES_COPY_OUT) {
            std::string message = peer_message(PQresultErrorMessage(raw));
            note_failure(handle, raw, message);
            if (std::optional<std::string> failed = finish()) return {std::move(failed), false};
            return {message.empty() ? std::string("the server began no copy") : std::move(message), false};
        }
    }
    // The copy cannot be stopped short: a read left by an exception gives the statement up with
    // the connection, which is not left in the middle of a copy.
    struct Abandoned {
        PgHandle& handle;
        bool armed = true;
        ~Abandoned() {
            if (armed) abandon(handle);
        }
    } abandoned{handle};
    const auto ended = [&abandoned](std::optional<std::string> failure) {
        abandoned.armed = false;
        return PgCopyEnd{std::move(failure), true};
    };
    std::uint64_t since_limits = 0;
    // A server that sends faster than the rows are stored is never waited for: the interrupt is
    // asked between rows as well.
    InterruptTicker ticker(1024);
    using CopyBytes = std::unique_ptr<char, decltype(&PQfreemem)>;
    for (;;) {
        char* raw_bytes = nullptr;
        const int got = PQgetCopyData(conn, &raw_bytes, 1);
        const CopyBytes bytes(raw_bytes, &PQfreemem);
        if (got > 0 && ticker.tick()) return ended(give_up(handle, kInterruptedText));
        if (got > 0) {
            // A row that cannot be stored fails the read, not the call: the copy's rest is left
            // with the connection, and later statements are sent on a new one.
            if (std::optional<std::string> failed = row(std::string_view(bytes.get(), static_cast<std::size_t>(got)))) {
                abandon(handle);
                handle.failure = *failed;
                handle.failure_state.clear();
                return ended(std::move(failed));
            }
            since_limits += static_cast<std::uint64_t>(got);
            if (since_limits >= kBatchBytes) {
                // The limits of one whole reply hold for every batch's worth of rows.
                since_limits = 0;
                limits.restart(handle);
            }
            continue;
        }
        if (got == 0) {
            if (std::optional<std::string> stopped = await_reply(handle, limits)) return ended(std::move(stopped));
            continue;
        }
        if (got == -1) return ended(finish());
        std::string message = peer_message(PQerrorMessage(conn));
        if (std::optional<std::string> failed = finish()) return ended(std::move(failed));
        return ended(std::move(message));
    }
}

namespace {

// Reads the rows of `sql` through a cursor of the transaction open, in batches.
std::optional<std::string> read_through_cursor(
    const PgConnection& connection, const std::string& sql,
    const std::function<std::optional<std::string>(const PgResult&)>& batch);

}  // namespace

std::optional<std::string> postgres_each_batch(
    const PgConnection& connection, const std::string& sql, const std::vector<std::optional<std::string>>& parameters,
    const std::function<std::optional<std::string>(const PgResult&)>& batch) {
    if (!parameters.empty()) {
        std::expected<PgResult, std::string> rows = postgres_run(connection, sql, parameters);
        if (!rows) return std::move(rows.error());
        return batch(*rows);
    }
    if (postgres_transaction(connection) == PgTransaction::Open) {
        // The cursor of a transaction that goes on is closed, read whole or not, so that the next
        // read can declare it.
        std::optional<std::string> failed = read_through_cursor(connection, sql, batch);
        if (postgres_transaction(connection) != PgTransaction::Open) return failed;
        std::expected<PgResult, std::string> closed = postgres_run(connection, "CLOSE tolvo_rows");
        if (!failed && !closed) failed = std::move(closed.error());
        return failed;
    }
    return postgres_read_only(connection, [&]() -> std::optional<std::string> {
        return read_through_cursor(connection, sql, batch);
    });
}

std::expected<PgResult, std::string> postgres_begin_read(const PgConnection& connection, const std::string& then) {
    static constexpr std::string_view kBegin = "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY, NOT DEFERRABLE";
    if (then.empty()) return postgres_run(connection, std::string(kBegin));
    return postgres_run_batch(connection, std::string(kBegin) + "; " + then);
}

std::optional<std::string> postgres_read_only(const PgConnection& connection,
                                              const std::function<std::optional<std::string>()>& read) {
    if (postgres_transaction(connection) == PgTransaction::Open) return read();
    if (std::expected<PgResult, std::string> begun = postgres_begin_read(connection, {}); !begun)
        return std::move(begun.error());
    const DropOnUnwind guard(*connection);
    std::optional<std::string> failed = read();
    // A connection lost or given up took its transaction with it: none is made again to end it.
    if (failed && !postgres_connected(connection)) return failed;
    std::expected<PgResult, std::string> ended = postgres_run(connection, failed ? "ROLLBACK" : "COMMIT");
    if (!failed && !ended) failed = std::move(ended.error());
    return failed;
}

namespace {

std::optional<std::string> read_through_cursor(
    const PgConnection& connection, const std::string& sql,
    const std::function<std::optional<std::string>(const PgResult&)>& batch) {
    PgHandle& handle = *connection;
    // A batch that cannot be stored leaves the next one's reply coming.
    const DropOnUnwind guard(handle);
    std::optional<std::string> failed;
    if (std::expected<PgResult, std::string> declared =
            postgres_run(connection, "DECLARE tolvo_rows NO SCROLL CURSOR FOR " + sql);
        !declared)
        failed = std::move(declared.error());
    auto fetch = [](std::uint64_t rows) { return "FETCH FORWARD " + std::to_string(rows) + " FROM tolvo_rows"; };
    // Whether the next batch was asked for and its reply is still to be read.
    bool pending = false;
    for (std::uint64_t asked = kFirstBatchRows; !failed;) {
        std::expected<PgResult, std::string> rows = pending ? collect(handle) : postgres_run(connection, fetch(asked));
        pending = false;
        if (!rows) {
            failed = std::move(rows.error());
            break;
        }
        if (rows->rows() == 0) break;
        asked = next_batch_rows(*rows);
        // The next batch is asked for before this one is stored, so that the server reads it meanwhile.
        if (PQsendQuery(handle.conn, fetch(asked).c_str()) == 0) {
            failed = peer_message(PQerrorMessage(handle.conn));
            drop(handle);
            break;
        }
        pending = PQflush(handle.conn) >= 0;
        if (!pending) {
            failed = peer_message(PQerrorMessage(handle.conn));
            drop(handle);
            break;
        }
        failed = batch(*rows);
    }
    // A reply still coming is read (and dropped) before the transaction ends.
    if (pending) static_cast<void>(collect(handle));
    return failed;
}

}  // namespace

}  // namespace tolvo
