#pragma once
// One SQL SELECT statement read into its model.

#include "translate/translation.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

struct SqlTok {
    enum class Kind { Word, Str, Num, Sym, Op2 };
    Kind kind = Kind::Word;
    std::string text;
    std::size_t offset = 0;  // characters from 0 to its first, and past its last
    std::size_t end = 0;
    bool quoted = false;  // a Word written "x", `x` or [x]: a name, never a keyword
};

// The token as SQL writes it, for messages: the number 1, the text 'a', NOT, ')'.
std::string sql_token_words(const SqlTok& token);

struct SqlColumn {
    std::string name;
    std::optional<std::string> qualifier;
    std::size_t offset = 0;  // of its first word
};

enum class SqlAggregateKind { CountStar, Count, Sum, Avg, Min, Max };

struct SqlAggregate {
    SqlAggregateKind kind = SqlAggregateKind::CountStar;
    std::optional<SqlColumn> column;
    std::size_t offset = 0;  // of its name
};

struct SqlValue {
    enum class Kind { String, Number, Null, Column };
    Kind kind = Kind::Null;
    std::string text;  // String and Number
    SqlColumn column;
    std::size_t offset = 0;
};

struct SqlCondition {
    enum class Kind { Compare, AggregateCompare, Like, IsNull, In, And, Or, Not };
    Kind kind = Kind::Compare;
    SqlColumn column;
    SqlAggregate aggregate;
    std::string op;       // Compare, AggregateCompare
    std::string pattern;  // Like
    std::size_t pattern_offset = 0;
    bool is_null = false;
    std::vector<SqlValue> values;  // Compare and AggregateCompare: one; In: the list
    std::unique_ptr<SqlCondition> left, right;  // And, Or; Not uses left
    std::size_t offset = 0;  // of its first token
};

struct SqlSelectItem {
    enum class Kind { Star, Column, Aggregate };  // a Star may hold a qualifier (t.*) in column
    Kind kind = Kind::Star;
    SqlColumn column;
    SqlAggregate aggregate;
    std::optional<std::string> alias;
    std::size_t offset = 0;
};

struct SqlJoin {
    std::string table;
    std::optional<std::string> alias;
    SqlColumn on_left, on_right;
    std::size_t offset = 0;  // of JOIN
};

struct SqlSelect {
    bool distinct = false;
    std::size_t distinct_offset = 0, having_offset = 0, limit_offset = 0;
    std::vector<SqlSelectItem> items;
    std::string from_table;
    std::optional<std::string> from_alias;
    std::optional<SqlJoin> join;
    std::unique_ptr<SqlCondition> where_clause;
    std::optional<SqlColumn> group_by;
    std::unique_ptr<SqlCondition> having;
    std::optional<SqlColumn> order_by;
    bool descending = false;
    std::optional<std::string> limit;
};

Translated<std::vector<SqlTok>> tokenize_sql(std::string_view text);
Translated<SqlSelect> parse_sql_select(std::vector<SqlTok> tokens);

}  // namespace tolvo
