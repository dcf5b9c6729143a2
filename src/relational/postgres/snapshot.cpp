// A query's reads of a PostgreSQL database in one transaction: repeatable read, so that every
// statement sees the snapshot the first one took, whatever isolation the session defaults to;
// read only; and not deferrable, which would wait for a safe snapshot under a default of
// serializable deferrable.

#include "relational/postgres/reads.h"

namespace tolvo {

namespace {

constexpr const char* kBegin =
    "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY, NOT DEFERRABLE; SELECT txid_current_snapshot()::text";

// SQLSTATE classes of a statement the server refused for what it asked (a value of the wrong
// type, a column it lacks, a feature it lacks): another statement may still be read.
bool refused_for_what_it_asked(const std::string& state) {
    return state.starts_with("22") || state.starts_with("42") || state.starts_with("0A");
}

class PostgresSnapshot final : public QuerySnapshot {
public:
    explicit PostgresSnapshot(PgConnection connection) : db_(std::move(connection)) {}

private:
    std::expected<std::string, std::string> open() override {
        std::expected<PgResult, std::string> begun = postgres_run_batch(db_, kBegin);
        if (!begun) return std::unexpected(std::move(begun.error()));
        if (begun->rows() != 1 || begun->columns() != 1 || begun->is_null(0, 0))
            return std::unexpected(std::string("the server gave no snapshot"));
        return std::string(begun->text(0, 0));
    }

    Health health() override {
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

    void close() override {
        if (postgres_transaction(db_) == PgTransaction::None) return;
        static_cast<void>(postgres_run(db_, "ROLLBACK"));
    }

    PgConnection db_;
};

}  // namespace

std::shared_ptr<QuerySnapshot> postgres_snapshot(PgConnection connection) {
    return std::make_shared<PostgresSnapshot>(std::move(connection));
}

}  // namespace tolvo
