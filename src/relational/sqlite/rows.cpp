// Rows read from SQLite: whole, or by key through an IN list of bound
// parameters. Cells become values by storage class.

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <variant>

#include "core/adapter/step_offer.h"
#include "core/encoding/encoding.h"
#include "core/interrupt/interrupt.h"
#include "core/text/ascii_case.h"
#include "core/value/read.h"
#include "core/value/text.h"
#include "relational/sql_text.h"
#include "relational/sqlite/reads.h"

namespace tolvo {

namespace {

using Parameter = std::variant<std::int64_t, double, std::string>;

std::string text_bound_message(std::uint64_t bound) {
    return "the rows read exceed " + std::to_string(bound) + " bytes of text";
}

// A cell written into a value as a row store holds it and gives it back.
struct ValueCell {
    Value& place;
    void add_int(std::int64_t n) { place = Value::make_int(n); }
    void add_float(double x) { place = Value::make_float(x); }
    void add_text(std::string_view text) {
        if (place.is_text()) place.text_mut().assign(text);
        else place = Value::make_text(text);
    }
    void add_null() { place = Value::null(); }
};

// The cell by its storage class, into a row store or a value.
template <class Into>
void add_cell(sqlite3_stmt* stmt, int column, std::uint64_t& text_bytes, Into& into) {
    // The cell is read through its value handle: one call finds the cell, and reading the
    // handle costs none of the statement's per-call checks.
    sqlite3_value* cell = sqlite3_column_value(stmt, column);
    switch (sqlite3_value_type(cell)) {
    case SQLITE_INTEGER: return into.add_int(sqlite3_value_int64(cell));
    case SQLITE_FLOAT: return into.add_float(sqlite3_value_double(cell));
    case SQLITE_TEXT: {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(cell));
        const auto size = static_cast<std::size_t>(sqlite3_value_bytes(cell));
        text_bytes += size;
        const std::string_view text(bytes ? bytes : "", bytes ? size : 0);
        if (is_utf8(text)) return into.add_text(text);
        return into.add_text(decode_with_label(text, "utf-8").value_or(std::string()));
    }
    case SQLITE_BLOB: return into.add_text("<blob " + std::to_string(sqlite3_value_bytes(cell)) + " bytes>");
    default: return into.add_null();
    }
}

// A column named with its table: SQLite reads an unknown double-quoted name alone as a string
// (what old schemas' views rely on), but a qualified one never, so a column another program
// dropped or renamed fails the statement instead of reading as its own name.
std::string column_ref(const TableSpec& spec, const std::string& column) {
    return sql_quote_ident(spec.name) + "." + sql_quote_ident(column);
}

// The columns of a table (with `columns`, those alone, in the order given), quoted.
std::string column_list(const TableSpec& spec, std::span<const std::uint32_t> columns = {}) {
    std::string out;
    auto add = [&](const std::string& column) {
        if (!out.empty()) out += ", ";
        out += column_ref(spec, column);
    };
    if (columns.empty()) {
        for (const std::string& column : spec.columns) add(column);
    } else {
        for (std::uint32_t c : columns) add(spec.columns.at(c));
    }
    return out;
}

// Why a step that gave no row ended the read; none at the statement's end.
SqliteReadResult stopped_step(int rc, const SqliteConnection& connection, const ArmedRead& armed) {
    if (rc == SQLITE_DONE) return std::nullopt;
    if (armed.tripped() != SqliteReadGuard::Trip::None)
        return SqliteReadFailure{armed.trip_message(), SqliteReadFailure::Kind::Bound};
    if (interrupt_requested()) return SqliteReadFailure{kInterruptedText};
    return SqliteReadFailure{sqlite_error_text(connection)};
}

SqliteReadFailure too_many_rows(std::uint64_t bound) {
    return SqliteReadFailure{"more than " + std::to_string(bound) + " rows cannot be addressed",
                             SqliteReadFailure::Kind::Bound};
}

// Steps the statement to its end, storing each row as it comes. With
// `with_rowid` result column 0 is the rowid; without, rows are numbered from 1.
// With `columns` (ascending) the result holds those cells alone, and the gaps
// between them are stored as Null.
SqliteReadResult step_rows(const SqliteConnection& connection, const SqliteStatement& stmt, bool with_rowid,
                           const SqliteReadBounds& bounds, RowStore& into, std::span<const std::uint32_t> columns = {}) {
    ArmedRead armed(connection);
    std::uint64_t text_bytes = 0;
    const int first = with_rowid ? 1 : 0;
    const auto results = static_cast<int>(columns.empty() ? into.width() : columns.size());
    for (std::uint64_t read = 0;; ++read) {
        const int rc = sqlite3_step(stmt.get());
        if (rc != SQLITE_ROW) return stopped_step(rc, connection, armed);
        if (read >= bounds.rows) return too_many_rows(bounds.rows);
        if (with_rowid && sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL)
            return SqliteReadFailure{"no rowid", SqliteReadFailure::Kind::NoRowid};
        into.begin_row(with_rowid ? sqlite3_column_int64(stmt.get(), 0) : static_cast<std::int64_t>(read + 1));
        std::uint32_t next = 0;
        for (int c = 0; c < results; ++c) {
            if (!columns.empty())
                for (; next < columns[static_cast<std::size_t>(c)]; ++next) into.add_null();
            ++next;
            add_cell(stmt.get(), first + c, text_bytes, into);
        }
        into.end_row();
        if (text_bytes > bounds.text_bytes)
            return SqliteReadFailure{text_bound_message(bounds.text_bytes), SqliteReadFailure::Kind::Bound};
    }
}

// A text that reads as a whole number within the signed 64-bit range.
std::optional<std::int64_t> whole_number(std::string_view s) {
    const bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    const std::string signed_digits = negative ? "-" + std::string(s) : std::string(s);
    std::int64_t n = 0;
    const auto [end, error] = std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), n);
    if (error != std::errc() || end != signed_digits.data() + signed_digits.size()) return std::nullopt;
    return n;
}

