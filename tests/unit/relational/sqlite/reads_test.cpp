// SQLite reads: the catalogue, keys bound by how they read, the text bound of
// a read, and row estimates from sqlite_stat1.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "relational/sqlite/reads.h"

namespace tolvo {
namespace {

// A database file made for one test, removed afterwards.
class Database : public ::testing::Test {
protected:
    void make(const char* sql) {
        path_ = (std::filesystem::temp_directory_path() /
                 ("tolvo_reads_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db"))
                    .string();
        std::filesystem::remove(path_);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
        const std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
        std::expected<SqliteConnection, std::string> opened = open_sqlite_readonly(path_);
        ASSERT_TRUE(opened) << opened.error();
        connection_ = *opened;
    }
    void TearDown() override {
        connection_.reset();
        if (!path_.empty()) std::filesystem::remove(path_);
    }
    TableSpec spec(const std::string& name) {
        std::expected<SqliteCatalogue, std::string> catalogue = sqlite_catalogue(connection_);
        for (const TableSpec& s : catalogue->specs)
            if (s.name == name) return s;
        ADD_FAILURE() << "no table " << name;
        return {};
    }
    std::string path_;
    SqliteConnection connection_;
};

TEST_F(Database, CatalogueHidesOnlySqlitesOwnNames) {
    make("CREATE TABLE sqlite (v); CREATE TABLE sqlite1 (v); CREATE TABLE SQLiteData (v);"
         "CREATE TABLE p (a, b, c, PRIMARY KEY (a, b)); CREATE VIEW one AS SELECT v FROM sqlite;"
         "CREATE TABLE q (id INTEGER PRIMARY KEY, p_a REFERENCES p (a)); ANALYZE;");
    std::expected<SqliteCatalogue, std::string> catalogue = sqlite_catalogue(connection_);
    ASSERT_TRUE(catalogue);
    std::vector<std::string> names;
    for (const TableSpec& s : catalogue->specs) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"SQLiteData", "one", "p", "q", "sqlite", "sqlite1"}));
    EXPECT_EQ(catalogue->views, (std::vector<bool>{false, true, false, false, false, false}));
    EXPECT_EQ(spec("p").key, std::nullopt);
    EXPECT_EQ(spec("one").key, std::optional<std::uint32_t>(0));
    const TableSpec q = spec("q");
    ASSERT_EQ(q.references.size(), 1u);
    EXPECT_EQ(q.references[0].target, "p");
    EXPECT_EQ(q.references[0].column, 1u);
    EXPECT_EQ(q.references[0].target_column, "a");
}

TEST_F(Database, KeysMatchStoredIntegersRealsAndTextsAlike) {
    make("CREATE TABLE k (id INTEGER PRIMARY KEY, v);"
         "INSERT INTO k (v) VALUES (2.5), ('2.50'), (12), ('12'), ('abc'), (7), ('7'), (NULL);");
    struct Case {
        std::vector<Value> keys;
        std::vector<std::int64_t> rowids;
    };
    const Case cases[] = {
        {{Value::make_text("2.50")}, {1, 2}},
        {{Value::make_text("12")}, {3, 4}},
        {{Value::make_text("abc")}, {5}},
        {{Value::make_int(7), Value::null()}, {6, 7}},
        {{Value::make_float(2.5)}, {1}},
        {{Value::null()}, {}},
        {{}, {}},
    };
    const TableSpec k = spec("k");
    for (const Case& c : cases) {
        RowStore rows(2);
        SqliteReadResult failed = sqlite_read_keyed(connection_, k, 1, c.keys, rows);
        ASSERT_FALSE(failed) << failed->text;
        std::vector<std::int64_t> rowids;
        for (std::uint32_t r = 0; r < rows.size(); ++r) rowids.push_back(*rows.rowid(r));
        EXPECT_EQ(rowids, c.rowids) << (c.keys.empty() ? "no keys" : std::to_string(c.keys.size()) + " keys");
    }
}

