// The project's one way of opening an SQLite database: read-only (never
// created, never written; a file an index is kept in excepted), no URI file
// names, defensive, with an untrusted
// schema (views and triggers may call only innocuous functions), no extension
// loading and a busy wait of five seconds. A connection serves one thread at a
// time. Every unit that reads SQLite files opens them here.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/interrupt/interrupt.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tolvo {

// Bounds what SQLite itself spends on one read (a sort of an endless view,
// for one): armed around a statement, it interrupts the statement once
// SQLite's heap has grown by more than the bound, or once the statement has
// done more work than the database's size can call for. Armed or not, it
// stops any statement when the user interrupts the call.
struct SqliteReadGuard {
    enum class Trip : std::uint8_t { None, Memory, Work };
    std::int64_t baseline = 0;
    bool armed = false;
    Trip tripped = Trip::None;
    // Work of the armed read, in checks (a check comes every thousand
    // virtual-machine steps): what is left, and the bound it started from.
    std::uint64_t work_left = 0;
    std::uint64_t work_bound = 0;
    // Checks left before any statement is interrupted; unlimited unless a
    // caller sets it.
    std::uint64_t checks_left = UINT64_MAX;
    // A check is a thousand steps, and a step of a sort can take a microsecond.
    InterruptTicker interrupt{64};
};

struct SqliteHandle {
    sqlite3* db = nullptr;
    SqliteReadGuard guard;
    SqliteHandle() = default;
    SqliteHandle(const SqliteHandle&) = delete;
    SqliteHandle& operator=(const SqliteHandle&) = delete;
    ~SqliteHandle();
};
using SqliteConnection = std::shared_ptr<SqliteHandle>;

// The heap growth past which a read is interrupted.
inline constexpr std::int64_t kSqliteReadMemoryBound = std::int64_t{1} << 30;

// The virtual-machine steps one read may take: a floor that any small
// database's read stays far below, and a share for each byte of the
// database, which a whole read of its largest table stays below too. A
// view that computes rows without end (a recursive one, or one joining
// others) is refused long before it fills memory.
inline constexpr std::uint64_t kSqliteWorkFloor = std::uint64_t{1} << 23;
inline constexpr std::uint64_t kSqliteWorkPerByte = 256;

// The database file at `path`, or SQLite's message.
std::expected<SqliteConnection, std::string> open_sqlite_readonly(const std::string& path);

// The database file at `path` for reading and writing, created when missing:
// for an index this system keeps beside the data it derives from.
std::expected<SqliteConnection, std::string> open_sqlite_writable(const std::string& path);

// A database image held in memory (read-only, as a file would be).
std::expected<SqliteConnection, std::string> open_sqlite_image(std::string_view bytes);

// A number that changes whenever another connection commits a change to the database, as
// text; SQLite's message when it cannot be read.
std::expected<std::string, std::string> sqlite_data_version(const SqliteConnection& connection);

// SQLite's message for the connection's last failure.
std::string sqlite_error_text(const SqliteConnection& connection);

// A result column's bytes as text; NULL reads as the empty text.
std::string sqlite_column_text(sqlite3_stmt* stmt, int column);

// A prepared statement, finalised when it goes.
class SqliteStatement {
public:
    static std::expected<SqliteStatement, std::string> prepare(const SqliteConnection& connection,
                                                               std::string_view sql);
    SqliteStatement(SqliteStatement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;
    ~SqliteStatement();
    sqlite3_stmt* get() const { return stmt_; }

private:
    explicit SqliteStatement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    sqlite3_stmt* stmt_ = nullptr;
};

// Arms the connection's read guard for as long as it lives.
class ArmedRead {
public:
    explicit ArmedRead(const SqliteConnection& connection);
    ~ArmedRead();
    ArmedRead(const ArmedRead&) = delete;
    ArmedRead& operator=(const ArmedRead&) = delete;
    // Whether the guard interrupted the read, and why; its message.
    SqliteReadGuard::Trip tripped() const;
    std::string trip_message() const;

private:
    SqliteHandle& handle_;
};

}  // namespace tolvo
