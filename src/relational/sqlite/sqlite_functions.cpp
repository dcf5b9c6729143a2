// The SQLite functions the SQLite sources, the vault index and the web stores call, found in
// libsqlite3 on their first call (see core/loader/lazy_library.h), so that loading the program
// does not load it.

#include <sqlite3.h>

#include <cstdarg>

#include "core/loader/lazy_library.h"

namespace {

constexpr tolvo::LazyLibrary kSqlite{"libsqlite3.so.0", "libsqlite3-0"};

}  // namespace

TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_open_v2, (const char* file, sqlite3** db, int flags, const char* vfs),
                    (file, db, flags, vfs))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_close_v2, (sqlite3 * db), (db))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_busy_timeout, (sqlite3 * db, int milliseconds), (db, milliseconds))
TOLVO_LAZY_FUNCTION(kSqlite, void, sqlite3_progress_handler,
                    (sqlite3 * db, int ops, int (*handler)(void*), void* context), (db, ops, handler, context))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_exec,
                    (sqlite3 * db, const char* sql, int (*callback)(void*, int, char**, char**), void* context,
                     char** error),
                    (db, sql, callback, context, error))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_deserialize,
                    (sqlite3 * db, const char* schema, unsigned char* data, sqlite3_int64 size,
                     sqlite3_int64 capacity, unsigned flags),
                    (db, schema, data, size, capacity, flags))
TOLVO_LAZY_FUNCTION(kSqlite, const char*, sqlite3_errmsg, (sqlite3 * db), (db))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_get_autocommit, (sqlite3 * db), (db))
TOLVO_LAZY_FUNCTION(kSqlite, const char*, sqlite3_errstr, (int code), (code))
TOLVO_LAZY_FUNCTION(kSqlite, void*, sqlite3_malloc64, (sqlite3_uint64 size), (size))
TOLVO_LAZY_FUNCTION(kSqlite, sqlite3_int64, sqlite3_memory_used, (void), ())

TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_prepare_v2,
                    (sqlite3 * db, const char* sql, int size, sqlite3_stmt** stmt, const char** tail),
                    (db, sql, size, stmt, tail))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_step, (sqlite3_stmt * stmt), (stmt))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_reset, (sqlite3_stmt * stmt), (stmt))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_finalize, (sqlite3_stmt * stmt), (stmt))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_clear_bindings, (sqlite3_stmt * stmt), (stmt))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_bind_parameter_count, (sqlite3_stmt * stmt), (stmt))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_bind_null, (sqlite3_stmt * stmt, int index), (stmt, index))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_bind_int64, (sqlite3_stmt * stmt, int index, sqlite3_int64 value),
                    (stmt, index, value))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_bind_double, (sqlite3_stmt * stmt, int index, double value),
                    (stmt, index, value))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_bind_text64,
                    (sqlite3_stmt * stmt, int index, const char* text, sqlite3_uint64 size, void (*destroy)(void*),
                     unsigned char encoding),
                    (stmt, index, text, size, destroy, encoding))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_column_count, (sqlite3_stmt * stmt), (stmt))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_column_type, (sqlite3_stmt * stmt, int column), (stmt, column))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_column_int, (sqlite3_stmt * stmt, int column), (stmt, column))
TOLVO_LAZY_FUNCTION(kSqlite, sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt * stmt, int column), (stmt, column))
TOLVO_LAZY_FUNCTION(kSqlite, double, sqlite3_column_double, (sqlite3_stmt * stmt, int column), (stmt, column))
TOLVO_LAZY_FUNCTION(kSqlite, const unsigned char*, sqlite3_column_text, (sqlite3_stmt * stmt, int column),
                    (stmt, column))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_column_bytes, (sqlite3_stmt * stmt, int column), (stmt, column))
TOLVO_LAZY_FUNCTION(kSqlite, sqlite3_value*, sqlite3_column_value, (sqlite3_stmt * stmt, int column),
                    (stmt, column))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_value_type, (sqlite3_value * value), (value))
TOLVO_LAZY_FUNCTION(kSqlite, sqlite3_int64, sqlite3_value_int64, (sqlite3_value * value), (value))
TOLVO_LAZY_FUNCTION(kSqlite, double, sqlite3_value_double, (sqlite3_value * value), (value))
TOLVO_LAZY_FUNCTION(kSqlite, const unsigned char*, sqlite3_value_text, (sqlite3_value * value), (value))
TOLVO_LAZY_FUNCTION(kSqlite, int, sqlite3_value_bytes, (sqlite3_value * value), (value))

// The arguments after `op` depend on the option, so they cannot be passed on as they came. Every
// option but these two is a flag, set by an int and reported through an int*; the two are
// refused rather than read wrongly.
extern "C" int sqlite3_db_config(sqlite3* db, int op, ...) {
    if (op == SQLITE_DBCONFIG_MAINDBNAME || op == SQLITE_DBCONFIG_LOOKASIDE) return SQLITE_MISUSE;
    static const auto resolved =
        reinterpret_cast<int (*)(sqlite3*, int, ...)>(tolvo::lazy_function(kSqlite, "sqlite3_db_config"));
    va_list rest;
    va_start(rest, op);
    const int value = va_arg(rest, int);
    int* setting = va_arg(rest, int*);
    va_end(rest);
    return resolved(db, op, value, setting);
}