// A text that reads as a float: a sign, digits with a point and an exponent,
// or inf, infinity and nan in any case.
std::optional<double> float_number(std::string_view s) {
    std::string_view body = s;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    const std::string word = ascii_lower(body);
    if (word == "inf" || word == "infinity") return negative ? -HUGE_VAL : HUGE_VAL;
    if (word == "nan") return std::numeric_limits<double>::quiet_NaN();
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        const std::size_t exponent_from = i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i;
        if (i == exponent_from) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;
    double x = 0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), x);
    if (end != body.data() + body.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) x = std::strtod(std::string(body).c_str(), nullptr);
    return negative ? -x : x;
}

// The parameters one key adds: stored integers and texts alike answer it,
// whatever the column's affinity.
void add_key_parameters(const Value& key, std::vector<Parameter>& out) {
    if (key.is_null()) return;
    if (key.is_bool()) {
        out.emplace_back(std::int64_t{key.as_bool() ? 1 : 0});
        return;
    }
    if (key.is_int()) {
        out.emplace_back(key.as_int());
        out.emplace_back(std::to_string(key.as_int()));
        return;
    }
    if (key.is_float()) {
        out.emplace_back(key.as_float());
        out.emplace_back(value_display(key));
        return;
    }
    std::string s = value_display(key);
    if (std::optional<std::int64_t> n = whole_number(s)) out.emplace_back(*n);
    else if (std::optional<double> x = float_number(s)) out.emplace_back(*x);
    out.emplace_back(std::move(s));
}

int bind_parameter(sqlite3_stmt* stmt, int index, const Parameter& p) {
    if (const auto* n = std::get_if<std::int64_t>(&p)) return sqlite3_bind_int64(stmt, index, *n);
    if (const auto* x = std::get_if<double>(&p)) return sqlite3_bind_double(stmt, index, *x);
    const std::string& s = std::get<std::string>(p);
    return sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// The order of a whole read where the rowid cannot give it: by key, else by every column.
std::string order_without_rowid(const TableSpec& spec) {
    return spec.key ? column_ref(spec, spec.columns.at(*spec.key)) : column_list(spec);
}

}  // namespace

