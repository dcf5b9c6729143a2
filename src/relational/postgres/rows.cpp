// Rows read from PostgreSQL as text results: the server's own kinds for
// booleans, integers and floating point, the text form of every other type.

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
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
constexpr unsigned kText = 25;
constexpr unsigned kBpchar = 1042;
constexpr unsigned kVarchar = 1043;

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
    default: return Value::make_text(postgres_readable_text(text));
    }
}

std::string postgres_readable_text(std::string_view text) {
    // A server whose encoding is SQL_ASCII sends its bytes unconverted.
    if (is_utf8(text)) return std::string(text);
    return decode_with_label(text, "utf-8").value_or(std::string());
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

namespace {

std::uint64_t big_endian(const unsigned char* p, int bytes) {
    std::uint64_t n = 0;
    for (int i = 0; i < bytes; ++i) n = n << 8 | p[i];
    return n;
}

// A float as the server's text of it reads back: a NaN of any sign and payload is written "NaN".
double as_text_reads(double x) { return std::isnan(x) ? std::numeric_limits<double>::quiet_NaN() : x; }

// The cells of a binary copy's row, stored as `store_cell` stores the text of the same cell:
// the server's integers, floats and booleans by their bytes, every other kind by its text.
ReadFailure store_binary_cell(unsigned type, std::string_view bytes, RowStore& into) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto wrong = [&]() -> ReadFailure {
        return "the server sent " + std::to_string(bytes.size()) + " bytes for a cell of type " + std::to_string(type);
    };
    switch (type) {
    case kBool:
        if (bytes.size() != 1) return wrong();
        into.add(Value::make_bool(p[0] != 0));
        return std::nullopt;
    case kInt2:
        if (bytes.size() != 2) return wrong();
        into.add_int(static_cast<std::int16_t>(big_endian(p, 2)));
        return std::nullopt;
    case kInt4:
        if (bytes.size() != 4) return wrong();
        into.add_int(static_cast<std::int32_t>(big_endian(p, 4)));
        return std::nullopt;
    case kInt8:
        if (bytes.size() != 8) return wrong();
        into.add_int(static_cast<std::int64_t>(big_endian(p, 8)));
        return std::nullopt;
    case kFloat4:
        if (bytes.size() != 4) return wrong();
        into.add_float(as_text_reads(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(big_endian(p, 4))))));
        return std::nullopt;
    case kFloat8:
        if (bytes.size() != 8) return wrong();
        into.add_float(as_text_reads(std::bit_cast<double>(big_endian(p, 8))));
        return std::nullopt;
    default: return store_cell(kText, bytes, into);
    }
}

// Whether whole reads may stream through a copy. A hook for tests alone, not a setting for users:
// TOLVO_POSTGRES_TEST_NO_COPY=1 reads every row through a cursor, the road a copy's answers are
// checked against.
bool copy_reads_enabled() {
    const char* off = std::getenv("TOLVO_POSTGRES_TEST_NO_COPY");
    return off == nullptr || std::string_view(off) != "1";
}

// The kinds a binary copy is read in: the others' bytes are not their text.
bool copies_in_binary(unsigned type) {
    switch (type) {
    case kBool:
    case kInt2:
    case kInt4:
    case kInt8:
    case kFloat4:
    case kFloat8:
    case kText:
    case kBpchar:
    case kVarchar: return true;
    default: return false;
    }
}

constexpr std::string_view kCopySignature("PGCOPY\n\377\r\n\0", 11);

// Stores one row whose cells `cell(c, into)` stores for each result column, the gaps between the
// table columns they are placed at (ascending) stored as Null.
template <class Cell>
ReadFailure place_row(RowStore& into, std::int64_t number, const std::vector<std::uint32_t>& placed, int results,
                      Cell&& cell) {
    into.begin_row(number);
    std::uint32_t next = 0;
    for (int c = 0; c < results; ++c) {
        for (; next < placed[static_cast<std::size_t>(c)]; ++next) into.add_null();
        ++next;
        if (ReadFailure failed = cell(c)) return failed;
    }
    into.end_row();
    return std::nullopt;
}

}  // namespace

