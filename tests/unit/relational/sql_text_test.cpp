// Portable SQL text: identifiers, literals and WHERE clauses of filters.

#include <gtest/gtest.h>

#include <cmath>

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
    FetchRows fetch = [seen](std::size_t, const TableSpec&, const SqlCondition* condition) -> RowsOrMessage {
        ++seen->calls;
        if (condition) {
            seen->condition = condition->text;
            seen->parameters = condition->parameters;
        }
        return std::vector<FetchedRow>{FetchedRow{5, {Value::make_int(7), Value::make_text("O'x")}}};
    };
    RelationalModel model = relational_from_sql(
        {TableSpec{0, "t", {"id", "c"}, {}}, TableSpec{std::nullopt, "keyless", {"v"}, {}}}, fetch, &sql_quote_ident);
    EXPECT_EQ(model.rows_where(0, 1, Value::make_text("O'x")).size(), 1u);
    EXPECT_EQ(seen->condition, "\"c\" IN ($1)");
    EXPECT_EQ(seen->parameters, std::vector<std::string>{"O'x"});
    EXPECT_FALSE(model.row_at(0, 0)->rowid);  // rows fetched by key carry no number
    EXPECT_EQ(model.rows_where(0, 1, Value::make_text("O'x")).size(), 1u);
    EXPECT_EQ(seen->calls, 1);

    // A key with no portable literal, and a keyless table, read the table whole instead.
    seen->condition.reset();
    model.rows_where(1, 0, Value::make_int(7));
    EXPECT_TRUE(model.rows_state(1).keyed_off);
    EXPECT_FALSE(seen->condition);
    EXPECT_EQ(model.rows_state(1).rows.front()->name, "5");
    EXPECT_EQ(model.rows_where(0, 1, Value::make_bool(true)).size(), 0u);
    EXPECT_TRUE(model.rows_state(0).keyed_off);
    EXPECT_TRUE(model.rows_state(0).listing);
}

}  // namespace
}  // namespace tolvo