SqliteReadResult sqlite_read_rows(const SqliteConnection& connection, const TableSpec& spec, RowStore& into,
                                  const SqliteReadBounds& bounds) {
    const std::string cols = column_list(spec);
    const std::string table = sql_quote_ident(spec.name);
    // Views and tables without rowid either refuse the rowid or (views) answer it as NULL.
    if (std::expected<SqliteStatement, std::string> by_rowid =
            SqliteStatement::prepare(connection, "SELECT rowid, " + cols + " FROM " + table + " ORDER BY rowid")) {
        SqliteReadResult failed = step_rows(connection, *by_rowid, true, bounds, into);
        if (!failed || failed->kind != SqliteReadFailure::Kind::NoRowid) return failed;
        into = RowStore(into.width());
    }
    std::expected<SqliteStatement, std::string> stmt = SqliteStatement::prepare(
        connection, "SELECT " + cols + " FROM " + table + " ORDER BY " + order_without_rowid(spec));
    if (!stmt) return SqliteReadFailure{stmt.error()};
    return step_rows(connection, *stmt, false, bounds, into);
}

SqliteReadResult sqlite_read_columns(const SqliteConnection& connection, const TableSpec& spec,
                                     std::span<const std::uint32_t> columns, RowStore& into) {
    // An empty list stands for every column below: with none asked, the first is read beside the rowid.
    const std::uint32_t first = 0;
    const std::span<const std::uint32_t> asked = columns.empty() ? std::span<const std::uint32_t>(&first, 1) : columns;
    std::expected<SqliteStatement, std::string> stmt = SqliteStatement::prepare(
        connection, "SELECT rowid, " + column_list(spec, asked) + " FROM " + sql_quote_ident(spec.name) +
                        " ORDER BY rowid");
    if (!stmt) return SqliteReadFailure{stmt.error()};
    return step_rows(connection, *stmt, true, SqliteReadBounds{}, into, asked);
}

bool sqlite_column_named_rowid(const TableSpec& spec) {
    return std::any_of(spec.columns.begin(), spec.columns.end(),
                       [](const std::string& column) { return ascii_lower(column) == "rowid"; });
}

SqliteReadResult sqlite_stream_columns(const SqliteConnection& connection, const TableSpec& spec,
                                       std::span<const std::uint32_t> columns, std::span<Value* const> places,
                                       const RowReceiver& row) {
    if (columns.empty() || columns.size() != places.size()) return SqliteReadFailure{"no column to read"};
    // The order of a whole read of a table (`sqlite_read_rows`): by rowid, else (a table without
    // rowid refuses it) by key or by every column.
    const std::string select = "SELECT " + column_list(spec, columns) + " FROM " + sql_quote_ident(spec.name) + " ORDER BY ";
    std::expected<SqliteStatement, std::string> by_rowid = SqliteStatement::prepare(connection, select + "rowid");
    const bool rowid_order = by_rowid.has_value();
    std::expected<SqliteStatement, std::string> stmt =
        rowid_order ? std::move(by_rowid) : SqliteStatement::prepare(connection, select + order_without_rowid(spec));
    if (!stmt) return SqliteReadFailure{stmt.error()};
    // The bounds of a whole read, this count among its work.
    const SqliteReadBounds bounds;
    ArmedRead armed(connection);
    // The text is made room for at once where the rows to come may be told: the last rowid
    // tells them where rows are numbered from 1 without gaps (more where some were deleted or
    // keys chosen far apart; the room made ahead is bounded), and costs one step down the tree.
    if (std::expected<SqliteStatement, std::string> last =
            rowid_order && row.expect ? SqliteStatement::prepare(connection, "SELECT max(rowid) FROM " +
                                                                                   sql_quote_ident(spec.name))
                                      : std::unexpected(std::string());
        last && sqlite3_step(last->get()) == SQLITE_ROW &&
        sqlite3_column_type(last->get(), 0) == SQLITE_INTEGER) {
        const std::int64_t rows = sqlite3_column_int64(last->get(), 0);
        if (rows > 0) row.expect(static_cast<std::uint64_t>(rows));
    }
    std::uint64_t text_bytes = 0;
    for (std::uint64_t read = 0;; ++read) {
        const int rc = sqlite3_step(stmt->get());
        if (rc != SQLITE_ROW) return stopped_step(rc, connection, armed);
        if (read >= bounds.rows) return too_many_rows(bounds.rows);
        for (std::size_t c = 0; c < places.size(); ++c) {
            ValueCell cell{*places[c]};
            add_cell(stmt->get(), static_cast<int>(c), text_bytes, cell);
        }
        if (text_bytes > bounds.text_bytes)
            return SqliteReadFailure{text_bound_message(bounds.text_bytes), SqliteReadFailure::Kind::Bound};
        row.row();
    }
}

