// SQL that SQLite and PostgreSQL both accept: quoted identifiers, literals of
// values that have a safe one, and conjunctions of equality filters.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "relational/model.h"

namespace tolvo {

// The SQL comparison of each operator code of a row filter, in the codes' order.
inline constexpr const char* kSqlComparisons[] = {"=", "<>", "<", "<=", ">", ">="};

// The name in double quotes, inner double quotes doubled.
std::string sql_quote_ident(std::string_view name);

// The literal of an Int, a finite Float or a Text without backslash or NUL;
// none for every other value.
std::optional<std::string> sql_literal(const Value& value);

// The filters joined by " AND ", each "identifier = literal"; none when there
// are none or any one has no column of the table or no literal.
std::optional<std::string> sql_condition(const TableSpec& table, std::span<const EqualityFilter> filters,
                                         std::string (*quote_ident)(std::string_view));

// " WHERE " and the condition, or the empty text.
std::string sql_where_clause(const TableSpec& table, std::span<const EqualityFilter> filters,
                             std::string (*quote_ident)(std::string_view));

}  // namespace tolvo