ReadFailure BinaryCopyRows::take(std::string_view message) {
    const auto* p = reinterpret_cast<const unsigned char*>(message.data());
    std::size_t at = 0;
    const auto bad = [] { return ReadFailure("the server's copy is not in the binary form it announced"); };
    if (ended_) return bad();
    if (!headed_) {
        // The signature, flags (the upper half, which a reader must know, is none) and a header
        // extension of the length given.
        if (message.size() < 19 || message.substr(0, 11) != kCopySignature) return bad();
        if ((big_endian(p + 11, 4) & 0xFFFF0000U) != 0) return bad();
        const std::uint64_t extension = big_endian(p + 15, 4);
        if (extension > message.size() - 19) return bad();
        at = 19 + static_cast<std::size_t>(extension);
        headed_ = true;
    }
    while (at < message.size()) {
        if (message.size() - at < 2) return bad();
        const auto count = static_cast<std::int16_t>(big_endian(p + at, 2));
        at += 2;
        if (count == -1) {
            ended_ = true;
            return at == message.size() ? std::nullopt : bad();
        }
        if (count != static_cast<int>(types_.size())) return bad();
        if (ReadFailure failed =
                place_row(into_, ++numbered_, placed_, count, [&](int c) -> ReadFailure {
                    if (message.size() - at < 4) return bad();
                    const auto length = static_cast<std::int32_t>(big_endian(p + at, 4));
                    at += 4;
                    if (length == -1) {
                        into_.add_null();
                        return std::nullopt;
                    }
                    if (length < 0 || static_cast<std::size_t>(length) > message.size() - at) return bad();
                    const std::string_view bytes = message.substr(at, static_cast<std::size_t>(length));
                    at += static_cast<std::size_t>(length);
                    return store_binary_cell(types_[static_cast<std::size_t>(c)], bytes, into_);
                }))
            return failed;
    }
    return std::nullopt;
}

ReadFailure BinaryCopyRows::finish() const {
    if (!ended_) return ReadFailure("the server's copy ended before its last row");
    return std::nullopt;
}

namespace {

// Reads the rows of `select` through a binary copy, within a read-only transaction that first
// learns the result's types (and holds the table against changes to them until it ends). None
// when the read cannot be made so (a result of another kind, a copy the server refuses outside a
// transaction that goes on): nothing was stored then, and the rows are read through a cursor
// instead.
// With `drained`, it is called after each message taken (and once after the last), so that the
// rows stored so far may be handed on and the store emptied.
std::optional<ReadFailure> copy_rows(const PgConnection& connection, const std::string& select,
                                     const std::vector<std::uint32_t>& placed, RowStore& into,
                                     const std::function<ReadFailure()>& drained = {}) {
    // Whether the read is left to the cursor; nothing was stored then.
    bool declined = false;
    const auto decline = [&declined] {
        declined = true;
        return ReadFailure("the rows are read through a cursor");
    };
    ReadFailure failed = postgres_read_only(connection, [&]() -> ReadFailure {
        std::expected<PgResult, std::string> shape = postgres_run(connection, select + " LIMIT 0");
        if (!shape) return std::move(shape.error());
        const int results = std::min(shape->columns(), static_cast<int>(placed.size()));
        std::vector<unsigned> types(static_cast<std::size_t>(std::max(results, 0)));
        for (int c = 0; c < results; ++c) {
            const unsigned type = shape->column_type(c);
            if (!copies_in_binary(type)) return decline();
            types[static_cast<std::size_t>(c)] = type;
        }
        BinaryCopyRows rows(std::move(types), placed, into);
        const PgCopyEnd copied =
            postgres_copy_out(connection, "COPY (" + select + ") TO STDOUT (FORMAT binary)",
                              [&rows, &drained](std::string_view message) {
                                  if (ReadFailure failed = rows.take(message)) return failed;
                                  return drained ? drained() : ReadFailure();
                              });
        // A copy the server refused (one that copies otherwise, or not at all) is left to the
        // cursor, which meets any other cause of the refusal again. A copy that began and then
        // failed (a statement timeout, an error in a row), a lost connection or a read given up
        // (Ctrl-C, a limit) is not sent again there: the statement would run twice.
        // In a transaction the refusal ended, the cursor could not be read either.
        if (copied.failure && !copied.began && postgres_transaction(connection) != PgTransaction::Failed &&
            postgres_connected(connection))
            return decline();
        if (copied.failure) return copied.failure;
        if (ReadFailure failed = rows.finish()) return failed;
        return drained ? drained() : ReadFailure();
    });
    if (declined) return std::nullopt;
    return failed;
}

}  // namespace

