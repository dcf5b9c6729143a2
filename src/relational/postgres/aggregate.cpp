// Counts and aggregates the server computes over the rows that pass a test,
// sent only where its answer is the one the language gives over the cells it
// would read: the settings the test needs are asked in the same statement.

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/value/number.h"
#include "relational/postgres/reads.h"
#include "relational/sql_text.h"

namespace tolvo {

namespace {

std::vector<std::optional<std::string>> bound(const PostgresFilter* filter) {
    std::vector<std::optional<std::string>> out;
    if (filter != nullptr)
        for (const std::string& p : filter->parameters) out.emplace_back(p);
    return out;
}

// " WHERE " and the test, or nothing; and the column that tells whether the answer is exact.
std::string where(const PostgresFilter* filter) { return filter != nullptr ? " WHERE " + filter->test : std::string(); }

std::string exact_column(const PostgresFilter* filter, std::string_view also) {
    std::string test;
    if (filter != nullptr && !filter->exact_when.empty()) test = "(" + filter->exact_when + ")";
    if (!also.empty()) test += (test.empty() ? "(" : " AND (") + std::string(also) + ")";
    return test.empty() ? std::string("TRUE") : test;
}

std::optional<std::uint64_t> count_text(std::string_view text) {
    std::uint64_t n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// A double precision the server wrote: digits, or NaN and the infinities.
std::optional<double> float_of_text(std::string_view text) {
    if (std::optional<double> word = float_word_value(text)) return word;
    double x = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), x);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return x;
}

// The least or greatest numeric cell as the language ranks the texts it reads: by the nearest
// double, the one read last kept among equals (key order). None where a NaN or an infinity,
// which read as texts of no number, is among the cells.
std::optional<Value> numeric_end(const PgConnection& connection, const TableSpec& spec, const std::string& c,
                                 const PostgresFilter* filter, bool least) {
    if (!spec.key) return std::nullopt;
    const std::string table = sql_quote_ident(spec.name);
    const std::string also = filter != nullptr ? " AND (" + filter->test + ")" : std::string();
    const std::string sql = "SELECT " + c + "::text, " + exact_column(filter, {}) + ", EXISTS (SELECT 1 FROM " + table +
                            " WHERE " + c + " IN ('NaN', 'Infinity', '-Infinity')" + also + ") FROM " + table +
                            " WHERE " + c + " IS NOT NULL" + also + " ORDER BY " + c + "::float8" +
                            (least ? "" : " DESC") + ", " + table + "." + sql_quote_ident(spec.columns[*spec.key]) +
                            " DESC LIMIT 1";
    std::expected<PgResult, std::string> answer = postgres_run(connection, sql, bound(filter));
    if (!answer || answer->rows() != 1 || answer->columns() != 3 || answer->text(0, 1) != "t" ||
        answer->text(0, 2) != "f")
        return std::nullopt;
    return Value::make_text(answer->text(0, 0));
}

}  // namespace

std::optional<std::uint64_t> postgres_count_rows(const PgConnection& connection, const TableSpec& spec,
                                                 const PostgresFilter* filter) {
    std::expected<PgResult, std::string> counted =
        postgres_run(connection,
                     "SELECT count(*), " + exact_column(filter, {}) + " FROM " + sql_quote_ident(spec.name) +
                         where(filter),
                     bound(filter));
    if (!counted || counted->rows() != 1 || counted->columns() != 2 || counted->text(0, 1) != "t")
        return std::nullopt;
    return count_text(counted->text(0, 0));
}

