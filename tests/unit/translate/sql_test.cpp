#include "translate/sql/translate_sql.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvo::sql_test {
namespace {

constexpr const char* like = "LIKE: translated to a case-insensitive regex (SQL's default ASCII case folding)";
constexpr const char* join =
    "JOIN: existential semantics \u2014 one result row per FROM-table row, the joined table bound to its first witness";
constexpr const char* group = "GROUP BY: SQL keeps a NULL-key group; Tolvo's group drops null keys";
constexpr const char* star = "SELECT *: the result is the row nodes (their locators print)";
constexpr const char* records = "the result streams as records (JSONL), not a table";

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
        NotesCase{"SELECT COUNT(email) FROM users",
                  {"COUNT(email): Tolvo count counts all; the [::email != null] filter restores SQL's NULL-skipping"}},
        NotesCase{"SELECT dept, COUNT(*) AS n FROM emp GROUP BY dept", {group}},
        NotesCase{"SELECT o.id, c.name FROM orders o JOIN customers c ON o.customer_id = c.id WHERE c.country = 'FR'",
                  {join, records}},
        // Equal notes are kept, one per LIKE.
        NotesCase{"SELECT a FROM t WHERE a LIKE 'x%' OR b LIKE '%y'", {like, like, records}}));

TEST(SqlErrors, SyntaxErrorsShowNoOffset) {
    auto translated = translate_sql("SELECT a b FROM t");
    ASSERT_FALSE(translated.has_value());
    EXPECT_EQ(translated.error().kind, TranslateError::Kind::Syntax);
    EXPECT_EQ(translated.error().display("SQL"), "SQL syntax error: expected FROM");
}

}  // namespace
}  // namespace tolvo::sql_test