SqliteReadResult sqlite_read_keyed(const SqliteConnection& connection, const TableSpec& spec,
                                   std::optional<std::uint32_t> column, const std::vector<Value>& keys, RowStore& into) {
    const std::string key_column = column     ? column_ref(spec, spec.columns.at(*column))
                                   : spec.key ? column_ref(spec, spec.columns.at(*spec.key))
                                              : std::string("rowid");
    std::vector<Parameter> parameters;
    for (const Value& key : keys) add_key_parameters(key, parameters);
    if (parameters.empty()) return std::nullopt;
    std::string placeholders;
    for (std::size_t i = 0; i < parameters.size(); ++i) placeholders += i == 0 ? "?" : ", ?";
    std::expected<SqliteStatement, std::string> stmt = SqliteStatement::prepare(
        connection, "SELECT rowid, " + column_list(spec) + " FROM " + sql_quote_ident(spec.name) + " WHERE " +
                        key_column + " IN (" + placeholders + ") ORDER BY rowid");
    if (!stmt) return SqliteReadFailure{stmt.error()};
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (bind_parameter(stmt->get(), static_cast<int>(i + 1), parameters[i]) != SQLITE_OK)
            return SqliteReadFailure{sqlite_error_text(connection)};
    return step_rows(connection, *stmt, true, SqliteReadBounds{}, into);
}

namespace {

constexpr std::int64_t kExact = std::int64_t{1} << 53;

// A comparison in SQL's order with a number literal (every text and blob above every number, a
// NULL holding for none): SQL's own comparison of what is stored, the literal bound as ?1. None
// for another filter, and for a literal no double holds exactly.
std::optional<std::pair<std::string, Parameter>> sql_ordered_where(const TableSpec& spec, const RowFilter& filter) {
    if (filter.op < kSqlOrder || filter.op > kSqlOrder + 5 || !filter.literal || filter.column >= spec.columns.size())
        return std::nullopt;
    // The unary plus takes away the column's affinity, so that SQL compares what is stored.
    const std::string cell = "+" + column_ref(spec, spec.columns[filter.column]);
    const std::string compared = cell + " " + kSqlComparisons[filter.op - kSqlOrder] + " ?1";
    if (filter.literal->is_int()) {
        const std::int64_t n = filter.literal->as_int();
        if (n > kExact || n < -kExact) return std::nullopt;
        return std::pair<std::string, Parameter>{compared, n};
    }
    if (!filter.literal->is_float() || std::isnan(filter.literal->as_float())) return std::nullopt;
    return std::pair<std::string, Parameter>{compared, filter.literal->as_float()};
}

}  // namespace