namespace {

std::string key_order(const TableSpec& spec) {
    return " ORDER BY " + sql_quote_ident(spec.name) + "." + sql_quote_ident(spec.columns.at(*spec.key));
}

// Whether whole reads of some columns may hand their rows over as they come. A hook for tests
// alone: TOLVO_POSTGRES_TEST_NO_STREAM=1 keeps every read in a store, the road streamed answers
// are checked against.
bool stream_reads_enabled() {
    const char* off = std::getenv("TOLVO_POSTGRES_TEST_NO_STREAM");
    return off == nullptr || std::string_view(off) != "1";
}

// The statement with each parameter ($1, $2, ... outside quoted names and literals) written in
// as a string literal of its text, which the server types as it would type the parameter, so that
// the statement needs no binding and may be copied; none where a parameter is SQL NULL. Doubling
// quotes and backslashes in an escape string is the whole of the quoting because the client
// encoding is UTF-8 or SQL_ASCII, in which neither byte is ever part of a longer character.
std::optional<std::string> with_parameters_written_in(std::string_view sql,
                                                      const std::vector<std::optional<std::string>>& parameters) {
    std::string out;
    out.reserve(sql.size());
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote != 0) {
            // A doubled quote within a quoted text reads as one, and the text goes on.
            if (c == quote) quote = 0;
            out += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            out += c;
            continue;
        }
        std::size_t end = i + 1;
        while (end < sql.size() && sql[end] >= '0' && sql[end] <= '9') ++end;
        if (c != '$' || end == i + 1) {
            out += c;
            continue;
        }
        const std::optional<std::size_t> n = number_of<std::size_t>(sql.substr(i + 1, end - i - 1));
        if (!n || *n == 0 || *n > parameters.size() || !parameters[*n - 1]) return std::nullopt;
        // The statement goes as a C string: a NUL would end it inside the literal. The filters
        // offered here never hold one; should one come, the statement is not written in.
        if (parameters[*n - 1]->find('\0') != std::string::npos) return std::nullopt;
        // An escape string reads the same whatever the session sets for backslashes.
        out += "E'";
        for (const char p : *parameters[*n - 1]) {
            if (p == '\'' || p == '\\') out += p;
            out += p;
        }
        out += '\'';
        i = end - 1;
    }
    return out;
}

// Stored rows handed on this many at a time: the store is made again after each batch, so that
// it never holds more than a batch.
constexpr std::uint32_t kStreamedBatch = 4096;

}  // namespace