std::optional<Value> postgres_aggregate(const PgConnection& connection, const TableSpec& spec,
                                        const std::vector<std::string>& column_types, std::uint32_t column,
                                        const PostgresFilter* filter, std::string_view aggregate) {
    if (column >= spec.columns.size() || column >= column_types.size()) return std::nullopt;
    const PostgresColumnKind kind = postgres_column_kind(column_types[column]);
    const bool sum = aggregate == "sum";
    const bool least = aggregate == "min";
    if (!sum && !least && aggregate != "max") return std::nullopt;
    const std::string c = sql_quote_ident(spec.columns[column]);
    if (kind == PostgresColumnKind::Numeric && !sum) return numeric_end(connection, spec, c, filter, least);
    const std::string from = " FROM " + sql_quote_ident(spec.name) + where(filter);
    std::string sql;
    if (kind == PostgresColumnKind::Integer) {
        // Both ends as well for a sum: a sum whose every partial sum fits is the exact one. A
        // null cell reads as a null, which makes the sum one of floating point.
        sql = "SELECT count(" + c + "), " + exact_column(filter, {}) + ", sum(" + c + "), min(" + c + "), max(" + c +
              "), count(*)";
    } else if ((kind == PostgresColumnKind::Float || (kind == PostgresColumnKind::Numeric && sum)) && spec.key) {
        // Floating point sums are exact only in the order they are read in: key order. The
        // ends are taken in that order too, so that of +0 and -0 the one read last is kept.
        const std::string ordered = c + "::float8 ORDER BY " + sql_quote_ident(spec.name) + "." +
                                    sql_quote_ident(spec.columns[*spec.key]);
        if (kind == PostgresColumnKind::Numeric) {
            // NaN and the infinities of numeric read as texts of no number, which a sum leaves out.
            const std::string numbers = " FILTER (WHERE " + c + " NOT IN ('NaN', 'Infinity', '-Infinity'))";
            sql = "SELECT count(" + c + ")" + numbers + ", " + exact_column(filter, {}) + ", sum(" + ordered + ")" +
                  numbers;
        } else {
            // An end among NaNs is left to the cells read.
            sql = "SELECT count(" + c + "), " + exact_column(filter, kPostgresExactFloats) +
                  ", " + (sum ? "sum" : least ? "min" : "max") + "(" + ordered + "), count(*) FILTER (WHERE " + c +
                  "::float8 = 'NaN')";
        }
    } else {
        return std::nullopt;
    }
    std::expected<PgResult, std::string> answer = postgres_run(connection, sql + from, bound(filter));
    if (!answer || answer->rows() != 1 || answer->columns() < 3 || answer->text(0, 1) != "t") return std::nullopt;
    const std::optional<std::uint64_t> count = count_text(answer->text(0, 0));
    if (!count || *count == 0 || answer->is_null(0, 2)) return std::nullopt;
    if (kind != PostgresColumnKind::Integer) {
        if (kind == PostgresColumnKind::Float && !sum && answer->text(0, 3) != "0") return std::nullopt;
        const std::optional<double> x = float_of_text(answer->text(0, 2));
        if (!x) return std::nullopt;
        return Value::make_float(*x);
    }
    const std::optional<std::int64_t> low = signed_digits_value(answer->text(0, 3));
    const std::optional<std::int64_t> high = signed_digits_value(answer->text(0, 4));
    if (!low || !high) return std::nullopt;
    if (least) return Value::make_int(*low);
    if (!sum) return Value::make_int(*high);
    const std::optional<std::uint64_t> rows = count_text(answer->text(0, 5));
    const std::optional<std::int64_t> total = signed_digits_value(answer->text(0, 2));
    if (!rows || !total) return std::nullopt;
    // Partial sums within 2^53 are exact as doubles too, in any order.
    const bool as_float = *rows > *count;
    const __int128 bound = as_float ? __int128{1} << 53 : std::numeric_limits<std::int64_t>::max();
    const __int128 most = static_cast<__int128>(*count) * std::max<std::int64_t>(*high, 0);
    const __int128 fewest = static_cast<__int128>(*count) * std::min<std::int64_t>(*low, 0);
    if (most > bound || fewest < -bound) return std::nullopt;
    if (as_float) return Value::make_float(static_cast<double>(*total));
    return Value::make_int(*total);
}

}  // namespace tolvo
