#include "relational/sqlite/connection.h"

#include <sqlite3.h>

#include <climits>
#include <cstring>

#include "core/text/ascii_case.h"

namespace tolvo {

namespace {

constexpr int kBusyMilliseconds = 5000;
constexpr int kGuardOps = 1000;
// A connection is used by one thread at a time (the one that holds the
// interpreter), so SQLite need not lock around every call.
constexpr int kOneThread = SQLITE_OPEN_NOMUTEX;

int read_guard(void* context) {
    auto* guard = static_cast<SqliteReadGuard*>(context);
    if (guard->checks_left == 0) return 1;
    --guard->checks_left;
    if (guard->interrupt.tick()) return 1;
    if (!guard->armed) return 0;
    if (guard->work_left == 0) {
        guard->tripped = SqliteReadGuard::Trip::Work;
        return 1;
    }
    --guard->work_left;
    if (sqlite3_memory_used() - guard->baseline <= kSqliteReadMemoryBound) return 0;
    guard->tripped = SqliteReadGuard::Trip::Memory;
    return 1;
}

// The database's size in bytes, from its page count; zero when unknown.
std::uint64_t database_bytes(sqlite3* db) {
    std::uint64_t figures[2] = {0, 0};
    const char* pragmas[2] = {"PRAGMA page_count", "PRAGMA page_size"};
    for (int i = 0; i < 2; ++i) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, pragmas[i], -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
            const sqlite3_int64 n = sqlite3_column_int64(stmt, 0);
            figures[i] = n > 0 ? static_cast<std::uint64_t>(n) : 0;
        }
        sqlite3_finalize(stmt);
    }
    return figures[0] * figures[1];
}

// The checks one read may take, for a database of `bytes`.
std::uint64_t work_checks(std::uint64_t bytes) {
    const std::uint64_t steps = bytes > (UINT64_MAX - kSqliteWorkFloor) / kSqliteWorkPerByte
                                    ? UINT64_MAX
                                    : kSqliteWorkFloor + bytes * kSqliteWorkPerByte;
    return steps / static_cast<std::uint64_t>(kGuardOps);
}

// The settings every connection gets before anything of the file is read.
std::expected<SqliteConnection, std::string> secured(SqliteConnection connection) {
    sqlite3* db = connection->db;
    int on = 0;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &on);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &on);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &on);
    sqlite3_busy_timeout(db, kBusyMilliseconds);
    // Sorts and temporary results stay in memory, where the read guard sees them.
    if (sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::unexpected(std::string(sqlite3_errmsg(db)));
    sqlite3_progress_handler(db, kGuardOps, &read_guard, &connection->guard);
    return connection;
}

// A name SQLite would take for a URI is made a plain relative path.
std::string plain_file_name(const std::string& path) {
    if (path.size() >= 5 && ascii_lower(std::string_view(path).substr(0, 5)) == "file:") return "./" + path;
    return path;
}

}  // namespace

SqliteHandle::~SqliteHandle() {
    if (db) sqlite3_close_v2(db);
}

namespace {

std::expected<SqliteConnection, std::string> open_file(const std::string& path, int flags) {
    auto connection = std::make_shared<SqliteHandle>();
    const int rc = sqlite3_open_v2(plain_file_name(path).c_str(), &connection->db, flags | kOneThread, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = connection->db ? sqlite3_errmsg(connection->db) : sqlite3_errstr(rc);
        return std::unexpected(std::move(message));
    }
    return secured(std::move(connection));
}

}  // namespace

std::expected<SqliteConnection, std::string> open_sqlite_readonly(const std::string& path) {
    return open_file(path, SQLITE_OPEN_READONLY);
}

std::expected<SqliteConnection, std::string> open_sqlite_writable(const std::string& path) {
    return open_file(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

std::expected<SqliteConnection, std::string> open_sqlite_image(std::string_view bytes) {
    auto connection = std::make_shared<SqliteHandle>();
    int rc = sqlite3_open_v2(":memory:", &connection->db, SQLITE_OPEN_READWRITE | kOneThread, nullptr);
    if (rc != SQLITE_OK)
        return std::unexpected(std::string(connection->db ? sqlite3_errmsg(connection->db) : sqlite3_errstr(rc)));
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(std::string("database image too large"));
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size() ? bytes.size() : 1));
    if (!copy) return std::unexpected(std::string("out of memory"));
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    const auto size = static_cast<sqlite3_int64>(bytes.size());
    rc = sqlite3_deserialize(connection->db, "main", copy, size, size,
                             SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
    if (rc != SQLITE_OK) return std::unexpected(std::string(sqlite3_errmsg(connection->db)));
    return secured(std::move(connection));
}

std::expected<std::string, std::string> sqlite_data_version(const SqliteConnection& connection) {
    std::expected<SqliteStatement, std::string> stmt = SqliteStatement::prepare(connection, "PRAGMA data_version");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    if (sqlite3_step(stmt->get()) != SQLITE_ROW) return std::unexpected(sqlite_error_text(connection));
    return std::to_string(sqlite3_column_int64(stmt->get(), 0));
}

std::string sqlite_error_text(const SqliteConnection& connection) { return sqlite3_errmsg(connection->db); }

std::string sqlite_column_text(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

std::expected<SqliteStatement, std::string> SqliteStatement::prepare(const SqliteConnection& connection,
                                                                     std::string_view sql) {
    if (sql.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(std::string("statement too long"));
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(connection->db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return std::unexpected(sqlite_error_text(connection));
    }
    return SqliteStatement(stmt);
}

SqliteStatement::~SqliteStatement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

ArmedRead::ArmedRead(const SqliteConnection& connection) : handle_(*connection) {
    SqliteReadGuard& guard = handle_.guard;
    // The size is asked once, unarmed: the pragmas are the guard's own work.
    if (guard.work_bound == 0) guard.work_bound = work_checks(database_bytes(handle_.db));
    guard.baseline = sqlite3_memory_used();
    guard.work_left = guard.work_bound;
    guard.tripped = SqliteReadGuard::Trip::None;
    guard.armed = true;
}

ArmedRead::~ArmedRead() { handle_.guard.armed = false; }

SqliteReadGuard::Trip ArmedRead::tripped() const { return handle_.guard.tripped; }

std::string ArmedRead::trip_message() const {
    if (tripped() == SqliteReadGuard::Trip::Work)
        return "the read needs more than " + std::to_string(handle_.guard.work_bound * kGuardOps) + " steps of work";
    return "the read needs more than " + std::to_string(kSqliteReadMemoryBound) + " bytes of memory";
}

}  // namespace tolvo
