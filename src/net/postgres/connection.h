// The project's one way of talking to a PostgreSQL server: a connection made
// from the user's target with our safe defaults filled in where the target
// sets none, and statements sent with their values as bound text parameters.
// Every unit that reads PostgreSQL connects here.
//
// No wait is unbounded: connecting has 30 s to reach the server and the idle
// limit of TOLVO_HTTP_TIMEOUT for each answer of the startup, a statement
// waits at most the idle limit for each piece of its reply and five times
// that for all of it, and every wait asks the interrupt watch at least every
// 100 ms. A reply holds at most the HTTP body cap in bytes received (counted
// on TCP connections) and 10,000 notices. Messages that quote the server are
// cut to a few hundred characters. A connection that failed or was given up is closed; the next
// statement connects again (and runs the session's setup again), so a server
// that restarts is answered again; but once a call gave up a statement, the
// statements it has still to send fail with the same message, unsent.
// A statement or a transaction left by an exception (memory that ran out) closes the connection,
// so that no session stays out of step or idle in its transaction. A child forked from the process
// neither uses nor closes the connections it inherited: it makes its own.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <string_view>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

namespace tolvo {

// Debian's bundle of the system's trusted certificate authorities.
inline constexpr const char* kSystemCaBundle = "/etc/ssl/certs/ca-certificates.crt";

using PgSetting = std::pair<std::string, std::string>;

// The settings added to the target's own: the client encoding is always
// UTF-8 (a SQL_ASCII database's connection then takes its bytes unconverted); without an sslmode of its own, a target that reaches only loopback
// hosts or Unix sockets connects without TLS and every other target demands
// TLS verified against the system's authorities. A target with a password
// (its own or PGPASSWORD's) and an sslmode other than verify-full that may
// reach another machine is refused, so that no password crosses a network
// in clear text or to a server whose name went unchecked. libpq's message
// when the target cannot be parsed.
std::expected<std::vector<PgSetting>, std::string> postgres_added_settings(const std::string& target);

// libpq's message about the target with the target's secrets masked: a quoted
// piece of the target that its shown form lacks (a password) is masked.
std::string postgres_masked_message(std::string_view message, std::string_view target);

struct PgHandle {
    pg_conn* conn = nullptr;
    // The process that made the connection: a child forked from it neither uses nor closes it.
    pid_t owner = 0;
    // What a new connection is made from, and the statements it runs first.
    std::string target;
    std::string setup;
    // The notices the statement being read brought so far.
    std::uint64_t notices = 0;
    // Why the call whose watch is `given_up_in` gave up a statement (Ctrl-C, a limit): every
    // later statement of that call fails with it unsent, so that no fallback sends the work again
    // on a new connection to wait once more where the first one waited.
    std::string given_up;
    std::uint64_t given_up_in = 0;
    // The last statement's failure, and the server's SQLSTATE code for it (empty where the
    // failure was the connection's or this side's).
    std::string failure;
    std::string failure_state;
    PgHandle() = default;
    PgHandle(const PgHandle&) = delete;
    PgHandle& operator=(const PgHandle&) = delete;
    ~PgHandle();
};
using PgConnection = std::shared_ptr<PgHandle>;

// A connection to the target (a URI or keyword/value text), with `setup`
// (statements without parameters) run on it and on every connection made
// again, or libpq's message.
std::expected<PgConnection, std::string> connect_postgres(const std::string& target, const std::string& setup = {});

// Whether every server the target may reach is on this machine (loopback
// addresses and Unix sockets); false for a target libpq cannot parse.
bool postgres_reaches_only_this_machine(const std::string& target);

// Where the connection stands with transactions: none open (or no connection), one open, or one
// a failed statement ended (it takes no statement but its rollback). A connection left with a
// statement's reply unread is out of step: it is closed, and none is open.
enum class PgTransaction : std::uint8_t { None, Open, Failed };
PgTransaction postgres_transaction(const PgConnection& connection);

// A statement's whole result, cleared when it goes.
class PgResult {
public:
    explicit PgResult(pg_result* result) : result_(result) {}
    PgResult(PgResult&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    PgResult& operator=(PgResult&&) = delete;
    PgResult(const PgResult&) = delete;
    ~PgResult();

    int rows() const;
    int columns() const;
    bool is_null(int row, int column) const;
    std::string_view text(int row, int column) const;
    // The type the server reports for a result column.
    unsigned column_type(int column) const;

private:
    pg_result* result_ = nullptr;
};

// Runs statements sent together as one simple query, without parameters
// (a session's setup); the last one's result, or libpq's message for the first that fails.
std::expected<PgResult, std::string> postgres_run_batch(const PgConnection& connection, const std::string& sql);

// Runs one statement; each parameter is bound as text, none as SQL NULL.
// libpq's message (trailing line ends removed) on failure.
std::expected<PgResult, std::string> postgres_run(const PgConnection& connection, const std::string& sql,
                                                  const std::vector<std::optional<std::string>>& parameters = {});

// Runs a query and hands its rows to `batch` about 4 MiB of cells at a time,
// so that neither side holds the whole result; a query without parameters
// reads through a cursor of a read-only transaction (the one open, if any,
// the cursor closed after). The first failure, libpq's or `batch`'s, ends the read.
std::optional<std::string> postgres_each_batch(
    const PgConnection& connection, const std::string& sql, const std::vector<std::optional<std::string>>& parameters,
    const std::function<std::optional<std::string>(const PgResult&)>& batch);

// Opens the transaction every read is made in: repeatable read, so that every statement sees the
// snapshot the first one took, whatever isolation the session defaults to; read only; and not
// deferrable, which would wait for a safe snapshot under a default of serializable deferrable.
// `then` (statements, none to take a snapshot before the caller means to) is sent with it; the
// last statement's result, or the first failure.
std::expected<PgResult, std::string> postgres_begin_read(const PgConnection& connection, const std::string& then);

// Runs `read` within a transaction `postgres_begin_read` opens, committed when `read` succeeds and
// rolled back when it fails (where the connection is still there to end it); within the
// transaction already open (a query's snapshot), where there is one. The first failure.
std::optional<std::string> postgres_read_only(const PgConnection& connection,
                                              const std::function<std::optional<std::string>()>& read);

// How a copy ended: its first failure, if any, and whether the server had begun the copy (a
// failure before it, with the connection still live, is the server refusing the statement).
struct PgCopyEnd {
    std::optional<std::string> failure;
    bool began = false;
};

// Runs a COPY ... TO STDOUT statement and hands each of its data messages (a row each, as the
// server sends them) to `row` as it comes, so that no side holds the whole result. The idle
// limit holds for every wait and the whole-reply limits for every 4 MiB of rows; a failure of
// `row`'s, an interrupt or a limit gives the statement up (the connection is made again for the
// next one; after an interrupt or a limit, the call's later statements fail unsent). The first
// failure ends the read.
PgCopyEnd postgres_copy_out(const PgConnection& connection, const std::string& sql,
                            const std::function<std::optional<std::string>(std::string_view)>& row);

// Closes the connection (the server ends its transaction, if any); the next statement makes another.
void postgres_disconnect(const PgConnection& connection);

// Whether the connection is live (a statement given up or a connection lost leaves none until
// the next statement makes one).
bool postgres_connected(const PgConnection& connection);

}  // namespace tolvo