std::optional<ReadFailure> postgres_stream_rows(const PgConnection& connection, const TableSpec& spec,
                                                const std::vector<std::string>& column_types,
                                                std::span<const std::uint32_t> columns, const RowFilter* filter,
                                                std::span<Value* const> places, const RowReceiver& row) {
    // Only a keyed table is read in an order a whole read lists again.
    if (!spec.key || columns.empty() || columns.size() != places.size() || !stream_reads_enabled())
        return std::nullopt;
    std::string sql = "SELECT " + postgres_select_list(spec, column_types, columns) + " FROM " +
                      sql_quote_ident(spec.name);
    // The rows that may pass, as a filtered read into the store asks them; a filter the server
    // cannot apply leaves every row to the caller's test.
    std::vector<std::optional<std::string>> parameters;
    if (filter && filter->literal) {
        if (const std::optional<PostgresFilter> test = postgres_filter(spec, column_types, *filter)) {
            const SqlFetchCondition condition = postgres_superset_condition(*test);
            sql += " WHERE " + condition.text;
            parameters = condition_parameters(column_types, condition);
        }
    }
    sql += key_order(spec);
    const auto width = static_cast<std::uint32_t>(columns.size());
    std::vector<std::uint32_t> placed(width);
    for (std::uint32_t c = 0; c < width; ++c) placed[c] = c;
    // The cells go through a store of a batch of rows and are read back from it as a whole read's
    // cells are, so that each value is what the store gives on the road that keeps the rows.
    RowStore batch(width);
    batch.drop_rowids();
    const auto hand_on = [&] {
        for (std::uint32_t r = 0; r < batch.size(); ++r) {
            for (std::uint32_t c = 0; c < width; ++c)
                if (!batch.cell_into(r, c, *places[c])) *places[c] = Value::null();
            row.row();
        }
        batch = RowStore(width);
        batch.drop_rowids();
    };
    // A statement with parameters is copied with them written in.
    const std::optional<std::string> written =
        parameters.empty() ? std::optional(sql) : with_parameters_written_in(sql, parameters);
    if (written && copy_reads_enabled()) {
        std::optional<ReadFailure> copied = copy_rows(connection, *written, placed, batch, [&]() -> ReadFailure {
            if (batch.size() >= kStreamedBatch) hand_on();
            return std::nullopt;
        });
        if (copied) {
            if (*copied) return copied;
            // The last rows, fewer than a batch.
            hand_on();
            return ReadFailure();
        }
    }
    std::int64_t numbered = 0;
    ReadFailure failed = postgres_each_batch(connection, sql, parameters, [&](const PgResult& result) -> ReadFailure {
        const int results = std::min(result.columns(), static_cast<int>(width));
        for (int r = 0; r < result.rows(); ++r) {
            if (ReadFailure bad = place_row(batch, ++numbered, placed, results, [&](int c) -> ReadFailure {
                    if (result.is_null(r, c)) {
                        batch.add_null();
                        return std::nullopt;
                    }
                    return store_cell(result.column_type(c), result.text(r, c), batch);
                }))
                return bad;
        }
        hand_on();
        return std::nullopt;
    });
    return failed;
}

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
    if (spec.key) sql += key_order(spec);
    // The table column of each result column, ascending.
    std::vector<std::uint32_t> placed(columns.begin(), columns.end());
    if (columns.empty())
        for (std::uint32_t c = 0; c < spec.columns.size(); ++c) placed.push_back(c);
    // A read without parameters streams through a binary copy, which the server writes faster
    // than it answers a cursor's batches; the cursor reads what a copy cannot.
    if (parameters.empty() && copy_reads_enabled()) {
        if (std::optional<ReadFailure> copied = copy_rows(connection, sql, placed, into)) return *copied;
    }
    std::int64_t numbered = 0;
    return postgres_each_batch(connection, sql, parameters, [&](const PgResult& batch) -> ReadFailure {
        const int results = std::min(batch.columns(), static_cast<int>(placed.size()));
        std::vector<unsigned> types(static_cast<std::size_t>(std::max(results, 0)));
        for (int c = 0; c < results; ++c) types[static_cast<std::size_t>(c)] = batch.column_type(c);
        for (int r = 0; r < batch.rows(); ++r) {
            if (ReadFailure failed = place_row(into, ++numbered, placed, results, [&](int c) -> ReadFailure {
                    if (batch.is_null(r, c)) {
                        into.add_null();
                        return std::nullopt;
                    }
                    return store_cell(types[static_cast<std::size_t>(c)], batch.text(r, c), into);
                }))
                return failed;
        }
        return std::nullopt;
    });
}

}  // namespace tolvo
