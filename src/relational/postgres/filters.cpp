// The tests a PostgreSQL read, count or aggregate sends to the server: a
// comparison of a column with a literal that the server judges exactly as the
// language judges the cell Tolvo reads. Integers are Ints; floating point is
// read from its shortest text, which is exact while extra_float_digits is 1 or
// more; numeric reads as a text whose number is an Int when it is written
// without a point and fits, else the nearest double; NaN and the infinities of
// numeric read as no number. Texts compare by their bytes, which COLLATE "C"
// gives on a server that keeps UTF-8. A null cell fails every test but "!=".

#include <charconv>
#include <cmath>
#include <iterator>

#include "core/value/read.h"
#include "relational/postgres/reads.h"
#include "relational/sql_text.h"

namespace tolvo {

namespace {

constexpr const char* kUtf8Server = "current_setting('server_encoding') = 'UTF8'";

std::string float_text(double x) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, x);
    return error == std::errc() ? std::string(buffer, end) : std::string("NaN");
}

}  // namespace

PostgresColumnKind postgres_column_kind(std::string_view data_type) {
    if (data_type == "smallint" || data_type == "integer" || data_type == "bigint") return PostgresColumnKind::Integer;
    if (data_type == "real" || data_type == "double precision") return PostgresColumnKind::Float;
    if (data_type == "numeric") return PostgresColumnKind::Numeric;
    // A character(n) value is padded, and the server compares it without its padding.
    if (data_type == "text" || data_type == "character varying") return PostgresColumnKind::Text;
    return PostgresColumnKind::Other;
}

std::optional<PostgresFilter> postgres_filter(const TableSpec& spec, const std::vector<std::string>& column_types,
                                              const RowFilter& filter) {
    if (!filter.literal || filter.op >= std::size(kSqlComparisons) || filter.column >= spec.columns.size() ||
        filter.column >= column_types.size())
        return std::nullopt;
    const PostgresColumnKind kind = postgres_column_kind(column_types[filter.column]);
    const std::string column = sql_quote_ident(spec.columns[filter.column]);
    const std::string op = kSqlComparisons[filter.op];
    const bool unequal = filter.op == 1;
    PostgresFilter out;
    if (kind == PostgresColumnKind::Text) {
        // Only a text that reads as no number is compared by its bytes alone; a stored text that
        // is not UTF-8 reads with U+FFFD, and a NUL cannot be sent.
        const Value& literal = *filter.literal;
        if (!literal.is_text() || value_to_number(literal) ||
            literal.as_text().find("\xEF\xBF\xBD") != std::string::npos ||
            literal.as_text().find('\0') != std::string::npos)
            return std::nullopt;
        out.test = column + " " + op + " $1 COLLATE \"C\"";
        if (filter.op > 1) out.exact_when = kUtf8Server;
        out.parameters.push_back(literal.as_text());
    } else if (kind != PostgresColumnKind::Other) {
        // A text literal that reads as a number is compared as that number.
        const std::optional<Value> number = filter.literal->is_bool() ? std::nullopt : value_to_number(*filter.literal);
        if (!number || (number->is_float() && std::isnan(number->as_float()))) return std::nullopt;
        const bool whole = number->is_int();
        out.parameters.push_back(whole ? std::to_string(number->as_int()) : float_text(number->as_float()));
        const std::string as_doubles = column + "::float8 " + op + " $1::float8";
        if (kind == PostgresColumnKind::Integer) {
            out.test = whole ? column + " " + op + " $1::bigint" : as_doubles;
        } else if (kind == PostgresColumnKind::Float) {
            out.test = as_doubles;
            // The server orders NaN above every number; here it has no order.
            if (filter.op >= 4) out.test += " AND " + column + "::float8 <> 'NaN'";
            out.exact_when = kPostgresExactFloats;
        } else {
            // Such a cell reads as a text of no number: beside a number it meets no test but "!=",
            // beside a text (one that reads as a number, here) it compares by their bytes.
            std::string no_number = unequal ? "TRUE" : "FALSE";
            if (filter.literal->is_text()) {
                out.parameters.push_back(filter.literal->as_text());
                no_number = column + "::text " + op + " $2 COLLATE \"C\"";
                if (filter.op > 1) out.exact_when = kUtf8Server;
            }
            const std::string no_number_cell = column + " IN ('NaN', 'Infinity', '-Infinity')";
            out.test = "CASE WHEN " + column + " IS NULL THEN " + (unequal ? "TRUE" : "FALSE") + " WHEN " +
                       no_number_cell + " THEN " + no_number + " WHEN scale(" + column + ") = 0 AND " + column +
                       " BETWEEN -9223372036854775808 AND 9223372036854775807 THEN " +
                       (whole ? column + " " + op + " $1::numeric" : as_doubles) + " ELSE " + as_doubles + " END";
            return out;
        }
    } else {
        return std::nullopt;
    }
    if (unequal) out.test = "(" + out.test + " OR " + column + " IS NULL)";
    return out;
}

SqlFetchCondition postgres_superset_condition(const PostgresFilter& filter) {
    SqlFetchCondition condition;
    condition.text = filter.exact_when.empty() ? filter.test
                                               : "(" + filter.test + ") OR NOT (" + filter.exact_when + ")";
    condition.parameters = filter.parameters;
    return condition;
}

}  // namespace tolvo
