#include "translate/sql/translate_sql.h"

#include "core/syntax/parse/parser.h"
#include "core/syntax/token.h"
#include "core/value/read.h"
#include "translate/sql/reader.h"
#include "translate/query_tree.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tolvo {

namespace {

using CK = SqlCondition::Kind;
using AK = SqlAggregateKind;

constexpr std::string_view like_note =
    "LIKE: matched over each value's text with ASCII letters in either case, as SQLite folds them";
constexpr std::string_view star_note = "SELECT *: the result is the row nodes (their locators print)";
constexpr std::string_view records_note =
    "the result streams as records (JSONL), not a table; each column is named as the query writes it";

TranslateError translate_sql_syntax(std::string message, std::size_t offset) {
    return TranslateError::syntax(std::move(message), offset);
}
TranslateError translate_sql_unsupported(std::string message, std::size_t offset) {
    return TranslateError::unsupported(std::move(message), offset);
}

bool same_name(std::string_view a, std::string_view b) { return ascii_upper(a) == ascii_upper(b); }

// SQL folds the case of ASCII letters only, in names and in LIKE alike: each
// letter becomes a class of its two cases, everything else matches itself.
std::string ascii_caseless(std::string_view text) {
    std::string out;
    for (char c : text) {
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        if (upper != lower)
            out += std::string("[") + upper + lower + "]";
        else
            out += escape_regex_text(std::string_view(&c, 1));
    }
    return out;
}

// A step matching a table or column name as SQL does; "\z" since "$" also
// matches before a final line break.
std::string name_step(std::string_view name) { return "(/^" + ascii_caseless(name) + "\\z/)"; }

// The cell of the row at hand. A NULL cell is no node, so a comparison with it
// holds for no value, as in SQL.
std::string cell(std::string_view name) { return "/" + name_step(name) + "::"; }

// "(" glued to "/" would open a regular-expression literal.
std::string group_of(const std::string& inner) { return (inner.starts_with("/") ? "( " : "(") + inner + ")"; }
std::string not_null(const std::string& operand) { return operand + " != null"; }
std::string is_null(const std::string& operand) { return "!" + group_of(not_null(operand)); }

// How SQLite converts a literal compared with a column, by the column's
// declared type: INTEGER, REAL and NUMERIC read a text that spells a number
// as the number, TEXT writes a number as a text, BLOB (no type) leaves it.
// Unknown where the caller gave no schema.
enum class Affinity { Unknown, Text, Numeric, Blob };

Affinity affinity_of(std::string_view declared) {
    const std::string type = ascii_upper(declared);
    const auto has = [&](std::string_view part) { return type.find(part) != std::string::npos; };
    if (has("INT")) return Affinity::Numeric;
    if (has("CHAR") || has("CLOB") || has("TEXT")) return Affinity::Text;
    if (has("BLOB") || type.empty()) return Affinity::Blob;
    return Affinity::Numeric;
}

// One table of the query, and where the caller gave a schema, its columns.
struct TableRef {
    std::string name;  // as the query writes it
    const SourceTable* source = nullptr;
};

struct Scope {
    const SqlSelect& select;
    // The joined table's columns, in the order met: the record each pair
    // carries holds them as fields c1, c2, ...
    std::vector<std::string> joined;
    TableRef from, join;
    // Whether the query reads each of them (the ON column is listed first either way).
    std::vector<bool> joined_read;
};

enum class Side { From, Joined };

// The table as the schema names it, or SQLite's error where it has none.
Translated<TableRef> table_ref(const SourceSchema* schema, const std::string& name) {
    if (!schema) return TableRef{name, nullptr};
    for (const SourceTable& table : schema->tables)
        if (same_name(table.name, name)) return TableRef{name, &table};
    return std::unexpected(TranslateError::missing("no such table: " + name));
}

// The step to the table's rows' parent: the name the schema has, or a
// pattern of either case where none was given.
Translated<std::string> table_step(const TableRef& table) {
    if (!table.source) return name_step(table.name);
    return step_name(table.source->name);
}

// The column's place in its table, where a schema was given.
Translated<std::optional<std::size_t>> column_index(const TableRef& table, const SqlColumn& column) {
    if (!table.source) return std::optional<std::size_t>();
    const std::vector<std::string>& columns = table.source->columns;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (same_name(columns[i], column.name)) return std::optional<std::size_t>(i);
    // SQLite answers these for a table with a rowid though no column bears them.
    for (std::string_view rowid : {"rowid", "oid", "_rowid_"})
        if (same_name(column.name, rowid))
            return std::unexpected(translate_sql_unsupported("the rowid column " + column.name, column.offset));
    const std::string written = column.qualifier ? *column.qualifier + "." + column.name : column.name;
    return std::unexpected(TranslateError::missing("no such column: " + written));
}

// The cell of the row at hand. A NULL cell is no node, so a comparison with it
// holds for no value, as in SQL.
Translated<std::string> cell_in(const TableRef& table, const SqlColumn& column) {
    auto index = column_index(table, column);
    if (!index) return std::unexpected(index.error());
    if (!*index) return cell(column.name);
    auto name = step_name(table.source->columns[**index]);
    if (!name) return name;
    return "::" + *name;
}

Affinity affinity_in(const TableRef& table, const SqlColumn& column) {
    auto index = column_index(table, column);
    if (!index || !*index || table.source->declared_types.size() != table.source->columns.size())
        return Affinity::Unknown;
    return affinity_of(table.source->declared_types[**index]);
}

Translated<Side> join_side(const Scope& scope, const SqlColumn& column) {
    if (!column.qualifier)
        return std::unexpected(translate_sql_unsupported("unqualified column '" + column.name + "' in a JOIN (qualify it)", column.offset));
    const std::string& q = *column.qualifier;
    const SqlJoin& join = *scope.select.join;
    if (same_name(q, scope.select.from_table) || (scope.select.from_alias && same_name(q, *scope.select.from_alias)))
        return Side::From;
    if (same_name(q, join.table) || (join.alias && same_name(q, *join.alias))) return Side::Joined;
    return std::unexpected(translate_sql_syntax("unknown table qualifier '" + q + "'", column.offset));
}

const TableRef& side_table(const Scope& scope, Side side) { return side == Side::From ? scope.from : scope.join; }

Translated<std::string> joined_field(Scope& scope, const SqlColumn& column) {
    if (auto index = column_index(scope.join, column); !index) return std::unexpected(index.error());
    std::size_t i = 0;
    while (i < scope.joined.size() && !same_name(scope.joined[i], column.name)) ++i;
    if (i == scope.joined.size()) {
        scope.joined.push_back(column.name);
        scope.joined_read.push_back(false);
    }
    scope.joined_read[i] = true;
    return "c" + std::to_string(i + 1);
}

Translated<std::string> column_text(const SqlColumn& column, Scope& scope) {
    if (!scope.select.join) return cell_in(scope.from, column);
    auto side = join_side(scope, column);
    if (!side) return std::unexpected(side.error());
    if (*side == Side::From) return cell_in(scope.from, column);
    auto field = joined_field(scope, column);
    if (!field) return field;
    return "$.j:" + *field;
}

Affinity column_affinity(const SqlColumn& column, const Scope& scope) {
    if (!scope.select.join) return affinity_in(scope.from, column);
    auto side = join_side(scope, column);
    if (!side) return Affinity::Unknown;
    return affinity_in(side_table(scope, *side), column);
}

// SQLite's own blanks: the space and the controls from tab to carriage return.
bool sqlite_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The number SQLite reads a text as where a column of numbers meets it: blanks
// around, a sign, digits with a point, an exponent; anything else leaves a
// text ('0x8', '1,000', '8 kg'). Written as the query reads a number.
std::optional<std::string> sqlite_number(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && sqlite_blank(text[begin])) ++begin;
    while (end > begin && sqlite_blank(text[end - 1])) --end;
    std::string t(text.substr(begin, end - begin));
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0;
    bool integer = true;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        integer = false;
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        integer = false;
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const std::size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        if (i == from) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    if (t[0] == '+') t.erase(0, 1);
    // An integer that fits in 64 bits stays one, exactly, as SQLite keeps it; a longer one
    // SQLite reads as a real.
    std::int64_t whole = 0;
    if (integer && std::from_chars(t.data(), t.data() + t.size(), whole).ec == std::errc{})
        return std::to_string(whole);
    const double read = std::strtod(t.c_str(), nullptr);
    if (!std::isfinite(read)) return std::nullopt;
    const std::string out = written_number(read);
    return out == "-0" ? std::string("0") : out;
}

