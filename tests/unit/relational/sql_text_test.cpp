// Portable SQL text: identifiers, literals and WHERE clauses of filters.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "relational/postgres/reads.h"
#include "relational/sql_text.h"

namespace tolvo {
namespace {

TEST(SqlText, Literals) {
    struct Case {
        Value value;
        std::optional<std::string> literal;
    };
    const Case cases[] = {
        {Value::make_int(-42), "-42"},
        {Value::make_float(3), "3.0"},
        {Value::make_float(0.25), "0.25"},
        {Value::make_float(-0.0), "-0.0"},
        {Value::make_float(1e20), "1e20"},
        {Value::make_float(1e16), "1e16"},
        {Value::make_float(9999999999999998.0), "9999999999999998.0"},
        {Value::make_float(0.00001), "1e-5"},
        {Value::make_float(0.0001), "0.0001"},
        {Value::make_float(1.5e-7), "1.5e-7"},
        {Value::make_float(123456.789), "123456.789"},
        {Value::make_float(std::nan("")), std::nullopt},
        {Value::make_float(INFINITY), std::nullopt},
        {Value::make_text("O'Brien"), "'O''Brien'"},
        {Value::make_text("a\\b"), std::nullopt},
        {Value::make_text(std::string("a\0b", 3)), std::nullopt},
        {Value::make_bool(true), std::nullopt},
        {Value::null(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(sql_literal(c.value), c.literal) << (c.literal ? *c.literal : "none");
}

TEST(SqlText, IdentifiersDoubleTheirQuotes) {
    EXPECT_EQ(sql_quote_ident("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(sql_quote_ident(""), "\"\"");
}

TEST(SqlText, WhereClausePushesEveryFilterOrNone) {
    const TableSpec table{std::nullopt, "t", {"c1", "c2"}, {}};
    const std::vector<EqualityFilter> both{{0, Value::make_int(5)}, {1, Value::make_text("x")}};
    EXPECT_EQ(sql_where_clause(table, both, &sql_quote_ident), " WHERE \"c1\" = 5 AND \"c2\" = 'x'");
    const std::vector<EqualityFilter> with_bool{{0, Value::make_int(5)}, {1, Value::make_bool(true)}};
    EXPECT_EQ(sql_where_clause(table, with_bool, &sql_quote_ident), "");
    EXPECT_EQ(sql_where_clause(table, {}, &sql_quote_ident), "");
    const std::vector<EqualityFilter> outside{{2, Value::make_int(5)}};
    EXPECT_EQ(sql_condition(table, outside, &sql_quote_ident), std::nullopt);
}

TEST(SqlText, InListReaderBindsKeysAsParameters) {
    struct Seen {
        std::optional<std::string> condition;
        std::vector<std::string> parameters;
        int calls = 0;
    };
    auto seen = std::make_shared<Seen>();
    FetchRows fetch = [seen](std::size_t, const TableSpec&, const SqlFetchCondition* condition,
                             RowStore& into) -> ReadFailure {
        ++seen->calls;
        if (condition) {
            seen->condition = condition->text;
            seen->parameters = condition->parameters;
        }
        into.append(FetchedRow{5, {Value::make_int(7), Value::make_text("O'x")}});
        return std::nullopt;
    };
    RelationalModel model = relational_from_sql(
        {TableSpec{0, "t", {"id", "c"}, {}}, TableSpec{std::nullopt, "keyless", {"v"}, {}}}, fetch, &sql_quote_ident);
    EXPECT_EQ(model.rows_where(0, 1, Value::make_text("O'x")).size(), 1u);
    EXPECT_EQ(seen->condition, "\"c\" IN ($1)");
    EXPECT_EQ(seen->parameters, std::vector<std::string>{"O'x"});
    EXPECT_FALSE(model.rows(0).rowid(0));  // rows fetched by key carry no number
    EXPECT_EQ(model.rows_where(0, 1, Value::make_text("O'x")).size(), 1u);
    EXPECT_EQ(seen->calls, 1);

    // A key with no portable literal, and a keyless table, read the table whole instead.
    seen->condition.reset();
    model.rows_where(1, 0, Value::make_int(7));
    EXPECT_TRUE(model.rows_state(1).listing);
    EXPECT_FALSE(seen->condition);
    EXPECT_EQ(model.row_name(1, 0), "5");
    EXPECT_EQ(model.rows_where(0, 1, Value::make_bool(true)).size(), 0u);
    EXPECT_TRUE(model.rows_state(0).keyed_off);
    EXPECT_TRUE(model.rows_state(0).listing);
}

// The settings added to a PostgreSQL target: TLS by where it connects, unless it says.
TEST(PostgresSettings, TlsFollowsTheTargetElseWhereItConnects) {
    using Settings = std::vector<PgSetting>;
    const Settings plain{{"sslmode", "disable"}, {"client_encoding", "UTF8"}};
    const Settings verified{
        {"sslmode", "verify-full"}, {"sslrootcert", kSystemCaBundle}, {"client_encoding", "UTF8"}};
    const Settings encoding_only{{"client_encoding", "UTF8"}};
    const std::pair<const char*, Settings> cases[] = {
        {"postgresql://u:pw@db.example/shop", verified},
        {"postgres://db.example:5433/shop?connect_timeout=3", verified},
        {"host=db.example dbname=shop", verified},
        {"host=10.0.0.5", verified},
        {"host=localhost,db.example", verified},
        {"host=db.example hostaddr=127.0.0.1", plain},
        {"host=localhost hostaddr=192.0.2.1", verified},
        {"postgresql://u:pw@127.0.0.1:5432/shop", plain},
        {"postgresql://localhost/shop", plain},
        {"postgresql://[::1]/shop", plain},
        {"host=/var/run/postgresql dbname=shop", plain},
        {"postgresql://%2Ftmp%2Fsock/shop", plain},
        {"host=127.0.0.1,localhost", plain},
        {"host=db.example sslmode=disable", encoding_only},
        {"postgresql://db.example/shop?sslmode=require", encoding_only},
        {"postgresql://db.example/shop?sslrootcert=ca.pem", Settings{{"sslmode", "verify-full"}, {"client_encoding", "UTF8"}}},
        {"host=localhost client_encoding=SJIS", plain},
    };
    for (const auto& [target, expected] : cases) {
        std::expected<Settings, std::string> added = postgres_added_settings(target);
        ASSERT_TRUE(added) << target << ": " << added.error();
        EXPECT_EQ(*added, expected) << target;
    }
    std::expected<Settings, std::string> bad = postgres_added_settings("host=db.example bogus=1");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("bogus"), std::string::npos);
}

struct PasswordCase {
    const char* target;
    const char* environment_password;  // PGPASSWORD, or none
    bool refused;
};

class PostgresPasswords : public ::testing::TestWithParam<PasswordCase> {};

// A password leaves this machine only over TLS that checks the host's name.
TEST_P(PostgresPasswords, GoOnlyWhereTheHostIsChecked) {
    const PasswordCase& c = GetParam();
    const char* saved = std::getenv("PGPASSWORD");
    const std::optional<std::string> kept = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
    if (c.environment_password != nullptr) setenv("PGPASSWORD", c.environment_password, 1);
    else unsetenv("PGPASSWORD");
    const std::expected<std::vector<PgSetting>, std::string> added = postgres_added_settings(c.target);
    if (kept) setenv("PGPASSWORD", kept->c_str(), 1);
    else unsetenv("PGPASSWORD");
    if (!c.refused) {
        EXPECT_TRUE(added) << c.target << ": " << added.error();
        return;
    }
    ASSERT_FALSE(added) << c.target;
    EXPECT_EQ(added.error(),
              "a password goes to a host off this machine only over TLS that checks the host's name: "
              "leave sslmode out or set it to verify-full");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PostgresPasswords,
    ::testing::Values(PasswordCase{"postgresql://u:pw@db.example/x?sslmode=disable", nullptr, true},
                      PasswordCase{"postgresql://u:pw@db.example/x?sslmode=require", nullptr, true},
                      PasswordCase{"postgresql://u:pw@db.example/x?sslmode=verify-ca", nullptr, true},
                      PasswordCase{"host=db.example password=pw sslmode=prefer", nullptr, true},
                      PasswordCase{"host=db.example password=pw requiressl=1", nullptr, true},
                      PasswordCase{"host=db.example sslmode=require", "pw", true},
                      PasswordCase{"host=localhost,db.example password=pw sslmode=disable", nullptr, true},
                      PasswordCase{"postgresql://u:pw@db.example/x?sslmode=verify-full", nullptr, false},
                      PasswordCase{"postgresql://u:pw@db.example/x", nullptr, false},
                      PasswordCase{"postgresql://u@db.example/x?sslmode=require", nullptr, false},
                      PasswordCase{"postgresql://u:pw@127.0.0.1/x?sslmode=disable", nullptr, false},
                      PasswordCase{"host=/var/run/postgresql password=pw sslmode=disable", "pw", false}));

TEST(PostgresSettings, ParseFailuresNeverShowThePassword) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://u:pw@[::1/x",
         "end of string reached when looking for matching \"]\" in IPv6 host address in URI: \"postgresql://u:***@[::1/x\""},
        {"postgresql://u:p%zzw@h/x", "invalid percent-encoded token: \"***\""},
        {"host=x bogus=1", "invalid connection option \"bogus\""},
    };
    for (const auto& [target, message] : cases) {
        std::expected<std::vector<PgSetting>, std::string> added = postgres_added_settings(target);
        ASSERT_FALSE(added) << target;
        EXPECT_EQ(added.error(), message) << target;
    }
}

TEST(PostgresReads, PlanEstimates) {
    std::expected<Estimate, std::string> e = postgres_plan_estimate("Seq Scan on t  (cost=0.00..22.70 rows=1270 width=36)");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->nodes, (std::pair<std::uint64_t, std::uint64_t>{0, 1270}));
    EXPECT_EQ(e->bytes, (std::pair<std::uint64_t, std::uint64_t>{0, 1270 * 36}));
    EXPECT_EQ(e->requests, 1u);
    EXPECT_EQ(e->latency, Latency::Remote);
    EXPECT_EQ(e->confidence, Confidence::Guess);
    std::expected<Estimate, std::string> narrow = postgres_plan_estimate("Result  (rows=5)");
    ASSERT_TRUE(narrow);
    EXPECT_FALSE(narrow->bytes);
    std::expected<Estimate, std::string> huge =
        postgres_plan_estimate("Seq Scan  (cost=0.00..1.00 rows=1099511627776 width=1073741824)");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->bytes->second, UINT64_MAX);
    EXPECT_EQ(postgres_plan_estimate("Seq Scan on t").error(), "no row estimate");
}

