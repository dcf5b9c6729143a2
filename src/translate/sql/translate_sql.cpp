#include "translate/sql/translate_sql.h"

#include "core/syntax/token.h"
#include "translate/sql/reader.h"

namespace tolvo {

namespace {

using CK = SqlCondition::Kind;
using AK = SqlAggregateKind;

constexpr std::string_view like_note =
    "LIKE: matched over each value's text with ASCII letters in either case, as SQLite folds them";
constexpr std::string_view order_note =
    "ORDER BY: a text that reads as a number sorts among the numbers (SQLite sorts every number before every text)";
constexpr std::string_view extreme_note =
    "MIN/MAX: over no row at all the query answers nothing (SQL: one NULL), and a text that reads as a number "
    "compares as that number";
constexpr std::string_view number_text_note =
    "a text that reads as a number or a date compares as that number or date (SQLite compares a text column's "
    "cells with a text as texts: '01' is not '1')";
constexpr std::string_view star_note = "SELECT *: the result is the row nodes (their locators print)";
constexpr std::string_view records_note =
    "the result streams as records (JSONL), not a table; each column is named as the query writes it";

TranslateError translate_sql_syntax(std::string message, std::size_t offset) {
    return TranslateError::syntax(std::move(message), offset);
}
TranslateError translate_sql_unsupported(std::string message) { return TranslateError::unsupported(std::move(message)); }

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

struct Scope {
    const SqlSelect& select;
    // The joined table's columns, in the order met: the record each pair
    // carries holds them as fields c1, c2, ...
    std::vector<std::string> joined;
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
    return std::unexpected(translate_sql_syntax("unknown table qualifier '" + q + "'", column.offset));
}

std::string joined_field(Scope& scope, const std::string& name) {
    std::size_t i = 0;
    while (i < scope.joined.size() && !same_name(scope.joined[i], name)) ++i;
    if (i == scope.joined.size()) scope.joined.push_back(name);
    return "c" + std::to_string(i + 1);
}

Translated<std::string> column_text(const SqlColumn& column, Scope& scope) {
    if (!scope.select.join) return cell(column.name);
    auto side = join_side(scope, column);
    if (!side) return std::unexpected(side.error());
    if (*side == Side::From) return cell(column.name);
    return "$.j:" + joined_field(scope, column.name);
}

// A value of a condition. The engine reads a text that spells a number or a
// date as that number or date, where SQLite compares a text column's cells
// with a text as texts.
Translated<std::string> value_text(const SqlValue& value, Scope& scope, Translation& out) {
    switch (value.kind) {
        case SqlValue::Kind::String: {
            const std::string_view text = value.text;
            const std::size_t first = text.starts_with("-") || text.starts_with("+") ? 1 : 0;
            if (first < text.size() && text[first] >= '0' && text[first] <= '9') out.add_note(number_text_note);
            return literal_text(value.text);
        }
        case SqlValue::Kind::Number: return value.text;
        case SqlValue::Kind::Null: return std::string("null");
        case SqlValue::Kind::Column: return column_text(value.column, scope);
    }
    return std::string("null");
}

Translated<std::string> like_regex(const std::string& pattern, Translation& out) {
    const std::size_t begin = pattern.find_first_not_of('%');
    const std::string core =
        begin == std::string::npos ? "" : pattern.substr(begin, pattern.find_last_not_of('%') - begin + 1);
    if (core.find_first_of("%_") != std::string::npos)
        return std::unexpected(
            translate_sql_unsupported("LIKE pattern '" + pattern + "' (only simple %x%, x%, %x forms translate)"));
    out.add_note(like_note);
    const bool leading = !pattern.empty() && pattern.front() == '%';
    const bool trailing = !pattern.empty() && pattern.back() == '%';
    // "(//)" would read as no pattern: "%" alone matches from the start.
    const std::string body = std::string(leading ? "" : "^") + ascii_caseless(core) + (trailing ? "" : "\\z");
    return "(/" + (body.empty() ? "^" : body) + "/)";
}

// SQL keeps a row where its condition is true; NULL makes a comparison
// neither true nor false, and NOT of NULL is NULL. So each condition is
// written in two forms: where it is true (`want`) and where it is false.
Translated<std::string> truth(const SqlCondition& condition, bool want, Scope& scope, Translation& out);

Translated<std::string> compare_truth(const SqlCondition& condition, bool want, Scope& scope, Translation& out) {
    const SqlValue& value = condition.values.front();
    auto left = column_text(condition.column, scope);
    if (!left) return left;
    auto right = value_text(value, scope, out);
    if (!right) return right;
    if (value.kind == SqlValue::Kind::Null) return std::string("false");
    std::string guards = not_null(*left);
    if (value.kind == SqlValue::Kind::Column) guards += " && " + not_null(*right);
    const std::string compared = *left + " " + condition.op + " " + *right;
    return guards + " && " + (want ? compared : "!" + group_of(compared));
}

Translated<std::string> in_truth(const SqlCondition& condition, bool want, Scope& scope, Translation& out) {
    auto left = column_text(condition.column, scope);
    if (!left) return left;
    std::string guards = not_null(*left);
    std::string any;
    bool null_member = false;
    for (const SqlValue& value : condition.values) {
        auto item = value_text(value, scope, out);
        if (!item) return item;
        if (value.kind == SqlValue::Kind::Null) {
            null_member = true;
            continue;
        }
        if (value.kind == SqlValue::Kind::Column) guards += " && " + not_null(*item);
        any += (any.empty() ? "" : " || ") + *left + " = " + *item;
    }
    // A NULL member makes the test NULL for every value it does not hold.
    if (any.empty() || (!want && null_member)) return std::string("false");
    return guards + " && " + (want ? "" : "!") + group_of(any);
}

Translated<std::string> truth(const SqlCondition& condition, bool want, Scope& scope, Translation& out) {
    switch (condition.kind) {
        case CK::Compare: return compare_truth(condition, want, scope, out);
        case CK::AggregateCompare:
            return std::unexpected(translate_sql_unsupported("an aggregate in WHERE (SQL puts it in HAVING)"));
        case CK::IsNull: {
            auto column = column_text(condition.column, scope);
            if (!column) return column;
            return condition.is_null == want ? is_null(*column) : not_null(*column);
        }
        case CK::In: return in_truth(condition, want, scope, out);
        case CK::And:
        case CK::Or: {
            auto left = truth(*condition.left, want, scope, out);
            if (!left) return left;
            auto right = truth(*condition.right, want, scope, out);
            if (!right) return right;
            // Not AND is OR of the falsehoods, and the other way round.
            if ((condition.kind == CK::And) == want) return *left + " && " + *right;
            return group_of(*left + " || " + *right);
        }
        case CK::Not: return truth(*condition.left, !want, scope, out);
        case CK::Like: {
            auto column = column_text(condition.column, scope);
            if (!column) return column;
            auto pattern = like_regex(condition.pattern, out);
            if (!pattern) return pattern;
            const std::string matched = *column + " == " + *pattern;
            return not_null(*column) + " && " + (want ? matched : "!" + group_of(matched));
        }
    }
    return std::string("false");
}

// A whole number of rows; "2.5" or "1." would be read as something else.
Translated<std::string> limit_text(const SqlSelect& select) {
    if (!select.limit) return std::string();
    const std::string& limit = *select.limit;
    if (limit.find('.') != std::string::npos)
        return std::unexpected(translate_sql_unsupported("LIMIT " + limit + " (a whole number of rows)"));
    return " @| [.." + limit + "]";
}

// SQLite sorts NULL before every value ascending, after every value
// descending; the engine's order puts nulls last, so a first key tells them.
std::string order_text(const std::string& key, bool descending, Translation& out) {
    out.add_note(order_note);
    return " @| sort_by(" + group_of(not_null(key)) + "; " + group_of(key + " ?? 0") + ")" +
           (descending ? " @| reverse" : "");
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

Translated<std::string> having_literal(const SqlValue& value) {
    if (value.kind == SqlValue::Kind::Column) return std::unexpected(translate_sql_unsupported("HAVING compares against a literal"));
    if (value.kind == SqlValue::Kind::String) return literal_text(value.text);
    return value.kind == SqlValue::Kind::Null ? std::string("null") : value.text;
}

// The HAVING comparison over the group's registers: the aggregate in $.a,
// the key in $.k, with $.kn set for the NULL key's group.
Translated<std::string> having_text(const SqlCondition& condition, const SqlAggregate& aggregate,
                                    std::string_view aggregate_name, const SqlColumn& key,
                                    std::string_view key_name) {
    std::string guarded;
    if (condition.kind == CK::Compare) {
        if (same_name(condition.column.name, aggregate_name)) {
            guarded = "$.a";
        } else if (same_name(condition.column.name, key.name) || same_name(condition.column.name, key_name)) {
            guarded = "$.k";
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
        guarded = "$.a";
    } else {
        return std::unexpected(translate_sql_unsupported("HAVING translates for a single comparison"));
    }
    const SqlValue& value = condition.values.front();
    auto right = having_literal(value);
    if (!right) return right;
    if (value.kind == SqlValue::Kind::Null) return std::string("false");
    const std::string guard = guarded == "$.k" ? "$.kn = false" : not_null(guarded);
    return guard + " && " + guarded + " " + condition.op + " " + *right;
}

// The aggregate's value over a group's members, from what each member carries.
struct AggregateForm {
    std::string projection;  // per row, before the grouping
    std::string command;     // per group
    std::string value;       // the value it leaves, read from the topic
};

Translated<AggregateForm> aggregate_form(const SqlAggregate& aggregate, Scope& scope, Translation& out) {
    if (!aggregate.column && aggregate.kind != AK::CountStar)
        return std::unexpected(translate_sql_unsupported(aggregate_call(aggregate) + " (only COUNT takes *)"));
    if (aggregate.kind == AK::CountStar) return AggregateForm{"", "count", "$_"};
    auto column = column_text(*aggregate.column, scope);
    if (!column) return std::unexpected(column.error());
    const std::string value = " | " + group_of(*column);
    switch (aggregate.kind) {
        case AK::Count: return AggregateForm{" | " + group_of(not_null(*column) + " ? 1 : 0"), "sum", "$_"};
        case AK::Sum: return AggregateForm{value, "sum", "$_"};
        case AK::Avg: return AggregateForm{value, "mean", "$_"};
        case AK::Min:
        case AK::Max:
            // min and max compare numbers only; min_by and max_by order every
            // value and leave the chosen ones as a list.
            out.add_note(extreme_note);
            return AggregateForm{value, aggregate.kind == AK::Min ? "min_by($_)" : "max_by($_)", "$_[1]"};
        case AK::CountStar: break;
    }
    return AggregateForm{"", "count", "$_"};
}

Translated<std::string> grouped(const SqlSelect& select, Scope& scope, Translation& out) {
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
    auto form = aggregate_form(aggregate->aggregate, scope, out);
    if (!form) return std::unexpected(form.error());
    auto key = column_text(*select.group_by, scope);
    if (!key) return std::unexpected(key.error());
    // The engine's group leaves out null keys; SQL keeps them as one group,
    // so the key is grouped by whether it is null and by its value.
    std::string text = form->projection + " @| group(kn = " + group_of(is_null(*key)) + "; k = " + group_of(*key + " ?? 0") +
                       ") | " + form->command + " | .a" + (form->value == "$_" ? "" : "(" + form->value + ")");
    // Unnamed, the aggregate is named in HAVING and ORDER BY by its command.
    const std::string aggregate_name = aggregate->alias ? *aggregate->alias : std::string(command_name(aggregate->aggregate.kind));
    const std::string key_name = last_column && last_column->alias ? *last_column->alias : select.group_by->name;
    if (select.having) {
        auto having = having_text(*select.having, aggregate->aggregate, aggregate_name, *select.group_by, key_name);
        if (!having) return std::unexpected(having.error());
        text += " | [" + *having + "]";
    }
    if (select.order_by) {
        const std::string& order = select.order_by->name;
        if (same_name(order, aggregate_name)) {
            text += order_text("$.a", select.descending, out);
        } else if (same_name(order, select.group_by->name) || same_name(order, key_name)) {
            out.add_note(order_note);
            text += " @| sort_by(($.kn = false); $.k)" + std::string(select.descending ? " @| reverse" : "");
        } else {
            return std::unexpected(translate_sql_unsupported("ORDER BY " + debug_quote_text(order) +
                                                             " after GROUP BY (order by the aggregate or the group key)"));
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
            fields += literal_text(item.alias ? *item.alias : item.column.name) + " = ($.kn ? null : $.k)";
    }
    out.add_note(records_note);
    return text + " | %(" + fields + ")";
}

Translated<std::string> whole_table(const SqlSelect& select, Scope& scope, Translation& out) {
    if (select.items.size() > 1)
        return std::unexpected(translate_sql_unsupported("mixing aggregates and columns without GROUP BY"));
    if (select.distinct) return std::unexpected(translate_sql_unsupported("SELECT DISTINCT with an aggregate"));
    const SqlAggregate& aggregate = select.items.front().aggregate;
    auto form = aggregate_form(aggregate, scope, out);
    if (!form) return std::unexpected(form.error());
    std::string text;
    if (aggregate.kind == AK::Min || aggregate.kind == AK::Max) {
        // One group of every row, so that rows whose values are all NULL
        // still answer NULL.
        text = form->projection + " @| group(g = 1) | " + form->command + " | " + form->value;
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
        return std::unexpected(translate_sql_unsupported(star + " in a JOIN (name the columns)"));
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
        text += order_text(*key, select.descending, out);
    }
    auto limit = limit_text(select);
    if (!limit) return std::unexpected(limit.error());
    if (select.distinct) {
        if (select.items.size() > 1)
            return std::unexpected(translate_sql_unsupported("SELECT DISTINCT translates for a single column"));
        if (select.items.front().kind == SqlSelectItem::Kind::Star)
            return std::unexpected(translate_sql_unsupported("SELECT DISTINCT *"));
        auto column = column_text(select.items.front().column, scope);
        if (!column) return std::unexpected(column.error());
        return text + " | " + group_of(*column) + " @| unique" + *limit;
    }
    text += *limit;
    if (select.items.size() == 1 && select.items.front().kind == SqlSelectItem::Kind::Star) {
        if (auto star = check_star_qualifier(select.items.front(), scope); !star) return std::unexpected(star.error());
        out.add_note(star_note);
        return text;
    }
    std::string fields;
    for (const SqlSelectItem& item : select.items) {
        if (item.kind == SqlSelectItem::Kind::Star) return std::unexpected(translate_sql_unsupported("mixing * with named columns"));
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
    std::string fields;
    for (std::size_t i = 0; i < scope.joined.size(); ++i)
        fields += (i ? "; c" : "c") + std::to_string(i + 1) + " = " + cell(scope.joined[i]);
    // A FROM row whose ON column is NULL meets no row; the others meet the
    // joined rows whose cell equals theirs, a NULL cell being no value.
    const std::string from = cell(from_column.name);
    return "/" + name_step(select.from_table) + "/*[" + not_null(from) + "] | .on(" + from + ") | (^/" +
           name_step(join.table) + "/*[" + cell(joined_column.name) + " = $.on] | %(" + fields +
           ")) | [$_ != null] | .j($_)";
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
    Scope scope{*select, {}};
    if (select->join) {
        // The ON column of the joined table is its record's first field.
        auto side = join_side(scope, select->join->on_left);
        if (!side) return std::unexpected(side.error());
        joined_field(scope, (*side == Side::From ? select->join->on_right : select->join->on_left).name);
    }
    std::string where;
    if (select->where_clause) {
        auto condition = truth(*select->where_clause, true, scope, out);
        if (!condition) return std::unexpected(condition.error());
        where = *condition;
    }
    bool any_aggregate = false;
    for (const SqlSelectItem& item : select->items) any_aggregate |= item.kind == SqlSelectItem::Kind::Aggregate;
    Translated<std::string> shaped = select->group_by ? grouped(*select, scope, out)
                                     : any_aggregate  ? whole_table(*select, scope, out)
                                                      : rows(*select, scope, out);
    if (!shaped) return std::unexpected(shaped.error());
    if (select->join) {
        auto head = join_head(*select, scope);
        if (!head) return std::unexpected(head.error());
        out.text = *head + (where.empty() ? "" : " | [" + where + "]");
    } else {
        out.text = "/" + name_step(select->from_table) + "/*" + (where.empty() ? "" : "[" + where + "]");
    }
    out.text += *shaped;
    return out;
}

}  // namespace tolvo