TEST_F(Database, ViewsAndTablesWithoutRowidReadInKeyOrderNumberedFromOne) {
    make("CREATE TABLE w (name TEXT PRIMARY KEY, n) WITHOUT ROWID; INSERT INTO w VALUES ('b', 1), ('a', 2);"
         "CREATE VIEW v AS SELECT n, name FROM w;");
    auto read = [&](const char* name) {
        RowStore rows(2);
        SqliteReadResult failed = sqlite_read_rows(connection_, spec(name), rows);
        EXPECT_FALSE(failed) << failed->text;
        return rows;
    };
    for (const char* name : {"w", "v"}) {
        const RowStore rows = read(name);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows.rowid(0), 1);
        EXPECT_EQ(rows.rowid(1), 2);
        EXPECT_TRUE(rows.has_cell(0, 1));
    }
    EXPECT_EQ(read("w").cell(0, 0)->as_text(), "a");
    EXPECT_EQ(read("v").cell(0, 0)->as_int(), 1);
    RowStore keyed(2);
    EXPECT_TRUE(sqlite_read_keyed(connection_, spec("w"), std::nullopt, {Value::make_text("a")}, keyed));
}

TEST_F(Database, AReadStopsPastItsTextBound) {
    make("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('12345'), ('12345'), ('12345');");
    RowStore rows(1);
    SqliteReadResult failed = sqlite_read_rows(connection_, spec("t"), rows, SqliteReadBounds{10, kMaxRows});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text, "the rows read exceed 10 bytes of text");
    EXPECT_EQ(failed->kind, SqliteReadFailure::Kind::Bound);
    RowStore again(1);
    EXPECT_FALSE(sqlite_read_rows(connection_, spec("t"), again, SqliteReadBounds{15, kMaxRows}));
}

TEST_F(Database, EstimatesComeFromTheStatistics) {
    make("CREATE TABLE t (a, b); CREATE INDEX t_a ON t (a); ANALYZE; DELETE FROM sqlite_stat1;"
         "INSERT INTO sqlite_stat1 VALUES ('t', 't_a', '1000 10');");
    const TableSpec t = spec("t");
    struct Case {
        std::vector<EqualityFilter> filters;
        std::pair<std::uint64_t, std::uint64_t> nodes;
    };
    const Case cases[] = {
        {{}, {1000, 1000}},
        {{EqualityFilter{0, Value::make_int(3)}}, {0, 10}},
        {{EqualityFilter{1, Value::make_int(3)}}, {0, 1000}},
    };
    for (const Case& c : cases) {
        std::expected<Estimate, std::string> e = sqlite_estimate_rows(connection_, t, c.filters);
        ASSERT_TRUE(e) << e.error();
        EXPECT_EQ(e->nodes, c.nodes);
        EXPECT_EQ(e->confidence, Confidence::Guess);
        EXPECT_EQ(e->latency, Latency::Local);
        EXPECT_EQ(e->requests, 0u);
    }
}

TEST_F(Database, ANeverAnalysedDatabaseHasNoEstimate) {
    make("CREATE TABLE t (a);");
    std::expected<Estimate, std::string> e = sqlite_estimate_rows(connection_, spec("t"), {});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), "no such table: sqlite_stat1");
}

TEST_F(Database, AnImageInMemoryReadsAsTheFileDoes) {
    make("CREATE TABLE t (v); INSERT INTO t VALUES (1), (2);");
    std::ifstream in(path_, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::expected<SqliteConnection, std::string> image = open_sqlite_image(bytes.str());
    ASSERT_TRUE(image) << image.error();
    std::expected<SqliteCatalogue, std::string> catalogue = sqlite_catalogue(*image);
    ASSERT_TRUE(catalogue);
    RowStore rows(1);
    EXPECT_FALSE(sqlite_read_rows(*image, catalogue->specs.front(), rows));
    EXPECT_EQ(rows.size(), 2u);
    std::expected<SqliteConnection, std::string> junk = open_sqlite_image("not a database");
    ASSERT_TRUE(junk);
    std::expected<SqliteCatalogue, std::string> none = sqlite_catalogue(*junk);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "file is not a database");
}

}  // namespace
}  // namespace tolvo