TEST(PostgresReads, SelectListCastsAllButNativeTypes) {
    TableSpec spec;
    spec.name = "t";
    spec.columns = {"id", "we\"ird", "price", "at", "ok", "r"};
    EXPECT_EQ(postgres_select_list(spec, {"integer", "character varying", "numeric", "timestamp with time zone",
                                          "boolean", "real"}),
              "\"id\", \"we\"\"ird\", \"price\"::text, \"at\"::text, \"ok\", \"r\"");
    EXPECT_EQ(postgres_select_list(TableSpec{}, {}), "");
    EXPECT_FALSE(is_native_data_type("Integer"));
    EXPECT_FALSE(is_native_data_type("USER-DEFINED"));
}

TEST(PostgresReads, CellsByTheReportedType) {
    struct Case {
        unsigned type;
        const char* text;
        std::optional<Value> value;  // none: the read fails
    };
    const Case cases[] = {
        {16, "t", Value::make_bool(true)},
        {16, "f", Value::make_bool(false)},
        {16, "x", std::nullopt},
        {21, "-32768", Value::make_int(-32768)},
        {20, "-9223372036854775808", Value::make_int(INT64_MIN)},
        {23, "12x", std::nullopt},
        {700, "1.1", Value::make_float(static_cast<double>(1.1f))},
        {700, "-Infinity", Value::make_float(-INFINITY)},
        {701, "1.1", Value::make_float(1.1)},
        {25, "12.50", Value::make_text("12.50")},
        {1700, "12.50", Value::make_text("12.50")},
        {25, "A\xff" "B", Value::make_text("A\xEF\xBF\xBD" "B")},
    };
    for (const Case& c : cases) {
        std::expected<Value, std::string> got = postgres_cell_value(c.type, c.text);
        if (!c.value) {
            EXPECT_FALSE(got) << c.type << " " << c.text;
            continue;
        }
        ASSERT_TRUE(got) << c.type << " " << c.text << ": " << got.error();
        EXPECT_TRUE(got->kind() == c.value->kind() && values_equal(*got, *c.value)) << c.type << " " << c.text;
    }
}

}  // namespace
}  // namespace tolvo
