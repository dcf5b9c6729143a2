#include "translate/sql/translate_sql.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvo::sql_test {
namespace {

constexpr const char* like = "LIKE: matched over each value's text with ASCII letters in either case, as SQLite folds them";
constexpr const char* number_text =
    "a text that spells a number matches that number in a column declared without a type too (SQLite compares such "
    "a column's numbers with a text as unequal), and a text held in a column of numbers sorts among the texts";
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
        NotesCase{"SELECT a FROM t WHERE code = '01' OR name = 'x1'", {number_text, records}},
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

}  // namespace
}  // namespace tolvo::sql_test