bool sqlite_read_where(const SqliteConnection& connection, const TableSpec& spec, const RowFilter& filter,
                       RowStore& into) {
    const std::optional<std::pair<std::string, Parameter>> ordered = sql_ordered_where(spec, filter);
    if (filter.column >= spec.columns.size() || (!ordered && filter.op >= std::size(kSqlComparisons))) return false;
    // The unary plus takes away the column's affinity, so that SQL compares what is stored:
    // numbers by value, and every number below every text, every text below every blob.
    const std::string cell = "+" + column_ref(spec, spec.columns[filter.column]);
    const std::string compared = cell + " " + kSqlComparisons[ordered ? 0 : filter.op] + " ?1";
    const Value literal = filter.literal ? *filter.literal : Value();
    const std::optional<Value> number = literal.is_bool() ? std::nullopt : value_to_number(literal);
    std::string where;
    Parameter bound;
    if (ordered) {
        // Where a double cannot hold the cell exactly, it is judged when it is read.
        where = ordered->first;
        bound = ordered->second;
        if (filter.literal->is_float())
            where += " OR " + cell + " > " + std::to_string(kExact) + " OR " + cell + " < -" + std::to_string(kExact);
    } else if (!filter.literal) {
        where = "1";
    } else if (number) {
        // Numbers compare in SQL as they do here while a double holds them exactly; texts and
        // blobs (`>= ''`) may read as numbers and are judged when they are read.
        where = compared + " OR " + cell + " >= ''";
        if (number->is_int()) {
            if (number->as_int() > kExact || number->as_int() < -kExact) return false;
            bound = number->as_int();
        } else {
            if (std::isnan(number->as_float())) return false;
            bound = number->as_float();
            where += " OR " + cell + " > " + std::to_string(kExact) + " OR " + cell + " < -" + std::to_string(kExact);
        }
        if (filter.op == 1) where += " OR " + cell + " IS NULL";
    } else if (literal.is_text()) {
        // A stored text that is not UTF-8 is read with U+FFFD for its faults; only a literal
        // without one is told apart from it by its bytes.
        if (literal.as_text().find("\xEF\xBF\xBD") != std::string::npos) return false;
        bound = literal.as_text();
        if (filter.op == 0) where = compared + " OR " + cell + " >= x''";
        else if (filter.op == 1) where = compared + " COLLATE BINARY OR " + cell + " IS NULL";
        else where = cell + " >= '' AND ?1 IS NOT NULL";
    } else {
        return false;
    }
    const std::string table = sql_quote_ident(spec.name);
    std::expected<SqliteStatement, std::string> stmt = SqliteStatement::prepare(
        connection, filter.column_only ? "SELECT " + column_ref(spec, spec.columns[filter.column]) + " FROM " + table +
                                             " WHERE " + where
                                       : "SELECT rowid, " + column_list(spec, filter.columns) + " FROM " + table +
                                             " WHERE " + where + " ORDER BY rowid");
    if (!stmt || (filter.literal && bind_parameter(stmt->get(), 1, bound) != SQLITE_OK)) return false;
    return !step_rows(connection, *stmt, !filter.column_only, SqliteReadBounds{}, into,
                      filter.column_only ? std::span<const std::uint32_t>() : filter.columns);
}

namespace {

// The count a `SELECT count(*)` gives, its one parameter (if any) bound as ?1.
std::optional<std::uint64_t> counted(const SqliteConnection& connection, const std::string& sql,
                                     const std::optional<Parameter>& parameter) {
    std::expected<SqliteStatement, std::string> stmt = SqliteStatement::prepare(connection, sql);
    if (!stmt || (parameter && bind_parameter(stmt->get(), 1, *parameter) != SQLITE_OK)) return std::nullopt;
    ArmedRead armed(connection);
    if (sqlite3_step(stmt->get()) != SQLITE_ROW) return std::nullopt;
    return static_cast<std::uint64_t>(sqlite3_column_int64(stmt->get(), 0));
}

}  // namespace

std::optional<std::uint64_t> sqlite_count_where(const SqliteConnection& connection, const TableSpec& spec,
                                                const RowFilter& filter) {
    const std::string count = "SELECT count(*) FROM " + sql_quote_ident(spec.name);
    // Without a literal, every row.
    if (!filter.literal) return counted(connection, count, std::nullopt);
    // In SQL's order an integer literal compares as SQL compares it with every cell; a real one
    // may not, with an integer cell beyond what a double holds, and is left to the filtered read.
    if (const std::optional<std::pair<std::string, Parameter>> ordered = sql_ordered_where(spec, filter);
        ordered && filter.literal->is_int())
        return counted(connection, count + " WHERE " + ordered->first, ordered->second);
    if (!filter.literal->is_text() || filter.op != 0 || filter.column >= spec.columns.size()) return std::nullopt;
    const std::string& text = filter.literal->as_text();
    if (value_to_number(*filter.literal) || text.starts_with("<blob ") || text.find("\xEF\xBF\xBD") != std::string::npos)
        return std::nullopt;
    return counted(connection, count + " WHERE +" + column_ref(spec, spec.columns[filter.column]) + " = ?1 COLLATE BINARY",
                   text);
}

}  // namespace tolvo
