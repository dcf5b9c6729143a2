// Rows read from PostgreSQL as text results: the server's own kinds for
// booleans, integers and floating point, the text form of every other type.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include "core/encoding/encoding.h"
#include "relational/postgres/reads.h"
#include "relational/sql_text.h"

namespace tolvo {

namespace {

// The server's type ids of the kinds read natively.
constexpr unsigned kBool = 16;
constexpr unsigned kInt8 = 20;
constexpr unsigned kInt2 = 21;
constexpr unsigned kInt4 = 23;
constexpr unsigned kFloat4 = 700;
constexpr unsigned kFloat8 = 701;

template <class Number>
std::optional<Number> number_of(std::string_view text) {
    Number n{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

std::string unreadable(std::string_view kind, std::string_view text) {
    return "the server sent " + std::string(text.substr(0, 40)) + " for " + std::string(kind);
}

// A key compared with a column of a numeric type must read as one of its
// values; one that cannot is sent as NULL, which equals nothing, rather than
// fail the read (and with it every later keyed read of the table).
std::optional<std::string> key_parameter(const std::string& key, std::string_view data_type) {
    std::optional<std::int64_t> n = number_of<std::int64_t>(key);
    if (data_type == "smallint") return n && *n >= INT16_MIN && *n <= INT16_MAX ? std::optional(key) : std::nullopt;
    if (data_type == "integer") return n && *n >= INT32_MIN && *n <= INT32_MAX ? std::optional(key) : std::nullopt;
    if (data_type == "bigint") return n ? std::optional(key) : std::nullopt;
    if (data_type == "real" || data_type == "double precision")
        return number_of<double>(key) ? std::optional(key) : std::nullopt;
    return key;
}

}  // namespace

bool is_native_data_type(std::string_view data_type) {
    static constexpr std::array<std::string_view, 9> kNative{"boolean", "smallint", "integer", "bigint", "real",
                                                             "double precision", "text", "character",
                                                             "character varying"};
    for (std::string_view native : kNative)
        if (data_type == native) return true;
    return false;
}

std::string postgres_select_list(const TableSpec& spec, const std::vector<std::string>& column_types,
                                 std::span<const std::uint32_t> columns) {
    std::string out;
    auto add = [&](std::size_t c) {
        if (!out.empty()) out += ", ";
        out += sql_quote_ident(spec.columns[c]);
        if (c >= column_types.size() || !is_native_data_type(column_types[c])) out += "::text";
    };
    if (columns.empty()) {
        for (std::size_t c = 0; c < spec.columns.size(); ++c) add(c);
    } else {
        for (std::uint32_t c : columns) add(c);
    }
    return out;
}

std::expected<Value, std::string> postgres_cell_value(unsigned type, std::string_view text) {
    switch (type) {
    case kBool:
        if (text == "t") return Value::make_bool(true);
        if (text == "f") return Value::make_bool(false);
        return std::unexpected(unreadable("a boolean", text));
    case kInt2:
    case kInt4:
    case kInt8:
        if (std::optional<std::int64_t> n = number_of<std::int64_t>(text)) return Value::make_int(*n);
        return std::unexpected(unreadable("an integer", text));
    case kFloat4:
        // A real is read at its own precision and then widened, so 1.1 stays the float nearest 1.1.
        if (std::optional<float> x = number_of<float>(text)) return Value::make_float(static_cast<double>(*x));
        return std::unexpected(unreadable("a real", text));
    case kFloat8:
        if (std::optional<double> x = number_of<double>(text)) return Value::make_float(*x);
        return std::unexpected(unreadable("a double precision", text));
    default:
        // A server whose encoding is SQL_ASCII sends its bytes unconverted.
        if (is_utf8(text)) return Value::make_text(text);
        return Value::make_text(decode_with_label(text, "utf-8").value_or(std::string()));
    }
}

namespace {

// Stores a result cell as `postgres_cell_value` reads it, the common kinds without making a
// value on the way; why it cannot be read.
ReadFailure store_cell(unsigned type, std::string_view text, RowStore& into) {
    switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
        if (std::optional<std::int64_t> n = number_of<std::int64_t>(text)) {
            into.add_int(*n);
            return std::nullopt;
        }
        break;
    case kFloat8:
        if (std::optional<double> x = number_of<double>(text)) {
            into.add_float(*x);
            return std::nullopt;
        }
        break;
    case kBool:
    case kFloat4: break;
    default:
        if (is_utf8(text)) {
            into.add_text(text);
            return std::nullopt;
        }
        break;
    }
    std::expected<Value, std::string> cell = postgres_cell_value(type, text);
    if (!cell) return std::move(cell.error());
    into.add(*cell);
    return std::nullopt;
}

std::vector<std::optional<std::string>> condition_parameters(const std::vector<std::string>& column_types,
                                                             const SqlFetchCondition& condition) {
    const std::string_view type = condition.column && *condition.column < column_types.size()
                                      ? std::string_view(column_types[*condition.column])
                                      : std::string_view();
    std::vector<std::optional<std::string>> parameters;
    for (const std::string& parameter : condition.parameters) parameters.push_back(key_parameter(parameter, type));
    return parameters;
}

}  // namespace

ReadFailure postgres_fetch_rows(const PgConnection& connection, const TableSpec& spec,
                                const std::vector<std::string>& column_types, const SqlFetchCondition* condition,
                                RowStore& into, std::span<const std::uint32_t> columns) {
    std::string sql =
        "SELECT " + postgres_select_list(spec, column_types, columns) + " FROM " + sql_quote_ident(spec.name);
    std::vector<std::optional<std::string>> parameters;
    if (condition != nullptr) {
        sql += " WHERE " + condition->text;
        parameters = condition_parameters(column_types, *condition);
    }
    if (spec.key) sql += " ORDER BY " + sql_quote_ident(spec.name) + "." + sql_quote_ident(spec.columns.at(*spec.key));
    // The table column of each result column, ascending.
    std::vector<std::uint32_t> placed(columns.begin(), columns.end());
    if (columns.empty())
        for (std::uint32_t c = 0; c < spec.columns.size(); ++c) placed.push_back(c);
    std::int64_t numbered = 0;
    return postgres_each_batch(connection, sql, parameters, [&](const PgResult& batch) -> ReadFailure {
        const int results = std::min(batch.columns(), static_cast<int>(placed.size()));
        std::vector<unsigned> types(static_cast<std::size_t>(std::max(results, 0)));
        for (int c = 0; c < results; ++c) types[static_cast<std::size_t>(c)] = batch.column_type(c);
        for (int r = 0; r < batch.rows(); ++r) {
            into.begin_row(++numbered);
            std::uint32_t next = 0;
            for (int c = 0; c < results; ++c) {
                for (; next < placed[static_cast<std::size_t>(c)]; ++next) into.add_null();
                ++next;
                if (batch.is_null(r, c)) {
                    into.add_null();
                    continue;
                }
                if (ReadFailure failed = store_cell(types[static_cast<std::size_t>(c)], batch.text(r, c), into))
                    return failed;
            }
            into.end_row();
        }
        return std::nullopt;
    });
}

}  // namespace tolvo
