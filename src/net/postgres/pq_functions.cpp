// The libpq functions the connection calls, found in the library on their first call (see
// core/loader/lazy_library.h), so that loading the program does not load libpq.

#include <libpq-fe.h>

#include "core/loader/lazy_library.h"
#include "net/postgres/pq_optional.h"

namespace {

constexpr tolvo::LazyLibrary kPq{"libpq.so.5", "libpq5"};

}  // namespace

TOLVO_LAZY_FUNCTION(kPq, void, PQclear, (PGresult * res), (res))
TOLVO_LAZY_FUNCTION(kPq, PQconninfoOption*, PQconndefaults, (void), ())
TOLVO_LAZY_FUNCTION(kPq, PGconn*, PQconnectStartParams,
                    (const char* const* keywords, const char* const* values, int expand_dbname),
                    (keywords, values, expand_dbname))
TOLVO_LAZY_FUNCTION(kPq, PostgresPollingStatusType, PQconnectPoll, (PGconn * conn), (conn))
TOLVO_LAZY_FUNCTION(kPq, int, PQsocket, (const PGconn* conn), (conn))
TOLVO_LAZY_FUNCTION(kPq, int, PQsetnonblocking, (PGconn * conn, int arg), (conn, arg))
TOLVO_LAZY_FUNCTION(kPq, int, PQsendQuery, (PGconn * conn, const char* query), (conn, query))
TOLVO_LAZY_FUNCTION(kPq, int, PQsendQueryParams,
                    (PGconn * conn, const char* command, int nParams, const Oid* paramTypes,
                     const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                     int resultFormat),
                    (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
TOLVO_LAZY_FUNCTION(kPq, int, PQflush, (PGconn * conn), (conn))
TOLVO_LAZY_FUNCTION(kPq, int, PQisBusy, (PGconn * conn), (conn))
TOLVO_LAZY_FUNCTION(kPq, int, PQconsumeInput, (PGconn * conn), (conn))
TOLVO_LAZY_FUNCTION(kPq, PGresult*, PQgetResult, (PGconn * conn), (conn))
TOLVO_LAZY_FUNCTION(kPq, void, PQconninfoFree, (PQconninfoOption * options), (options))
TOLVO_LAZY_FUNCTION(kPq, PQconninfoOption*, PQconninfoParse, (const char* conninfo, char** errmsg),
                    (conninfo, errmsg))
TOLVO_LAZY_FUNCTION(kPq, char*, PQerrorMessage, (const PGconn* conn), (conn))
TOLVO_LAZY_FUNCTION(kPq, void, PQfinish, (PGconn * conn), (conn))
TOLVO_LAZY_FUNCTION(kPq, void, PQfreemem, (void* ptr), (ptr))
TOLVO_LAZY_FUNCTION(kPq, int, PQgetCopyData, (PGconn * conn, char** buffer, int async), (conn, buffer, async))
TOLVO_LAZY_FUNCTION(kPq, Oid, PQftype, (const PGresult* res, int field), (res, field))
TOLVO_LAZY_FUNCTION(kPq, int, PQgetisnull, (const PGresult* res, int row, int field), (res, row, field))
TOLVO_LAZY_FUNCTION(kPq, int, PQgetlength, (const PGresult* res, int row, int field), (res, row, field))
TOLVO_LAZY_FUNCTION(kPq, char*, PQgetvalue, (const PGresult* res, int row, int field), (res, row, field))
TOLVO_LAZY_FUNCTION(kPq, int, PQnfields, (const PGresult* res), (res))
TOLVO_LAZY_FUNCTION(kPq, int, PQntuples, (const PGresult* res), (res))
TOLVO_LAZY_FUNCTION(kPq, char*, PQresultErrorMessage, (const PGresult* res), (res))
TOLVO_LAZY_FUNCTION(kPq, char*, PQresultErrorField, (const PGresult* res, int fieldcode), (res, fieldcode))
TOLVO_LAZY_FUNCTION(kPq, PGTransactionStatusType, PQtransactionStatus, (const PGconn* conn), (conn))
TOLVO_LAZY_FUNCTION(kPq, const char*, PQparameterStatus, (const PGconn* conn, const char* paramName),
                    (conn, paramName))
TOLVO_LAZY_FUNCTION(kPq, ExecStatusType, PQresultStatus, (const PGresult* res), (res))
TOLVO_LAZY_FUNCTION(kPq, PQnoticeProcessor, PQsetNoticeProcessor,
                    (PGconn * conn, PQnoticeProcessor proc, void* arg), (conn, proc, arg))
TOLVO_LAZY_FUNCTION(kPq, ConnStatusType, PQstatus, (const PGconn* conn), (conn))
TOLVO_LAZY_FUNCTION(kPq, PGcancel*, PQgetCancel, (PGconn * conn), (conn))
TOLVO_LAZY_FUNCTION(kPq, int, PQcancel, (PGcancel * cancel, char* errbuf, int errbufsize), (cancel, errbuf, errbufsize))
TOLVO_LAZY_FUNCTION(kPq, void, PQfreeCancel, (PGcancel * cancel), (cancel))
TOLVO_LAZY_FUNCTION(kPq, int, PQbackendPID, (const PGconn* conn), (conn))
TOLVO_LAZY_FUNCTION(kPq, int, PQlibVersion, (void), ())

namespace tolvo {

void* pq_function_if_present(const char* name) {
    try {
        return lazy_function(kPq, name);
    } catch (const MissingLibrary&) {
        return nullptr;
    }
}

}  // namespace tolvo
