#include "translate/sql/translate_sql.h"

#include "core/syntax/token.h"
#include "translate/sql/reader.h"

namespace tolvo {

namespace {

using CK = SqlCondition::Kind;
using AK = SqlAggregateKind;

constexpr std::string_view like_note = "LIKE: translated to a case-insensitive regex (SQL's default ASCII case folding)";
constexpr std::string_view join_note =
    "JOIN: existential semantics \u2014 one result row per FROM-table row, the joined table bound to its first witness";
constexpr std::string_view group_note = "GROUP BY: SQL keeps a NULL-key group; Tolvo's group drops null keys";
constexpr std::string_view star_note = "SELECT *: the result is the row nodes (their locators print)";
constexpr std::string_view records_note = "the result streams as records (JSONL), not a table";

TranslateError translate_sql_syntax(std::string message) { return TranslateError::syntax(std::move(message), std::nullopt); }
TranslateError translate_sql_unsupported(std::string message) { return TranslateError::unsupported(std::move(message)); }

bool same_name(std::string_view a, std::string_view b) { return ascii_upper(a) == ascii_upper(b); }

bool is_register_name(std::string_view text) {
    const std::u32string chars = source_chars(text);
    if (chars.empty()) return false;
    const char32_t first = chars.front();
    if (!(first == U'_' || (first < 0x80 ? is_translate_identifier_char(first) && !(first >= U'0' && first <= U'9')
                                         : is_translate_alphabetic(first))))
        return false;
    for (char32_t c : chars)
        if (!is_translate_identifier_char(c)) return false;
    return true;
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

struct Scope {
    const SqlSelect& select;
    bool in_join_bracket = false;
};

enum class Side { From, Joined };

Translated<Side> join_side(const Scope& scope, const SqlColumn& column) {
    if (!column.qualifier)
        return std::unexpected(translate_sql_unsupported("unqualified column '" + column.name + "' in a JOIN (qualify it)"));
    const std::string& q = *column.qualifier;
    const SqlJoin& join = *scope.select.join;
    if (same_name(q, scope.select.from_table) || (scope.select.from_alias && same_name(q, *scope.select.from_alias)))
        return Side::From;
    if (same_name(q, join.table) || (join.alias && same_name(q, *join.alias))) return Side::Joined;
    return std::unexpected(translate_sql_syntax("unknown table qualifier '" + q + "'"));
}

Translated<std::string> column_text(const SqlColumn& column, const Scope& scope) {
    auto step = step_name(column.name);
    if (!step) return step;
    if (!scope.select.join) return "::" + *step;
    auto side = join_side(scope, column);
    if (!side) return std::unexpected(side.error());
    if (scope.in_join_bracket) return (*side == Side::From ? "_::" : "::") + *step;
    return (*side == Side::From ? "::" : "$$1::") + *step;
}

Translated<std::string> value_text(const SqlValue& value, const Scope& scope) {
    switch (value.kind) {
        case SqlValue::Kind::String: return literal_text(value.text);
        case SqlValue::Kind::Number: return value.text;
        case SqlValue::Kind::Null: return std::string("null");
        case SqlValue::Kind::Column: return column_text(value.column, scope);
    }
    return std::string("null");
}

Translated<std::string> like_text(const SqlCondition& like, const Scope& scope, Translation& out) {
    auto column = column_text(like.column, scope);
    if (!column) return column;
    const std::string& pattern = like.pattern;
    const std::size_t begin = pattern.find_first_not_of('%');
    const std::string core =
        begin == std::string::npos ? "" : pattern.substr(begin, pattern.find_last_not_of('%') - begin + 1);
    if (core.find_first_of("%_") != std::string::npos)
        return std::unexpected(
            translate_sql_unsupported("LIKE pattern '" + pattern + "' (only simple %x%, x%, %x forms translate)"));
    out.notes.emplace_back(like_note);
    const bool leading = !pattern.empty() && pattern.front() == '%';
    const bool trailing = !pattern.empty() && pattern.back() == '%';
    return *column + " == (/(?i)" + (leading ? "" : "^") + escape_regex_text(core) + (trailing ? "" : "$") + "/)";
}

Translated<std::string> condition_text(const SqlCondition& condition, const Scope& scope, Translation& out) {
    switch (condition.kind) {
        case CK::Compare: {
            auto column = column_text(condition.column, scope);
            if (!column) return column;
            auto value = value_text(condition.values.front(), scope);
            if (!value) return value;
            return *column + " " + condition.op + " " + *value;
        }
        case CK::AggregateCompare:
            return std::unexpected(translate_sql_unsupported("an aggregate in WHERE (SQL puts it in HAVING)"));
        case CK::IsNull: {
            auto column = column_text(condition.column, scope);
            if (!column) return column;
            return *column + (condition.is_null ? " = null" : " != null");
        }
        case CK::In: {
            auto column = column_text(condition.column, scope);
            if (!column) return column;
            std::string text = "(";
            for (const SqlValue& value : condition.values) {
                auto item = value_text(value, scope);
                if (!item) return item;
                if (text.size() > 1) text += " || ";
                text += *column + " = " + *item;
            }
            return text + ")";
        }
        case CK::And:
        case CK::Or: {
            auto left = condition_text(*condition.left, scope, out);
            if (!left) return left;
            auto right = condition_text(*condition.right, scope, out);
            if (!right) return right;
            // " or " is retired in the query language: alternatives join with "||".
            if (condition.kind == CK::And) return *left + " && " + *right;
            return "(" + *left + " || " + *right + ")";
        }
        case CK::Not: {
            auto inner = condition_text(*condition.left, scope, out);
            if (!inner) return inner;
            return "!(" + *inner + ")";
        }
        case CK::Like: return like_text(condition, scope, out);
    }
    return std::string();
}

// A whole number of rows; "2.5" or "1." would be read as something else.
Translated<std::string> limit_text(const std::string& limit) {
    if (limit.find('.') != std::string::npos)
        return std::unexpected(translate_sql_unsupported("LIMIT " + limit + " (a whole number of rows)"));
    return " @| [.." + limit + "]";
}

// The ORDER BY key after an aggregate: a field of the value's node, or, given
// `key`, the key text that the grouped shape chose.
Translated<void> order_and_limit(const SqlSelect& select, Translation& out,
                                 std::optional<std::string> key = std::nullopt) {
    if (select.order_by) {
        if (!key) {
            auto step = step_name(select.order_by->name);
            if (!step) return std::unexpected(step.error());
            key = "::" + *step;
        }
        out.text += " @| sort_by(" + *key + ")";
        if (select.descending) out.text += " @| reverse";
    }
    if (select.limit) {
        auto limit = limit_text(*select.limit);
        if (!limit) return std::unexpected(limit.error());
        out.text += *limit;
    }
    return {};
}

Translated<void> aggregate_column(const SqlAggregate& aggregate, const Scope& scope, Translation& out) {
    if (!aggregate.column) return {};
    auto column = column_text(*aggregate.column, scope);
    if (!column) return std::unexpected(column.error());
    if (aggregate.kind == AK::Count) {
        out.notes.push_back("COUNT(" + aggregate.column->name + "): Tolvo count counts all; the [" + *column +
                            " != null] filter restores SQL's NULL-skipping");
        out.text += "[" + *column + " != null]";
    } else {
        out.text += " | " + *column;
    }
    return {};
}

Translated<std::string> having_literal(const SqlValue& value) {
    if (value.kind == SqlValue::Kind::Column) return std::unexpected(translate_sql_unsupported("HAVING compares against a literal"));
    if (value.kind == SqlValue::Kind::String) return literal_text(value.text);
    return value.kind == SqlValue::Kind::Null ? std::string("null") : value.text;
}

Translated<std::string> having_text(const SqlCondition& condition, const SqlAggregate& aggregate,
                                    std::string_view register_name, const SqlColumn& key,
                                    std::string_view key_register) {
    std::string left;
    if (condition.kind == CK::Compare) {
        if (same_name(condition.column.name, register_name)) {
            left = "$_";
        } else if (same_name(condition.column.name, key.name)) {
            if (!is_register_name(key_register))
                return std::unexpected(translate_sql_unsupported("the group key " + debug_quote_text(key_register) +
                                                   " in HAVING (not a plain register name)"));
            left = "$." + std::string(key_register);
        } else {
            return std::unexpected(
                translate_sql_unsupported("the HAVING column '" + condition.column.name + "' (name the aggregate or the group key)"));
        }
    } else if (condition.kind == CK::AggregateCompare) {
        const SqlAggregate& named = condition.aggregate;
        const bool same_column = named.column.has_value() == aggregate.column.has_value() &&
                                 (!named.column || same_name(named.column->name, aggregate.column->name));
        if (named.kind != aggregate.kind || !same_column)
            return std::unexpected(translate_sql_unsupported("HAVING refers to an aggregate not in the select list"));
        left = "$_";
    } else {
        return std::unexpected(translate_sql_unsupported("HAVING translates for a single comparison"));
    }
    auto right = having_literal(condition.values.front());
    if (!right) return right;
    return left + " " + condition.op + " " + *right;
}

Translated<void> grouped(const SqlSelect& select, const Scope& scope, Translation& out) {
    if (select.distinct) return std::unexpected(translate_sql_unsupported("SELECT DISTINCT with GROUP BY"));
    const SqlSelectItem* aggregate = nullptr;
    const SqlSelectItem* last_column = nullptr;
    std::size_t aggregates = 0;
    for (const SqlSelectItem& item : select.items) {
        if (item.kind == SqlSelectItem::Kind::Aggregate) {
            aggregate = &item;
            ++aggregates;
        }
    }
    if (aggregates != 1)
        return std::unexpected(translate_sql_unsupported("GROUP BY translates with exactly one aggregate in the select list"));
    for (const SqlSelectItem& item : select.items) {
        if (item.kind == SqlSelectItem::Kind::Star) return std::unexpected(translate_sql_unsupported("SELECT * with GROUP BY"));
        if (item.kind != SqlSelectItem::Kind::Column) continue;
        if (!same_name(item.column.name, select.group_by->name))
            return std::unexpected(
                translate_sql_unsupported("the non-aggregate column '" + item.column.name + "' is not the GROUP BY key"));
        last_column = &item;
    }
    out.notes.emplace_back(group_note);
    if (auto column = aggregate_column(aggregate->aggregate, scope, out); !column) return column;
    auto key = column_text(*select.group_by, scope);
    if (!key) return std::unexpected(key.error());
    const std::optional<std::string> key_alias = last_column ? last_column->alias : std::nullopt;
    out.text += " @| group(" + (key_alias ? literal_text(*key_alias) + ", " : std::string()) + *key + ")";
    const std::string_view command = command_name(aggregate->aggregate.kind);
    const std::string register_name = aggregate->alias ? *aggregate->alias : std::string(command);
    if (!is_register_name(register_name))
        return std::unexpected(translate_sql_unsupported("the aggregate alias " + debug_quote_text(register_name) +
                                           " (not a plain register name)"));
    out.text += " | " + std::string(command) + " | ." + register_name;
    if (select.having) {
        auto having = having_text(*select.having, aggregate->aggregate, register_name, *select.group_by,
                                  key_alias ? *key_alias : select.group_by->name);
        if (!having) return std::unexpected(having.error());
        out.text += " | [" + *having + "]";
    }
    out.text += " | %.";
    if (!select.order_by) return order_and_limit(select, out);
    // The group records hold only the key and the aggregate, as registers;
    // a field step would find no node to read and leave the order as it was.
    const std::string& order = select.order_by->name;
    const std::string key_register = key_alias ? *key_alias : select.group_by->name;
    const std::string* by = same_name(order, register_name) ? &register_name
                            : same_name(order, select.group_by->name) || same_name(order, key_register)
                                ? &key_register
                                : nullptr;
    if (!by || !is_register_name(*by))
        return std::unexpected(translate_sql_unsupported("ORDER BY " + debug_quote_text(order) +
                                           " after GROUP BY (order by the aggregate or the group key)"));
    return order_and_limit(select, out, "$." + *by);
}

Translated<void> whole_table(const SqlSelect& select, const Scope& scope, Translation& out) {
    if (select.items.size() > 1)
        return std::unexpected(translate_sql_unsupported("mixing aggregates and columns without GROUP BY"));
    if (select.distinct) return std::unexpected(translate_sql_unsupported("SELECT DISTINCT with an aggregate"));
    const SqlAggregate& aggregate = select.items.front().aggregate;
    if (auto column = aggregate_column(aggregate, scope, out); !column) return column;
    out.text += " @| " + std::string(command_name(aggregate.kind));
    return order_and_limit(select, out);
}

Translated<void> rows(const SqlSelect& select, const Scope& scope, Translation& out) {
    if (select.order_by) {
        auto key = column_text(*select.order_by, scope);
        if (!key) return std::unexpected(key.error());
        out.text += " @| sort_by(" + *key + ")";
        if (select.descending) out.text += " @| reverse";
    }
    if (select.distinct) {
        if (select.items.size() > 1)
            return std::unexpected(translate_sql_unsupported("SELECT DISTINCT translates for a single column"));
        if (select.items.front().kind == SqlSelectItem::Kind::Star)
            return std::unexpected(translate_sql_unsupported("SELECT DISTINCT *"));
        auto column = column_text(select.items.front().column, scope);
        if (!column) return std::unexpected(column.error());
        out.text += " | " + *column + " @| unique";
    }
    if (select.limit) {
        auto limit = limit_text(*select.limit);
        if (!limit) return std::unexpected(limit.error());
        out.text += *limit;
    }
    if (select.distinct) return {};
    if (select.items.size() == 1 && select.items.front().kind == SqlSelectItem::Kind::Star) {
        out.notes.emplace_back(star_note);
        return {};
    }
    std::string fields;
    for (const SqlSelectItem& item : select.items) {
        if (item.kind == SqlSelectItem::Kind::Star) return std::unexpected(translate_sql_unsupported("mixing * with named columns"));
        auto column = column_text(item.column, scope);
        if (!column) return std::unexpected(column.error());
        if (!fields.empty()) fields += "; ";
        if (item.alias)
            fields += literal_text(*item.alias) + " = ";
        else if (column->size() > 2 && column->starts_with("$$") && (*column)[2] >= '0' && (*column)[2] <= '9')
            fields += literal_text(item.column.qualifier.value_or("") + "." + item.column.name) + " = ";
        fields += *column;
    }
    out.text += " | %(" + fields + ")";
    out.notes.emplace_back(records_note);
    return {};
}

Translated<void> head(const SqlSelect& select, Translation& out) {
    const Scope scope{select, false};
    if (!select.join) {
        auto table = step_name(select.from_table);
        if (!table) return std::unexpected(table.error());
        out.text += "/" + *table + "/*";
        if (select.where_clause) {
            auto where = condition_text(*select.where_clause, scope, out);
            if (!where) return std::unexpected(where.error());
            out.text += "[" + *where + "]";
        }
        return {};
    }
    const SqlJoin& join = *select.join;
    auto side = join_side(scope, join.on_left);
    if (!side) return std::unexpected(side.error());
    const SqlColumn& from_column = *side == Side::From ? join.on_left : join.on_right;
    const SqlColumn& joined_column = *side == Side::From ? join.on_right : join.on_left;
    auto from_table = step_name(select.from_table);
    if (!from_table) return std::unexpected(from_table.error());
    auto joined_table = step_name(join.table);
    if (!joined_table) return std::unexpected(joined_table.error());
    auto joined_step = step_name(joined_column.name);
    if (!joined_step) return std::unexpected(joined_step.error());
    auto from_step = step_name(from_column.name);
    if (!from_step) return std::unexpected(from_step.error());
    out.text += "/" + *from_table + "/* <=> /" + *joined_table + "/*[::" + *joined_step + " = _::" + *from_step;
    if (select.where_clause) {
        auto where = condition_text(*select.where_clause, Scope{select, true}, out);
        if (!where) return std::unexpected(where.error());
        out.text += " && " + *where;
    }
    out.text += "]";
    out.notes.emplace_back(join_note);
    return {};
}

}  // namespace

Translated<Translation> translate_sql(std::string_view text) {
    auto tokens = tokenize_sql(text);
    if (!tokens) return std::unexpected(tokens.error());
    auto select = parse_sql_select(std::move(*tokens));
    if (!select) return std::unexpected(select.error());
    if (select->having && !select->group_by)
        return std::unexpected(translate_sql_unsupported("HAVING without GROUP BY (a whole-table group)"));
    Translation out;
    if (auto written = head(*select, out); !written) return std::unexpected(written.error());
    const Scope scope{*select, false};
    bool any_aggregate = false;
    for (const SqlSelectItem& item : select->items) any_aggregate |= item.kind == SqlSelectItem::Kind::Aggregate;
    Translated<void> shaped = select->group_by ? grouped(*select, scope, out)
                              : any_aggregate  ? whole_table(*select, scope, out)
                                               : rows(*select, scope, out);
    if (!shaped) return std::unexpected(shaped.error());
    return out;
}

}  // namespace tolvo
