#include "translate/sql/translate_sql.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvo::sql_test {
namespace {

constexpr const char* like = "LIKE: matched over each value's text with ASCII letters in either case, as SQLite folds them";
constexpr const char* star = "SELECT *: the result is the row nodes (their locators print)";
constexpr const char* records =
    "the result streams as records (JSONL), not a table; each column is named as the query writes it";

struct NotesCase {
    const char* source;
    std::vector<std::string> notes;
};

class SqlNotes : public ::testing::TestWithParam<NotesCase> {};

TEST_P(SqlNotes, AreListedInTheOrderTheyArose) {
    auto translated = translate_sql(GetParam().source);
    ASSERT_TRUE(translated.has_value()) << translated.error().display("SQL");
    EXPECT_EQ(translated->notes, GetParam().notes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqlNotes,
    ::testing::Values(
        NotesCase{"SELECT * FROM t", {star}}, NotesCase{"SELECT a FROM t", {records}},
        NotesCase{"SELECT DISTINCT city FROM t ORDER BY city", {}},
        NotesCase{"SELECT COUNT(*) FROM orders WHERE total > 100", {}},
        NotesCase{"SELECT COUNT(email) FROM users", {}},
        NotesCase{"SELECT a FROM t WHERE code = '01' OR name = 'x1'", {records}},
        NotesCase{"SELECT MIN(name) FROM users", {}},
        NotesCase{"SELECT dept, MAX(age) AS n FROM emp GROUP BY dept ORDER BY n", {records}},
        NotesCase{"SELECT o.id, c.name FROM orders o JOIN customers c ON o.customer_id = c.id WHERE c.country = 'FR'",
                  {records}},
        // A note is given once where it arises twice in a row.
        NotesCase{"SELECT a FROM t WHERE a LIKE 'x%' OR b LIKE '%y'", {like, records}}));

// Offsets count characters of the whole text, the blanks before SELECT too.
TEST(SqlErrors, SyntaxErrorsShowTheCharacterOffset) {
    auto translated = translate_sql("  SELECT \u00e9 b c FROM t");
    ASSERT_FALSE(translated.has_value());
    EXPECT_EQ(translated.error().kind, TranslateError::Kind::Syntax);
    EXPECT_EQ(translated.error().display("SQL"), "SQL syntax error at offset 13: expected FROM, found c");
}

// A refusal names the construct where it stands, in characters too.
TEST(SqlErrors, RefusalsShowTheCharacterOffset) {
    auto translated = translate_sql("SELECT \u00e9 FROM t UNION SELECT b FROM u");
    ASSERT_FALSE(translated.has_value());
    EXPECT_EQ(translated.error().kind, TranslateError::Kind::Unsupported);
    EXPECT_EQ(translated.error().display("SQL"),
              "unsupported SQL construct at offset 16: UNION (a compound SELECT; one SELECT translates)");
}

// Given the tables, names resolve to the schema's own and a missing one fails as SQLite's.
struct SchemaCase {
    const char* source;
    const char* result;  // the text, or the error's display
    bool fails;
};

class SqlSchema : public ::testing::TestWithParam<SchemaCase> {};

TEST_P(SqlSchema, ResolvesNamesAsSqlite) {
    const SourceSchema schema{{SourceTable{"Users", {"Id", "Name"}, {"INTEGER", "TEXT"}}}};
    auto translated = translate_sql(GetParam().source, &schema);
    ASSERT_EQ(translated.has_value(), !GetParam().fails);
    EXPECT_EQ(translated ? translated->text : translated.error().display("SQL"), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqlSchema,
    ::testing::Values(SchemaCase{"SELECT * FROM users", "/Users/*", false},
                      SchemaCase{"SELECT * FROM users WHERE NAME = 5", "/Users/*[::Name == \"5\"]", false},
                      SchemaCase{"SELECT * FROM user", "no such table: user", true},
                      SchemaCase{"SELECT nick FROM users", "no such column: nick", true},
                      SchemaCase{"SELECT u.nick FROM users u", "no such column: u.nick", true}));

}  // namespace
}  // namespace tolvo::sql_test
