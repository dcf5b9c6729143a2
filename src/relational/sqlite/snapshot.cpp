// A query's reads of an SQLite database in one read transaction: begun by the first read, it holds
// the database as it was then until the query ends.

#include <sqlite3.h>

#include "relational/sqlite/reads.h"

namespace tolvo {

namespace {

class SqliteSnapshot final : public QuerySnapshot {
public:
    explicit SqliteSnapshot(SqliteConnection connection) : db_(std::move(connection)) {}

private:
    std::expected<std::string, std::string> open() override {
        // The read transaction starts with the first statement that reads the file: the schema's
        // version is that statement.
        if (sqlite3_exec(db_->db, "BEGIN; PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::string message = "sqlite: " + sqlite_error_text(db_);
            close();
            return std::unexpected(std::move(message));
        }
        std::expected<std::string, std::string> version = sqlite_data_version(db_);
        if (!version) {
            close();
            return std::unexpected("sqlite: " + version.error());
        }
        return version;
    }

    // A statement that failed leaves a read transaction as it was; one SQLite ended (it does on
    // some failures) is begun again for the next read.
    Health health() override {
        if (sqlite3_get_autocommit(db_->db) != 0) return {Health::State::Ended, {}};
        return {};
    }

    void close() override {
        if (sqlite3_get_autocommit(db_->db) == 0) sqlite3_exec(db_->db, "COMMIT", nullptr, nullptr, nullptr);
    }

    std::string_view label() const override { return "sqlite"; }

    SqliteConnection db_;
};

}  // namespace

std::shared_ptr<QuerySnapshot> sqlite_snapshot(SqliteConnection connection) {
    return std::make_shared<SqliteSnapshot>(std::move(connection));
}

}  // namespace tolvo