// The text SQLite makes of a number literal where a column of texts meets it:
// an integer as its digits, a real as up to 15 significant digits, "8.0" for 8.0.
Translated<std::string> sqlite_text_of_number(const SqlValue& value) {
    const std::string& n = value.text;
    if (n.find_first_of(".eE") == std::string::npos) {
        std::int64_t whole = 0;
        const auto read = std::from_chars(n.data() + (n.starts_with('+') ? 1 : 0), n.data() + n.size(), whole);
        if (read.ec != std::errc{} || read.ptr != n.data() + n.size())
            return std::unexpected(
                translate_sql_unsupported("the number " + n + " (beyond a 64-bit integer)", value.offset));
        return std::to_string(whole);
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", std::strtod(n.c_str(), nullptr));
    std::string out = buffer;
    if (out.find_first_of("eEni") != std::string::npos)
        return std::unexpected(translate_sql_unsupported(
            "the number " + n + " beside a text (SQLite writes it with an exponent)", value.offset));
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

// Whether an operand holds a text rather than a number: its JSON is quoted.
std::string is_text(const std::string& operand) { return group_of(operand + " | json") + " == (/^\"/)"; }

// Texts compared as SQLite compares them, character by character: a letter
// before each keeps the engine from reading either as a number or a date.
std::string as_text(const std::string& operand) { return "\"x${" + operand + "}\""; }

// A value that orders as SQLite orders it: a text as a text (every number
// before it, as the engine sorts), a number as a number, NULL as NULL.
std::string tagged_text(const std::string& operand) {
    return "(" + is_text(operand) + " ? " + as_text(operand) + " : " + operand + ")";
}

// The same as a sort or group key, which may not be NULL.
std::string keyed_text(const std::string& operand) {
    return "(" + is_text(operand) + " ? " + as_text(operand) + " : " + group_of(operand + " ?? 0") + ")";
}

bool order_op(std::string_view op) { return op != "=" && op != "!="; }

// Whether `op` holds between values of two kinds SQLite orders apart (every
// number before every text), the left one being the later kind or not.
std::string_view kind_order(std::string_view op, bool left_later) {
    const bool holds = op == "!=" || (left_later ? op == ">" || op == ">=" : op == "<" || op == "<=");
    return holds ? "true" : "false";
}

// A text cell compared with a text, character by character.
std::string texts_compared(const std::string& operand, const std::string& op, const std::string& text) {
    if (order_op(op)) return as_text(operand) + " " + op + " " + literal_text("x" + text);
    // Beside a text the engine reads as no number, "=" compares a text's
    // bytes (and takes the source's own filter); else "==" matches it whole.
    const bool read_as_number = value_to_number(Value::make_text(text)).has_value();
    const std::string same = operand + (read_as_number ? " == " : " = ") + literal_text(text);
    return op == "=" ? same : "!" + group_of(same);
}

// Fails the run where SQLite's answer hangs on a column's declared type and
// the translation was given no schema to read it from.
std::string undeclared(const SqlColumn& column) {
    std::string name;
    for (char c : column.name)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') name += c;
    return "\"${null:?SQLite compares a text with a number in column " + name +
           " by its declared type, which translate reads only from the database given as doc}\"";
}

// A cell or register compared with a literal, as SQLite compares a column
// with one: the literal first takes the column's affinity (a column of
// numbers reads a text that spells a number as the number, a column of
// texts writes a number as a text), then every number sorts before every
// text. A column of texts holds only texts; the others may hold both.
Translated<std::string> compared_with_literal(const std::string& operand, const std::string& op, const SqlValue& value,
                                              Affinity affinity, const SqlColumn& column) {
    if (value.kind == SqlValue::Kind::Null) return std::string("false");
    std::optional<std::string> number, text;
    if (value.kind == SqlValue::Kind::String) {
        if (affinity == Affinity::Numeric) number = sqlite_number(value.text);
        if (!number) text = value.text;
    } else if (affinity == Affinity::Text) {
        auto written = sqlite_text_of_number(value);
        if (!written) return std::unexpected(written.error());
        text = *written;
    } else {
        number = value.text;
    }
    if (affinity == Affinity::Text) return texts_compared(operand, op, *text);
    const std::string kind = is_text(operand);
    if (number) {
        const std::string with_text =
            affinity == Affinity::Unknown ? undeclared(column) : std::string(kind_order(op, true));
        return "(" + kind + " ? " + with_text + " : " + operand + " " + op + " " + *number + ")";
    }
    // No number equals a text that spells none, so equality needs no kind test (and keeps the engine's fast roads).
    if (op == "=" && !sqlite_number(*text)) return texts_compared(operand, op, *text);
    // Without a schema a number cell beside a text that spells a number
    // compares as a number (a column of numbers) or before it (no type).
    const std::string with_number = affinity == Affinity::Unknown && sqlite_number(*text)
                                        ? undeclared(column)
                                        : std::string(kind_order(op, false));
    return "(" + kind + " ? " + texts_compared(operand, op, *text) + " : " + with_number + ")";
}

// A whole text that a column of numbers reads as a number, white space around it allowed.
constexpr std::string_view whole_number = R"(^[ \t\n\x0b\f\r]*[-+]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][-+]?[0-9]+)?[ \t\n\x0b\f\r]*\z)";

// Whether SQLite compares two columns without converting either: both of
// known types, and both or neither reading numbers.
bool converts_nothing(Affinity left, Affinity right) {
    return left != Affinity::Unknown && right != Affinity::Unknown &&
           (left == Affinity::Numeric) == (right == Affinity::Numeric);
}

// Two columns: two texts compare as texts. Where one column reads numbers
// (INTEGER, REAL, NUMERIC) and the other does not, or where the types are
// not known, a text beside a number is read as a number where it spells
// one whole, as SQLite reads it for the number's column; any other text
// orders after every number. Two columns of one kind convert nothing: every
// number orders before every text. Else the two compare as the engine
// compares them. A column of texts beside an untyped one would compare the
// untyped one's numbers written as SQLite writes them: that is refused.
Translated<std::string> compared_columns(const std::string& left, const std::string& op, const std::string& right,
                                         Affinity left_affinity, Affinity right_affinity, std::size_t offset) {
    const bool reads_numbers = !converts_nothing(left_affinity, right_affinity);
    if (!reads_numbers && left_affinity != right_affinity)
        return std::unexpected(translate_sql_unsupported(
            "a comparison of a TEXT column with an untyped one (SQLite compares the untyped one's numbers as it "
            "writes them)",
            offset));
    // A text that counts as a text beside the other column's number.
    const auto word = [&](const std::string& operand) {
        if (!reads_numbers) return is_text(operand);
        return "(" + is_text(operand) + " && !" + group_of(operand + " == (/" + std::string(whole_number) + "/)") + ")";
    };
    // Where only `left` is a text that is no number, it is the greater.
    const std::string left_greater = (op == ">" || op == ">=" || op == "!=") ? "true" : "false";
    const std::string right_greater = (op == "<" || op == "<=" || op == "!=") ? "true" : "false";
    return "((" + is_text(left) + " && " + is_text(right) + ") ? " + as_text(left) + " " + op + " " + as_text(right) +
           " : " + word(left) + " ? " + left_greater + " : " + word(right) + " ? " + right_greater + " : " + left + " " +
           op + " " + right + ")";
}

Translated<std::string> like_regex(const std::string& pattern, std::size_t offset, Translation& out) {
    const std::size_t begin = pattern.find_first_not_of('%');
    const std::string core =
        begin == std::string::npos ? "" : pattern.substr(begin, pattern.find_last_not_of('%') - begin + 1);
    if (core.find_first_of("%_") != std::string::npos)
        return std::unexpected(
            translate_sql_unsupported("LIKE pattern '" + pattern + "' (only simple %x%, x%, %x forms translate)", offset));
    out.add_note(like_note);
    const bool leading = !pattern.empty() && pattern.front() == '%';
    const bool trailing = !pattern.empty() && pattern.back() == '%';
    // "(//)" would read as no pattern: "%" alone matches from the start.
    const std::string body = std::string(leading ? "" : "^") + ascii_caseless(core) + (trailing ? "" : "\\z");
    return "(/" + (body.empty() ? "^" : body) + "/)";
}

// SQL keeps a row where its condition is true; NULL makes a comparison
// neither true nor false, and NOT of NULL is NULL. So each condition is
// built in two forms: where it is true (`want`) and where it is false.
Translated<Condition> truth_of(const SqlCondition& condition, bool want, Scope& scope, Translation& out);

// `operand op right`, the two sides read as the query writes them.
Translated<Condition> compared_texts(const std::string& operand, std::string_view op, const std::string& right) {
    auto left = left_operand_of(operand);
    if (!left) return std::unexpected(left.error());
    auto other = left_operand_of(right);
    if (!other) return std::unexpected(other.error());
    auto code = compare_op_of(op);
    if (!code) return std::unexpected(code.error());
    return comparison(std::move(*left), *code, std::move(*other));
}

// A NULL cell is no node: it is null, and every other value is not.
Translated<Condition> present(const std::string& operand) { return compared_texts(operand, "!=", "null"); }

Translated<Condition> absent(const std::string& operand) {
    auto there = present(operand);
    if (!there) return there;
    return negation(std::move(*there));
}

Translated<Condition> all_of_parts(std::vector<Condition> parts) {
    if (parts.empty()) return truth(true);
    Condition out = std::move(parts.front());
    for (std::size_t i = 1; i < parts.size(); ++i) out = all_of(std::move(out), std::move(parts[i]));
    return out;
}

// The conditions that each must hold where a comparison is true: at the top
// of a WHERE each filters on its own.
Translated<std::vector<Condition>> parts_of(std::vector<Translated<Condition>> parts) {
    std::vector<Condition> out;
    for (Translated<Condition>& part : parts) {
        if (!part) return std::unexpected(part.error());
        out.push_back(std::move(*part));
    }
    return out;
}

// The number a literal compared with the column stands for where SQL orders the two as numbers
// beside texts: a number, or in a column of numbers a text that spells one; none elsewhere.
std::optional<std::string> ordered_number(const SqlCondition& condition, const Scope& scope) {
    const SqlValue& value = condition.values.front();
    const Affinity affinity = column_affinity(condition.column, scope);
    if (value.kind == SqlValue::Kind::Number && (affinity == Affinity::Numeric || affinity == Affinity::Blob))
        return value.text;
    if (value.kind == SqlValue::Kind::String && affinity == Affinity::Numeric) return sqlite_number(value.text);
    return std::nullopt;
}

// A cell compared with a number as SQL orders them: NULL holds for nothing, every text (and
// blob) is greater than every number, numbers compare as numbers. Written as one condition of
// the form the engine hands to a source that compares so itself, whatever the column holds.
Translated<Condition> ordered_with_number(const std::string& operand, std::string_view op, const std::string& number) {
    const std::string compared = "(" + is_text(operand) + " ? " + std::string(kind_order(op, true)) + " : " + operand +
                                 " " + std::string(op) + " " + number + ")";
    if (op != "!=") return condition_of(compared);
    return condition_of(not_null(operand) + " && " + compared);
}

// The comparison that holds where `op` is false between two values SQL orders totally.
std::string_view inverse_op(std::string_view op) {
    if (op == "=") return "!=";
    if (op == "!=") return "=";
    if (op == "<") return ">=";
    if (op == "<=") return ">";
    if (op == ">") return "<=";
    return "<";
}

Translated<std::vector<Condition>> compare_parts(const SqlCondition& condition, Scope& scope) {
    const SqlValue& value = condition.values.front();
    auto left = column_text(condition.column, scope);
    if (!left) return std::unexpected(left.error());
    if (value.kind == SqlValue::Kind::Null) return std::vector<Condition>{truth(false)};
    if (value.kind == SqlValue::Kind::Column) {
        auto right = column_text(value.column, scope);
        if (!right) return std::unexpected(right.error());
        auto both_columns = compared_columns(*left, condition.op, *right, column_affinity(condition.column, scope),
                                             column_affinity(value.column, scope), value.offset);
        if (!both_columns) return std::unexpected(both_columns.error());
        return parts_of({present(*left), present(*right), condition_of(*both_columns)});
    }
    const Affinity affinity = column_affinity(condition.column, scope);
    const std::string& op = condition.op;
    if (const std::optional<std::string> number = ordered_number(condition, scope))
        return parts_of({ordered_with_number(*left, op, *number)});
    // No number equals a text that spells none, a column of texts holds only texts, and a NULL cell equals nothing.
    if (op == "=" && affinity == Affinity::Text && value.kind == SqlValue::Kind::Number) {
        auto written = sqlite_text_of_number(value);
        if (!written) return std::unexpected(written.error());
        return parts_of({condition_of(texts_compared(*left, op, *written))});
    }
    if (value.kind == SqlValue::Kind::String && op == "=" &&
        (affinity == Affinity::Text || (affinity != Affinity::Unknown && !sqlite_number(value.text))))
        return parts_of({condition_of(texts_compared(*left, op, value.text))});
    auto with_literal = compared_with_literal(*left, op, value, affinity, condition.column);
    if (!with_literal) return std::unexpected(with_literal.error());
    return parts_of({present(*left), condition_of(*with_literal)});
}

Translated<Condition> compare_truth(const SqlCondition& condition, bool want, Scope& scope) {
    if (want) {
        auto parts = compare_parts(condition, scope);
        if (!parts) return std::unexpected(parts.error());
        return all_of_parts(std::move(*parts));
    }
    const SqlValue& value = condition.values.front();
    auto left = column_text(condition.column, scope);
    if (!left) return std::unexpected(left.error());
    if (value.kind == SqlValue::Kind::Null) return truth(false);
    // NOT of a comparison SQL orders totally is its inverse, a NULL cell holding for neither.
    if (const std::optional<std::string> number = ordered_number(condition, scope))
        return ordered_with_number(*left, inverse_op(condition.op), *number);
    auto guards = present(*left);
    if (!guards) return guards;
    std::string compared_text;
    if (value.kind == SqlValue::Kind::Column) {
        auto right = column_text(value.column, scope);
        if (!right) return std::unexpected(right.error());
        auto guard = present(*right);
        if (!guard) return guard;
        guards = all_of(std::move(*guards), std::move(*guard));
        auto both_columns = compared_columns(*left, condition.op, *right, column_affinity(condition.column, scope),
                                             column_affinity(value.column, scope), value.offset);
        if (!both_columns) return std::unexpected(both_columns.error());
        compared_text = *both_columns;
    } else {
        auto with_literal =
            compared_with_literal(*left, condition.op, value, column_affinity(condition.column, scope), condition.column);
        if (!with_literal) return std::unexpected(with_literal.error());
        compared_text = *with_literal;
    }
    auto held = condition_of(compared_text);
    if (!held) return held;
    return all_of(std::move(*guards), negation(std::move(*held)));
}

Translated<Condition> in_truth(const SqlCondition& condition, bool want, Scope& scope) {
    auto left = column_text(condition.column, scope);
    if (!left) return std::unexpected(left.error());
    auto guards = present(*left);
    if (!guards) return guards;
    std::optional<Condition> any;
    bool null_member = false;
    for (const SqlValue& value : condition.values) {
        if (value.kind == SqlValue::Kind::Null) {
            null_member = true;
            continue;
        }
        std::string equal;
        if (value.kind == SqlValue::Kind::Column) {
            auto item = column_text(value.column, scope);
            if (!item) return std::unexpected(item.error());
            auto guard = present(*item);
            if (!guard) return guard;
            guards = all_of(std::move(*guards), std::move(*guard));
            auto both_columns = compared_columns(*left, "=", *item, column_affinity(condition.column, scope),
                                                 column_affinity(value.column, scope), value.offset);
            if (!both_columns) return std::unexpected(both_columns.error());
            equal = *both_columns;
        } else {
            auto item = compared_with_literal(*left, "=", value, column_affinity(condition.column, scope), condition.column);
            if (!item) return std::unexpected(item.error());
            equal = *item;
        }
        auto member = condition_of(equal);
        if (!member) return member;
        any = any ? any_of(std::move(*any), std::move(*member)) : std::move(*member);
    }
    // A NULL member makes the test NULL for every value it does not hold.
    if (!any || (!want && null_member)) return truth(false);
    return all_of(std::move(*guards), want ? std::move(*any) : negation(std::move(*any)));
}

Translated<Condition> truth_of(const SqlCondition& condition, bool want, Scope& scope, Translation& out) {
    switch (condition.kind) {
        case CK::Compare: return compare_truth(condition, want, scope);
        case CK::AggregateCompare:
            return std::unexpected(
                translate_sql_unsupported("an aggregate in WHERE (SQL puts it in HAVING)", condition.aggregate.offset));
        case CK::IsNull: {
            auto column = column_text(condition.column, scope);
            if (!column) return std::unexpected(column.error());
            return condition.is_null == want ? absent(*column) : present(*column);
        }
        case CK::In: return in_truth(condition, want, scope);
        case CK::And:
        case CK::Or: {
            auto left = truth_of(*condition.left, want, scope, out);
            if (!left) return left;
            auto right = truth_of(*condition.right, want, scope, out);
            if (!right) return right;
            // Not AND is OR of the falsehoods, and the other way round.
            if ((condition.kind == CK::And) == want) return all_of(std::move(*left), std::move(*right));
            return any_of(std::move(*left), std::move(*right));
        }
        case CK::Not: return truth_of(*condition.left, !want, scope, out);
        case CK::Like: {
            auto column = column_text(condition.column, scope);
            if (!column) return std::unexpected(column.error());
            auto pattern = like_regex(condition.pattern, condition.pattern_offset, out);
            if (!pattern) return std::unexpected(pattern.error());
            auto guard = present(*column);
            if (!guard) return guard;
            auto matched = condition_of(*column + " == " + *pattern);
            if (!matched) return matched;
            return all_of(std::move(*guard), want ? std::move(*matched) : negation(std::move(*matched)));
        }
    }
    return truth(false);
}

// A whole number of rows; "2.5" or "1." would be read as something else.
Translated<std::string> limit_text(const SqlSelect& select) {
    if (!select.limit) return std::string();
    const std::string& limit = *select.limit;
    if (limit.find('.') != std::string::npos)
        return std::unexpected(translate_sql_unsupported("LIMIT " + limit + " (a whole number of rows)", select.limit_offset));
    return " @| [.." + limit + "]";
}

// SQLite sorts NULL before every value ascending, after every value
// descending; the engine's order puts nulls last, so a first key tells them.
// top keeps every item, greatest first, as the items themselves (a reverse
// would hand on their names).
std::string ordered_by(const std::string& keys, bool descending) {
    return descending ? " @| top(9223372036854775807; " + keys + ")" : " @| sort_by(" + keys + ")";
}

std::string order_text(const std::string& key, bool descending) {
    return ordered_by(group_of(not_null(key)) + "; " + keyed_text(key), descending);
}

std::string_view command_name(AK kind) {
    switch (kind) {
        case AK::CountStar:
        case AK::Count: return "count";
        case AK::Sum: return "sum";
        case AK::Avg: return "mean";
        case AK::Min: return "min";
        case AK::Max: return "max";
    }
    return "count";
}

// The call as SQL writes it: COUNT(*), SUM(Total).
std::string aggregate_call(const SqlAggregate& aggregate) {
    static constexpr std::string_view names[] = {"COUNT", "COUNT", "SUM", "AVG", "MIN", "MAX"};
    const std::string argument = aggregate.column ? aggregate.column->name : "*";
    return std::string(names[static_cast<int>(aggregate.kind)]) + "(" + argument + ")";
}

std::string aggregate_label(const SqlSelectItem& item) { return item.alias ? *item.alias : aggregate_call(item.aggregate); }

// The HAVING comparison over the group's registers: the aggregate in $.a,
// the key's value in $.v, with $.kn set for the NULL key's group.
Translated<std::string> having_text(const SqlCondition& condition, const SqlAggregate& aggregate,
                                    std::string_view aggregate_name, const SqlColumn& key,
                                    std::string_view key_name, Affinity key_affinity) {
    std::string guarded;
    if (condition.kind == CK::Compare) {
        if (same_name(condition.column.name, aggregate_name)) {
            guarded = "$.a";
        } else if (same_name(condition.column.name, key.name) || same_name(condition.column.name, key_name)) {
            guarded = "$.v";
        } else {
            return std::unexpected(
                translate_sql_unsupported("the HAVING column '" + condition.column.name + "' (name the aggregate or the group key)",
                                          condition.column.offset));
        }
    } else if (condition.kind == CK::AggregateCompare) {
        const SqlAggregate& named = condition.aggregate;
        const bool same_column = named.column.has_value() == aggregate.column.has_value() &&
                                 (!named.column || same_name(named.column->name, aggregate.column->name));
        if (named.kind != aggregate.kind || !same_column)
            return std::unexpected(
                translate_sql_unsupported("HAVING refers to an aggregate not in the select list", named.offset));
        guarded = "$.a";
    } else {
        return std::unexpected(translate_sql_unsupported("HAVING translates for a single comparison", condition.offset));
    }
    const SqlValue& value = condition.values.front();
    if (value.kind == SqlValue::Kind::Column)
        return std::unexpected(translate_sql_unsupported("HAVING compares against a literal", value.offset));
    if (value.kind == SqlValue::Kind::Null) return std::string("false");
    // An aggregate's value has no affinity, so the literal stays as written; the key compares as its column.
    auto compared = compared_with_literal(guarded, condition.op, value,
                                          guarded == "$.a" ? Affinity::Blob : key_affinity, key);
    if (!compared) return compared;
    const std::string guard = guarded == "$.v" ? "$.kn = false" : not_null(guarded);
    return guard + " && " + *compared;
}

// The number a text begins with, as SQLite reads it in SUM and AVG.
constexpr std::string_view number_prefix = R"(^[ \t\n\x0b\f\r]*[-+]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][-+]?[0-9]+)?)";
constexpr std::string_view number_prefix_group =
    R"(^[ \t\n\x0b\f\r]*([-+]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][-+]?[0-9]+)?))";

// The aggregate's value over a group's members, from what each member carries.
struct AggregateForm {
    std::string projection;  // per row, before the grouping
    std::string command;     // per group
    std::string value;       // the value it leaves, read from the topic
};

Translated<AggregateForm> aggregate_form(const SqlAggregate& aggregate, Scope& scope, Translation& out) {
    if (!aggregate.column && aggregate.kind != AK::CountStar)
        return std::unexpected(translate_sql_unsupported(aggregate_call(aggregate) + " (only COUNT takes *)", aggregate.offset));
    if (aggregate.kind == AK::CountStar) return AggregateForm{"", "count", "$_"};
    auto column = column_text(*aggregate.column, scope);
    if (!column) return std::unexpected(column.error());
    const std::string value = " | " + group_of(*column);
    // SUM and AVG read a text as SQLite does: the number it begins with, or 0.
    const std::string summed = " | " + group_of(*column) + " | (" + is_text("$_") + " ? ($_ == (/" +
                               std::string(number_prefix) + "/) ? ($_ | s/" + std::string(number_prefix_group) +
                               "[\\s\\S]*$/$1/) : 0) : $_)";
    switch (aggregate.kind) {
        case AK::Count: return AggregateForm{" | " + group_of(not_null(*column) + " ? 1 : 0"), "sum", "$_"};
        case AK::Sum: return AggregateForm{summed, "sum", "$_"};
        case AK::Avg: return AggregateForm{summed, "mean", "$_"};
        case AK::Min:
        case AK::Max:
            // min and max compare numbers only; min_by and max_by order every
            // value (here every text as a text, as SQLite does) and leave the
            // chosen ones as a list.
            return AggregateForm{value, std::string(aggregate.kind == AK::Min ? "min_by" : "max_by") + "(" + tagged_text("$_") + ")",
                                 "$_[1]"};
        case AK::CountStar: break;
    }
    return AggregateForm{"", "count", "$_"};
}

Translated<std::string> grouped_select(const SqlSelect& select, Scope& scope, Translation& out) {
    if (select.distinct)
        return std::unexpected(translate_sql_unsupported("SELECT DISTINCT with GROUP BY", select.distinct_offset));
    const SqlSelectItem* aggregate = nullptr;
    const SqlSelectItem* last_column = nullptr;
    std::size_t aggregates = 0;
    for (const SqlSelectItem& item : select.items) {
        if (item.kind == SqlSelectItem::Kind::Aggregate) {
            if (aggregates == 1)
                return std::unexpected(translate_sql_unsupported(
                    "GROUP BY translates with exactly one aggregate in the select list", item.offset));
            aggregate = &item;
            ++aggregates;
        }
    }
    if (aggregates != 1)
        return std::unexpected(translate_sql_unsupported("GROUP BY translates with exactly one aggregate in the select list",
                                                         select.group_by->offset));
    for (const SqlSelectItem& item : select.items) {
        if (item.kind == SqlSelectItem::Kind::Star)
            return std::unexpected(translate_sql_unsupported("SELECT * with GROUP BY", item.offset));
        if (item.kind != SqlSelectItem::Kind::Column) continue;
        if (!same_name(item.column.name, select.group_by->name))
            return std::unexpected(
                translate_sql_unsupported("the non-aggregate column '" + item.column.name + "' is not the GROUP BY key",
                                          item.offset));
        last_column = &item;
    }
    auto form = aggregate_form(aggregate->aggregate, scope, out);
    if (!form) return std::unexpected(form.error());
    auto key = column_text(*select.group_by, scope);
    if (!key) return std::unexpected(key.error());
    // The engine's group leaves out null keys; SQL keeps them as one group,
    // so the key is grouped by whether it is null and by its value. The
    // engine takes '01' and '1' for one key, SQL two texts: a text is keyed
    // (and sorted) as a text, a letter before it, and its value kept in v.
    const std::string value = group_of(*key + " ?? 0");
    std::string text = form->projection + " @| group(kn = " + group_of(is_null(*key)) + "; k = " + keyed_text(*key) + "; v = " + value +
                       ") | " + form->command + " | .a" + (form->value == "$_" ? "" : "(" + form->value + ")");
    // Unnamed, the aggregate is named in HAVING and ORDER BY by its command.
    const std::string aggregate_name = aggregate->alias ? *aggregate->alias : std::string(command_name(aggregate->aggregate.kind));
    const std::string key_name = last_column && last_column->alias ? *last_column->alias : select.group_by->name;
    if (select.having) {
        auto having = having_text(*select.having, aggregate->aggregate, aggregate_name, *select.group_by, key_name,
                                   column_affinity(*select.group_by, scope));
        if (!having) return std::unexpected(having.error());
        text += " | [" + *having + "]";
    }
    if (select.order_by) {
        const std::string& order = select.order_by->name;
        if (same_name(order, aggregate_name)) {
            text += order_text("$.a", select.descending);
        } else if (same_name(order, select.group_by->name) || same_name(order, key_name)) {
            text += ordered_by("($.kn = false); $.k", select.descending);
        } else {
            return std::unexpected(translate_sql_unsupported(
                "ORDER BY " + order + " after GROUP BY (order by the aggregate or the group key)", select.order_by->offset));
        }
    }
    auto limit = limit_text(select);
    if (!limit) return std::unexpected(limit.error());
    text += *limit;
    std::string fields;
    for (const SqlSelectItem& item : select.items) {
        if (!fields.empty()) fields += "; ";
        if (item.kind == SqlSelectItem::Kind::Aggregate)
            fields += literal_text(aggregate_label(item)) + " = $.a";
        else
            fields += literal_text(item.alias ? *item.alias : item.column.name) + " = ($.kn ? null : $.v)";
    }
    out.add_note(records_note);
    return text + " | %(" + fields + ")";
}

Translated<std::string> whole_table(const SqlSelect& select, Scope& scope, Translation& out) {
    for (const SqlSelectItem& item : select.items)
        if (item.kind != SqlSelectItem::Kind::Aggregate)
            return std::unexpected(translate_sql_unsupported("a column beside an aggregate without GROUP BY", item.offset));
    if (select.items.size() > 1)
        return std::unexpected(
            translate_sql_unsupported("more than one aggregate without GROUP BY", select.items[1].offset));
    if (select.distinct)
        return std::unexpected(translate_sql_unsupported("SELECT DISTINCT with an aggregate", select.distinct_offset));
    const SqlAggregate& aggregate = select.items.front().aggregate;
    auto form = aggregate_form(aggregate, scope, out);
    if (!form) return std::unexpected(form.error());
    std::string text;
    if (aggregate.kind == AK::Min || aggregate.kind == AK::Max) {
        // One group of every row, so that rows whose values are all NULL
        // still answer NULL; and the first of the list of what it answers,
        // so that no row at all answers NULL too, as COUNT answers 0. The
        // list reads a text that spells a number as the number: a text
        // goes into it with a letter before it, taken away after.
        text = form->projection + " @| group(g = 1) | " + form->command + " | " + form->value + " | " + tagged_text("$_") +
               " @| # | $_[1] | (" + is_text("$_") + " ? ($_ | s/^x//) : $_)";
    } else {
        if (aggregate.column) {
            auto column = column_text(*aggregate.column, scope);
            if (!column) return std::unexpected(column.error());
            // Over the whole table the NULLs are left out first: COUNT counts
            // the rest, and SUM or AVG of nothing is null.
            text = " | [" + not_null(*column) + "]" + (aggregate.kind == AK::Count ? "" : form->projection);
        }
        text += " @| " + (aggregate.kind == AK::Count ? std::string("count") : form->command);
    }
    auto limit = limit_text(select);
    if (!limit) return std::unexpected(limit.error());
    return text + *limit;
}

// The rows of a join are pairs, and a node stands for one row of one table.
Translated<void> check_star_qualifier(const SqlSelectItem& item, const Scope& scope) {
    if (scope.select.join) {
        const std::string star = item.column.qualifier ? *item.column.qualifier + ".*" : "SELECT *";
        return std::unexpected(translate_sql_unsupported(star + " in a JOIN (name the columns)", item.offset));
    }
    if (!item.column.qualifier) return {};
    const std::string& q = *item.column.qualifier;
    if (same_name(q, scope.select.from_table) || (scope.select.from_alias && same_name(q, *scope.select.from_alias)))
        return {};
    return std::unexpected(translate_sql_syntax("unknown table qualifier '" + q + "'", item.column.offset));
}

// ORDER BY may name a result column by its alias.
const SqlColumn& order_column(const SqlSelect& select) {
    const SqlColumn& order = *select.order_by;
    if (order.qualifier) return order;
    for (const SqlSelectItem& item : select.items)
        if (item.kind == SqlSelectItem::Kind::Column && item.alias && same_name(*item.alias, order.name))
            return item.column;
    return order;
}

Translated<std::string> rows(const SqlSelect& select, Scope& scope, Translation& out) {
    std::string text;
    if (select.order_by) {
        auto key = column_text(order_column(select), scope);
        if (!key) return std::unexpected(key.error());
        text += order_text(*key, select.descending);
    }
    auto limit = limit_text(select);
    if (!limit) return std::unexpected(limit.error());
    if (select.distinct) {
        if (select.items.size() > 1)
            return std::unexpected(
                translate_sql_unsupported("SELECT DISTINCT translates for a single column", select.distinct_offset));
        if (select.items.front().kind == SqlSelectItem::Kind::Star)
            return std::unexpected(translate_sql_unsupported("SELECT DISTINCT *", select.distinct_offset));
        auto column = column_text(select.items.front().column, scope);
        if (!column) return std::unexpected(column.error());
        // One row for each value as SQL tells values apart ('01' and '1' are two), NULL among them.
        return text + " @| group(kn = " + group_of(is_null(*column)) + "; k = " + keyed_text(*column) +
               "; v = " + group_of(*column + " ?? 0") + ") | count | ($.kn ? null : $.v)" + *limit;
    }
    text += *limit;
    if (select.items.size() == 1 && select.items.front().kind == SqlSelectItem::Kind::Star) {
        if (auto star = check_star_qualifier(select.items.front(), scope); !star) return std::unexpected(star.error());
        out.add_note(star_note);
        return text;
    }
    std::string fields;
    for (const SqlSelectItem& item : select.items) {
        if (item.kind == SqlSelectItem::Kind::Star)
            return std::unexpected(translate_sql_unsupported("mixing * with named columns", item.offset));
        auto column = column_text(item.column, scope);
        if (!column) return std::unexpected(column.error());
        if (!fields.empty()) fields += "; ";
        // A joined table's column keeps its qualifier: the two tables may
        // share a column name, and a record holds each name once.
        const std::string name = item.alias                         ? *item.alias
                                 : column->starts_with("$.j:") ? item.column.qualifier.value_or("") + "." + item.column.name
                                                                    : item.column.name;
        fields += literal_text(name) + " = " + *column;
    }
    out.add_note(records_note);
    return text + " | %(" + fields + ")";
}

// Every pair of a FROM row and a joined row whose ON columns are equal and
// not NULL: each FROM row is taken once per joined row that matches it,
// carrying that row's columns as a record in the register j.
Translated<std::string> join_head(const SqlSelect& select, Scope& scope) {
    const SqlJoin& join = *select.join;
    auto side = join_side(scope, join.on_left);
    if (!side) return std::unexpected(side.error());
    const SqlColumn& from_column = *side == Side::From ? join.on_left : join.on_right;
    const SqlColumn& joined_column = *side == Side::From ? join.on_right : join.on_left;
    // The joined row's columns as the record's fields, each cell read after `row`.
    const auto fields_of = [&](const std::string& row, bool read_only) -> Translated<std::string> {
        std::string fields;
        for (std::size_t i = 0; i < scope.joined.size(); ++i) {
            if (read_only && !scope.joined_read[i]) continue;
            auto joined_cell = cell_in(scope.join, SqlColumn{scope.joined[i], std::nullopt, 0});
            if (!joined_cell) return joined_cell;
            fields += (fields.empty() ? "c" : "; c") + std::to_string(i + 1) + " = " + row + *joined_cell;
        }
        return fields;
    };
    auto fields = fields_of("", false);
    if (!fields) return fields;
    // A FROM row whose ON column is NULL meets no row; the others meet the
    // joined rows whose cell equals theirs, a NULL cell being no value.
    auto from = cell_in(scope.from, from_column);
    if (!from) return from;
    // Two texts match as texts, as in WHERE.
    auto joined = cell_in(scope.join, joined_column);
    if (!joined) return joined;
    auto from_step = table_step(scope.from);
    if (!from_step) return from_step;
    auto join_step = table_step(scope.join);
    if (!join_step) return join_step;
    const Affinity joined_affinity = affinity_in(scope.join, joined_column);
    const Affinity from_affinity = affinity_in(scope.from, from_column);
    auto equal = compared_columns(*joined, "=", "$.on", joined_affinity, from_affinity, join.offset);
    if (!equal) return equal;
    const std::string pairs = " | [$_ != null] | .j($_)";
    const std::string head = "/" + *from_step + "/*[" + not_null(*from) + "] | ";
    if (!scope.from.source || !scope.join.source)
        return head + ".on(" + *from + ") | (^/" + *join_step + "/*[" + not_null(*joined) + " && " + *equal +
               "] | %(" + *fields + "))" + pairs;
    // A joined column that is its table's rowid holds an integer in every
    // row, each in one row: a FROM row finds its one match by key. Of the
    // FROM cells the engine takes for that integer, SQLite keeps the numbers,
    // and in a column that does not read numbers the texts that spell one
    // whole, as it converts them (in one that does, a text spells none).
    auto joined_index = column_index(scope.join, joined_column);
    if (!joined_index) return std::unexpected(joined_index.error());
    if (*joined_index && scope.join.source->rowid_key == **joined_index && from_affinity != Affinity::Unknown) {
        const std::string numbers = from_affinity == Affinity::Numeric
                                        ? "!" + group_of(is_text(*from))
                                        : "(" + is_text(*from) + " ? " + *from + " == (/" + std::string(whole_number) +
                                              "/) : true)";
        // The record holds the joined columns the query reads, and is left out where it reads none.
        auto matched = fields_of("$$1", true);
        if (!matched) return matched;
        return "/" + *from_step + "/*[" + not_null(*from) + "][" + numbers + "] <=> /" + *join_step + "/*[" + *joined +
               " = _" + *from + "]" + (matched->empty() ? "" : " | .j(%(" + *matched + "))");
    }
    // Where both tables' names are known, the joined rows whose cell the
    // engine takes for equal are found through an index of the joined
    // column, built once; of those, SQLite's comparison keeps its own.
    // Converting nothing, two cells are equal where they are of one kind
    // and one value: where their JSON is the same, the FROM row's written once.
    const std::string found = *from + "=>(/" + *join_step + "/*" + *joined + ")";
    if (converts_nothing(joined_affinity, from_affinity))
        return head + ".on(" + group_of(*from + " | json") + ") | (" + found + "[" + group_of(*joined + " | json") +
               " = $.on] | %(" + *fields + "))" + pairs;
    return head + ".on(" + *from + ") | (" + found + "[" + not_null(*joined) + " && " + *equal + "] | %(" + *fields +
           "))" + pairs;
}

}  // namespace

Translated<Translation> translate_sql(std::string_view text, const SourceSchema* schema) {
    auto tokens = tokenize_sql(text);
    if (!tokens) return std::unexpected(tokens.error());
    auto select = parse_sql_select(std::move(*tokens));
    if (!select) return std::unexpected(select.error());
    if (select->having && !select->group_by)
        return std::unexpected(
            translate_sql_unsupported("HAVING without GROUP BY (a whole-table group)", select->having_offset));
    Translation out;
    auto from = table_ref(schema, select->from_table);
    if (!from) return std::unexpected(from.error());
    Scope scope{*select, {}, *from, {}, {}};
    if (select->join) {
        auto joined = table_ref(schema, select->join->table);
        if (!joined) return std::unexpected(joined.error());
        scope.join = *joined;
        // The ON column of the joined table is its record's first field.
        auto side = join_side(scope, select->join->on_left);
        if (!side) return std::unexpected(side.error());
        auto first = joined_field(scope, *side == Side::From ? select->join->on_right : select->join->on_left);
        if (!first) return std::unexpected(first.error());
        scope.joined_read.front() = false;
    }
    // Each condition of a top-level AND is a filter of its own: a chain of
    // && would count a level of the query for each link.
    std::vector<Condition> where;
    std::vector<const SqlCondition*> conjuncts;
    if (select->where_clause) conjuncts.push_back(select->where_clause.get());
    for (std::size_t i = 0; i < conjuncts.size();) {
        if (conjuncts[i]->kind != CK::And) {
            ++i;
            continue;
        }
        const SqlCondition* both = conjuncts[i];
        conjuncts[i] = both->right.get();
        conjuncts.insert(conjuncts.begin() + static_cast<std::ptrdiff_t>(i), both->left.get());
    }
    for (const SqlCondition* conjunct : conjuncts) {
        if (conjunct->kind == CK::Compare) {
            auto parts = compare_parts(*conjunct, scope);
            if (!parts) return std::unexpected(parts.error());
            for (Condition& part : *parts) where.push_back(std::move(part));
            continue;
        }
        auto condition = truth_of(*conjunct, true, scope, out);
        if (!condition) return std::unexpected(condition.error());
        where.push_back(std::move(*condition));
    }
    bool any_aggregate = false;
    for (const SqlSelectItem& item : select->items) any_aggregate |= item.kind == SqlSelectItem::Kind::Aggregate;
    Translated<std::string> shaped = select->group_by ? grouped_select(*select, scope, out)
                                     : any_aggregate  ? whole_table(*select, scope, out)
                                                      : rows(*select, scope, out);
    if (!shaped) return std::unexpected(shaped.error());
    auto stages = stages_of(*shaped);
    if (!stages) return std::unexpected(stages.error());
    Translated<Query> query;
    if (select->join) {
        auto head = join_head(*select, scope);
        if (!head) return std::unexpected(head.error());
        query = query_of(*head);
        if (!query) return std::unexpected(query.error());
        for (Condition& condition : where) query->stages.push_back(Stage{FilterStage{std::move(condition)}});
    } else {
        auto step = table_step(scope.from);
        if (!step) return std::unexpected(step.error());
        query = query_of("/" + *step + "/*");
        if (!query) return std::unexpected(query.error());
        Step* rows_step = query->branches.front().steps.back().as<Step>();
        if (!rows_step) return std::unexpected(TranslateError::unsupported("the table " + select->from_table));
        for (Condition& condition : where) rows_step->predicates.push_back(Predicate{std::move(condition)});
    }
    for (Stage& stage : *stages) query->stages.push_back(std::move(stage));
    auto translation = written(std::move(*query), std::move(out));
    if (!translation) {
        // Each group of the conditions is a level of the query; past the
        // parser's bound the query would fail only when run.
        if (select->where_clause && translation.error().message.find("nested deeper") != std::string::npos)
            return std::unexpected(translate_sql_unsupported(
                "a WHERE nested too deep (its query would nest more than 64 levels)", select->where_clause->offset));
        return std::unexpected(translation.error());
    }
    return translation;
}

}  // namespace tolvo
