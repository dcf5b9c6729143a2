// A connection's settings go through a function that finds SQLite's own on first use: a flag is
// set and read back as given, and an option whose arguments are not a flag's is refused.

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tolvo {
namespace {

class Connection : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK); }
    void TearDown() override { sqlite3_close_v2(db_); }
    sqlite3* db_ = nullptr;
};

struct Flag {
    int op;
    int value;
};

class FlagSetting : public Connection, public ::testing::WithParamInterface<Flag> {};

TEST_P(FlagSetting, IsSetAndReadBack) {
    const Flag flag = GetParam();
    int now = -1;
    ASSERT_EQ(sqlite3_db_config(db_, flag.op, flag.value, &now), SQLITE_OK);
    EXPECT_EQ(now, flag.value);
    // A negative value changes nothing and reports the setting.
    now = -1;
    ASSERT_EQ(sqlite3_db_config(db_, flag.op, -1, &now), SQLITE_OK);
    EXPECT_EQ(now, flag.value);
}

INSTANTIATE_TEST_SUITE_P(Flags, FlagSetting,
                         ::testing::Values(Flag{SQLITE_DBCONFIG_DEFENSIVE, 1}, Flag{SQLITE_DBCONFIG_DEFENSIVE, 0},
                                           Flag{SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                                           Flag{SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
                                           Flag{SQLITE_DBCONFIG_ENABLE_FKEY, 1}));

TEST_F(Connection, AnOptionThatIsNoFlagIsRefused) {
    EXPECT_EQ(sqlite3_db_config(db_, SQLITE_DBCONFIG_MAINDBNAME, "other"), SQLITE_MISUSE);
    EXPECT_EQ(sqlite3_db_config(db_, SQLITE_DBCONFIG_LOOKASIDE, nullptr, 0, 0), SQLITE_MISUSE);
    // The connection still works under its own name.
    EXPECT_EQ(sqlite3_exec(db_, "CREATE TABLE main.t (a)", nullptr, nullptr, nullptr), SQLITE_OK);
}

}  // namespace
}  // namespace tolvo
