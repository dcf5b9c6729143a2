// A query's reads of a PostgreSQL database in one transaction, opened as every read's is
// (`postgres_begin_read`), its moment taken as it opens.

#include <new>
#include <utility>

#include "relational/postgres/reads.h"
#include "relational/sql_text.h"

namespace tolvo {

namespace {

constexpr const char* kMoment = "SELECT txid_current_snapshot()::text";

// SQLSTATE classes of a statement the server refused for what it asked (a value of the wrong
// type, a column it lacks, a feature it lacks): another statement may still be read.
bool refused_for_what_it_asked(const std::string& state) {
    return state.starts_with("22") || state.starts_with("42") || state.starts_with("0A");
}

}  // namespace

std::expected<std::string, std::string> PostgresSnapshot::open() { return begin({}); }

std::expected<std::string, std::string> PostgresSnapshot::begin(const std::string& locks) {
    read_made_ = false;
    std::expected<PgResult, std::string> begun = postgres_begin_read(db_, locks + kMoment);
    if (!begun) return std::unexpected(std::move(begun.error()));
    if (begun->rows() != 1 || begun->columns() != 1 || begun->is_null(0, 0))
        return std::unexpected(std::string("the server gave no snapshot"));
    return std::string(begun->text(0, 0));
}

QuerySnapshot::Health PostgresSnapshot::health() {
    switch (postgres_transaction(db_)) {
    case PgTransaction::Open: return {};
    case PgTransaction::Failed:
        if (refused_for_what_it_asked(db_->failure_state)) return {Health::State::Ended, {}};
        return {Health::State::Broken, db_->failure};
    case PgTransaction::None: break;
    }
    // The connection was lost or given up with the transaction; one made again is another moment.
    return {Health::State::Broken,
            db_->failure.empty() ? std::string("the connection to the server was lost") : db_->failure};
}

void PostgresSnapshot::close() {
    if (postgres_transaction(db_) == PgTransaction::None) return;
    // Called as a query ends, an exception's too: memory that runs out here closes the connection
    // (the server ends the transaction with it) rather than leave the session in its transaction.
    try {
        static_cast<void>(postgres_run(db_, "ROLLBACK"));
    } catch (const std::bad_alloc&) {
        postgres_disconnect(db_);
    }
}

bool PostgresSnapshot::begin_read() { return !std::exchange(read_made_, true); }

bool PostgresSnapshot::renew(const std::string& table) {
    close();
    // The table is locked before the snapshot is taken: a session that empties it and fills it
    // again is waited for, and the snapshot sees what it wrote.
    const bool opened = begin("LOCK TABLE public." + sql_quote_ident(table) + " IN ACCESS SHARE MODE; ").has_value();
    read_made_ = true;
    return opened;
}

std::shared_ptr<PostgresSnapshot> postgres_snapshot(PgConnection connection) {
    return std::make_shared<PostgresSnapshot>(std::move(connection));
}

}  // namespace tolvo
