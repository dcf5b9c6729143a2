#include "translate/sql/reader.h"

#include "core/syntax/token.h"

#include <initializer_list>

namespace tolvo {

namespace {

using Tok = SqlTok;
using TK = SqlTok::Kind;

TranslateError syntax(std::string message, std::size_t offset) { return TranslateError::syntax(std::move(message), offset); }
TranslateError unsupported(std::string message, std::size_t offset) {
    return TranslateError::unsupported(std::move(message), offset);
}

bool ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

bool one_of(std::string_view word, std::initializer_list<std::string_view> words) {
    const std::string up = ascii_upper(word);
    for (std::string_view w : words)
        if (up == w) return true;
    return false;
}

class SqlLexer {
public:
    explicit SqlLexer(std::string_view text) : chars_(source_chars(text)) {
        std::size_t begin = 0;
        std::size_t end = chars_.size();
        while (begin < end && is_translate_white_space(chars_[begin])) ++begin;
        while (end > begin && is_translate_white_space(chars_[end - 1])) --end;
        while (end > begin && chars_[end - 1] == U';') --end;
        chars_ = chars_.substr(begin, end - begin);
        base_ = begin;
    }

    Translated<std::vector<Tok>> run() {
        while (at_ < chars_.size()) {
            const char32_t c = chars_[at_];
            if (is_translate_white_space(c)) {
                ++at_;
            } else if (ascii_letter(c) || c == U'_' || (c > 0xA9 && is_translate_alphabetic(c))) {
                const std::size_t from = at_;
                std::string word;
                // "$" may stand inside a name, as SQLite reads one, not first.
                while (at_ < chars_.size() && (identifier_char(chars_[at_]) || chars_[at_] == U'$'))
                    append_utf8(word, chars_[at_++]);
                emit(TK::Word, std::move(word), from);
            } else if (c == U'"' || c == U'`' || c == U'[') {
                const std::size_t from = at_;
                const std::size_t close = chars_.find(c == U'[' ? U']' : c, at_ + 1);
                if (close == std::u32string::npos) return std::unexpected(error_at("unterminated quoted identifier", from));
                at_ = close + 1;
                emit(TK::Word, text_of(from + 1, close), from);
                tokens_.back().quoted = true;
            } else if (c == U'?' || c == U':' || c == U'@' || c == U'$') {
                return std::unexpected(unsupported("a bound parameter (" + text_of(at_, at_ + 1) + ")", base_ + at_));
            } else if (c == U'\'') {
                auto read = string();
                if (!read) return std::unexpected(read.error());
            } else if (is_translate_digit(c)) {
                const std::size_t from = at_;
                std::string number;
                bool point = false;
                while (at_ < chars_.size() && (is_translate_digit(chars_[at_]) || (chars_[at_] == U'.' && !point))) {
                    point = point || chars_[at_] == U'.';
                    number += static_cast<char>(chars_[at_++]);
                }
                // 1e3 and 0x1F are numbers to SQLite; the query would read them otherwise.
                if (at_ < chars_.size() && identifier_char(chars_[at_])) {
                    while (at_ < chars_.size() && (identifier_char(chars_[at_]) ||
                                                   ((chars_[at_] == U'+' || chars_[at_] == U'-') &&
                                                    (chars_[at_ - 1] == U'e' || chars_[at_ - 1] == U'E'))))
                        ++at_;
                    return std::unexpected(unsupported("the number " + text_of(from, at_) + " (write it with digits and a point only)",
                                                       base_ + from));
                }
                emit(TK::Num, std::move(number), from);
            } else {
                auto read = symbol(c);
                if (!read) return std::unexpected(read.error());
            }
        }
        return std::move(tokens_);
    }

private:
    static bool identifier_char(char32_t c) {
        return ascii_letter(c) || is_translate_digit(c) || c == U'_' || is_translate_alphabetic(c) ||
               (c > 0xB1 && is_translate_identifier_char(c));
    }

    std::string text_of(std::size_t begin, std::size_t end) const {
        std::string out;
        for (std::size_t i = begin; i < end; ++i) append_utf8(out, chars_[i]);
        return out;
    }

    Translated<void> string() {
        const std::size_t from = at_;
        std::string text;
        ++at_;
        while (at_ < chars_.size()) {
            const char32_t c = chars_[at_++];
            if (c != U'\'') {
                append_utf8(text, c);
            } else if (at_ < chars_.size() && chars_[at_] == U'\'') {
                text += '\'';
                ++at_;
            } else {
                emit(TK::Str, std::move(text), from);
                return {};
            }
        }
        return std::unexpected(error_at("unterminated string", from));
    }

    Translated<void> symbol(char32_t c) {
        const char32_t next = at_ + 1 < chars_.size() ? chars_[at_ + 1] : U'\0';
        std::string op;
        if (c == U'<' && (next == U'=' || next == U'>')) op = next == U'=' ? "<=" : "<>";
        if (c == U'>' && next == U'=') op = ">=";
        if (c == U'=' && next == U'=') op = "==";
        if (c == U'|' && next == U'|') op = "||";
        if (c == U'!') {
            if (next != U'=') return std::unexpected(error_at("unexpected character '!'", at_));
            op = "!=";
        }
        if (!op.empty()) {
            at_ += 2;
            emit(TK::Op2, op, at_ - 2);
            return {};
        }
        // + / % | & ~ are read only to be refused by name where they stand.
        static constexpr std::u32string_view symbols = U"(),.*=<>;-+/%|&~";
        if (symbols.find(c) == std::u32string_view::npos) {
            std::string shown = "unexpected character '";
            append_utf8(shown, c);
            return std::unexpected(error_at(shown + "'", at_));
        }
        ++at_;
        emit(TK::Sym, std::string(1, static_cast<char>(c)), at_ - 1);
        return {};
    }

    // A token of the characters from `from` to the position reached.
    void emit(TK kind, std::string text, std::size_t from) {
        tokens_.push_back({kind, std::move(text), base_ + from, base_ + at_});
    }
    TranslateError error_at(std::string message, std::size_t at) const { return syntax(std::move(message), base_ + at); }

    std::u32string chars_;
    std::size_t base_ = 0;  // the characters trimmed before the text
    std::size_t at_ = 0;
    std::vector<Tok> tokens_;
};

std::optional<SqlAggregateKind> aggregate_kind_of(std::string_view word) {
    const std::string up = ascii_upper(word);
    if (up == "COUNT") return SqlAggregateKind::CountStar;
    if (up == "SUM") return SqlAggregateKind::Sum;
    if (up == "AVG") return SqlAggregateKind::Avg;
    if (up == "MIN") return SqlAggregateKind::Min;
    if (up == "MAX") return SqlAggregateKind::Max;
    return std::nullopt;
}

// Words SQL reserves: never an alias or a column unless quoted.
bool reserved(const Tok& token) {
    return token.kind == TK::Word && !token.quoted &&
           one_of(token.text, {"ALL",     "AND",     "AS",     "ASC",       "BETWEEN", "BY",     "CASE",   "CAST",
                               "COLLATE", "CROSS",   "DESC",   "DISTINCT",  "ELSE",    "END",    "ESCAPE", "EXCEPT",
                               "EXISTS",  "FETCH",   "FILTER", "FROM",      "FULL",    "GLOB",   "GROUP",  "HAVING",
                               "IN",      "INNER",   "INTERSECT", "IS",     "ISNULL",  "JOIN",   "LEFT",   "LIKE",
                               "LIMIT",   "MATCH",   "NATURAL", "NOT",      "NOTNULL", "NULL",   "NULLS",  "OFFSET",
                               "ON",      "OR",      "ORDER",  "OUTER",     "OVER",    "REGEXP", "RETURNING", "RIGHT",
                               "SELECT",  "THEN",    "UNION",  "USING",     "VALUES",  "WHEN",   "WHERE",  "WINDOW",
                               "WITH"});
}

// Of those, the words SQLite also takes as a column or table name.
bool reserved_for_names(const Tok& token) {
    return reserved(token) && !one_of(token.text, {"ASC", "BY", "CROSS", "DESC", "END", "FETCH", "FILTER", "FULL",
                                                   "GLOB", "INNER", "LEFT", "LIKE", "MATCH", "NATURAL", "NULLS",
                                                   "OFFSET", "OUTER", "OVER", "REGEXP", "RIGHT", "WINDOW", "WITH"});
}

// The SQL construct a token begins where the reader takes none: a syntax
// error met there is a refusal that names it.
std::optional<std::string> construct_at(const Tok& token, const Tok* before) {
    if (token.kind == TK::Word && !token.quoted) {
        const std::string up = ascii_upper(token.text);
        if (one_of(up, {"UNION", "INTERSECT", "EXCEPT"})) return up + " (a compound SELECT; one SELECT translates)";
        if (up == "OFFSET") return std::string("OFFSET");
        if (one_of(up, {"WINDOW", "OVER"})) return up + " (a window function)";
        if (up == "FILTER") return std::string("FILTER on an aggregate");
        if (one_of(up, {"GLOB", "REGEXP", "MATCH"})) return up;
        if (up == "ESCAPE") return std::string("LIKE with ESCAPE");
        if (up == "COLLATE") return std::string("COLLATE");
        if (up == "NULLS") return std::string("NULLS FIRST or NULLS LAST");
        if (one_of(up, {"CASE", "CAST", "EXISTS"})) return up;
        if (one_of(up, {"ISNULL", "NOTNULL"})) return up + " (write IS NULL or IS NOT NULL)";
        if (up == "NATURAL") return std::string("NATURAL JOIN");
        if (up == "USING") return std::string("JOIN with USING (write ON)");
        if (up == "SELECT") return std::string("a subquery (SELECT inside the statement)");
        if (one_of(up, {"FETCH", "RETURNING", "WITH", "VALUES"})) return up;
        return std::nullopt;
    }
    if (token.kind == TK::Op2 && token.text == "||") return std::string("the concatenation operator ||");
    if (token.kind != TK::Sym) return std::nullopt;
    const char c = token.text[0];
    if (c == '+' || c == '/' || c == '%') return "arithmetic (" + token.text + ")";
    if (c == '&' || c == '|' || c == '~') return "the bit operator " + token.text;
    // '-' and '*' are arithmetic after a value; elsewhere they are read or mean something else.
    const bool after_value = before && (before->kind == TK::Word || before->kind == TK::Num ||
                                        before->kind == TK::Str || (before->kind == TK::Sym && before->text == ")"));
    if ((c == '-' || c == '*') && after_value && !reserved(*before)) return "arithmetic (" + token.text + ")";
    if (c == '(' && before && before->kind == TK::Word && !reserved(*before))
        return "the function " + before->text + "() (only COUNT, SUM, AVG, MIN and MAX translate)";
    return std::nullopt;
}

class SqlParser {
public:
    explicit SqlParser(std::vector<Tok> tokens) : tokens_(std::move(tokens)) {}

    Translated<SqlSelect> statement() {
        SqlSelect select;
        if (!at_keyword("SELECT")) {
            const Tok* first = peek();
            if (!first) return std::unexpected(unsupported("only SELECT statements translate", 0));
            if (auto named = construct_at(*first, nullptr); named && (at_keyword("WITH") || at_keyword("VALUES")))
                return std::unexpected(unsupported(*named + " (only a plain SELECT translates)", first->offset));
            const std::string shown = first->kind == TK::Word && !first->quoted ? ascii_upper(first->text) + " (only SELECT statements translate)"
                                                                                : std::string("only SELECT statements translate");
            return std::unexpected(unsupported(shown, first->offset));
        }
        ++position_;
        if (at_keyword("DISTINCT")) {
            select.distinct = true;
            select.distinct_offset = next()->offset;
        } else {
            eat_keyword("ALL");
        }
        do {
            auto item = select_item();
            if (!item) return std::unexpected(item.error());
            select.items.push_back(std::move(*item));
        } while (eat_sym(','));
        if (auto from = expect_keyword("FROM"); !from) return std::unexpected(from.error());
        if (at_subquery()) return std::unexpected(unsupported("a subquery (SELECT inside the statement)", peek()->offset));
        auto table = identifier();
        if (!table) return std::unexpected(table.error());
        select.from_table = *table;
        auto alias = optional_alias();
        if (!alias) return std::unexpected(alias.error());
        select.from_alias = *alias;
        if (at_sym(','))
            return std::unexpected(unsupported("more than one table in FROM (a comma join; write JOIN ... ON)", peek()->offset));
        if (auto join = join_clause(select); !join) return std::unexpected(join.error());
        if (eat_keyword("WHERE")) {
            auto where = condition();
            if (!where) return std::unexpected(where.error());
            select.where_clause = std::move(*where);
        }
        if (at_keyword("GROUP")) {
            const std::size_t group_offset = next()->offset;
            if (auto by = expect_keyword("BY"); !by) return std::unexpected(by.error());
            auto key = key_column("GROUP BY");
            if (!key) return std::unexpected(key.error());
            select.group_by = *key;
            if (at_sym(',')) return std::unexpected(unsupported("GROUP BY more than one column", group_offset));
        }
        if (at_keyword("HAVING")) {
            select.having_offset = next()->offset;
            auto having = condition();
            if (!having) return std::unexpected(having.error());
            select.having = std::move(*having);
        }
        if (at_keyword("ORDER")) {
            const std::size_t order_offset = next()->offset;
            if (auto by = expect_keyword("BY"); !by) return std::unexpected(by.error());
            auto key = key_column("ORDER BY");
            if (!key) return std::unexpected(key.error());
            select.order_by = *key;
            if (!eat_keyword("ASC")) select.descending = eat_keyword("DESC");
            if (at_sym(',')) return std::unexpected(unsupported("ORDER BY more than one column", order_offset));
        }
        if (at_keyword("LIMIT")) {
            select.limit_offset = next()->offset;
            const Tok* number = peek();
            if (!number || number->kind != TK::Num) return std::unexpected(here("LIMIT takes a number"));
            select.limit = next()->text;
            if (at_sym(',')) return std::unexpected(unsupported("LIMIT with an offset (LIMIT n, m)", select.limit_offset));
        }
        if (const Tok* left = peek()) {
            if (left->kind == TK::Sym && left->text == ";")
                return std::unexpected(unsupported("more than one statement", left->offset));
            return std::unexpected(here("unexpected " + sql_token_words(*left)));
        }
        return select;
    }

private:
    const Tok* peek(std::size_t ahead = 0) const {
        return position_ + ahead < tokens_.size() ? &tokens_[position_ + ahead] : nullptr;
    }
    const Tok* next() { return &tokens_[position_++]; }
    // A syntax error at the token at hand, or past the last one; where that
    // token begins a construct SQL has and the reader takes not, a refusal
    // naming it.
    TranslateError here(std::string message) const {
        const Tok* token = peek();
        if (token) {
            const Tok* before = position_ > 0 ? &tokens_[position_ - 1] : nullptr;
            if (auto named = construct_at(*token, before)) {
                const bool call = token->kind == TK::Sym && token->text == "(";
                return unsupported(*named, call ? before->offset : token->offset);
            }
        }
        return syntax(std::move(message), token ? token->offset : tokens_.empty() ? 0 : tokens_.back().end);
    }
    const Tok* word() const {
        const Tok* token = peek();
        return token && token->kind == TK::Word ? token : nullptr;
    }
    // A word that names a table or a column: quoted, or not a word SQL
    // reserves for itself.
    const Tok* name_word() const {
        const Tok* token = word();
        return token && !reserved_for_names(*token) ? token : nullptr;
    }
    // A word that may be an alias: none of the reserved words, so that
    // "FROM t OFFSET 3" is no table t named OFFSET.
    const Tok* alias_word() const {
        const Tok* token = word();
        return token && !reserved(*token) ? token : nullptr;
    }
    bool at_sym(char c, std::size_t ahead = 0) const {
        const Tok* token = peek(ahead);
        return token && token->kind == TK::Sym && token->text[0] == c;
    }
    bool eat_sym(char c) {
        if (!at_sym(c)) return false;
        ++position_;
        return true;
    }
    bool at_keyword(std::string_view keyword, std::size_t ahead = 0) const {
        const Tok* token = peek(ahead);
        return token && token->kind == TK::Word && !token->quoted && ascii_upper(token->text) == keyword;
    }
    bool at_subquery() const { return at_keyword("SELECT") || (at_sym('(') && at_keyword("SELECT", 1)); }
    bool eat_keyword(std::string_view keyword) {
        if (!at_keyword(keyword)) return false;
        ++position_;
        return true;
    }
    Translated<void> expect_keyword(std::string_view keyword) {
        if (eat_keyword(keyword)) return {};
        return std::unexpected(here("expected " + std::string(keyword) + ", found " + found()));
    }
    std::size_t offset_here() const {
        const Tok* token = peek();
        return token ? token->offset : tokens_.empty() ? 0 : tokens_.back().end;
    }
    std::string found() const {
        const Tok* token = peek();
        return token ? sql_token_words(*token) : "the end of the statement";
    }
    Translated<std::string> identifier() {
        if (!name_word()) return std::unexpected(here("expected a name, found " + found()));
        return next()->text;
    }
    // AS name, or a name alone.
    Translated<std::optional<std::string>> optional_alias() {
        if (eat_keyword("AS")) {
            auto alias = identifier();
            if (!alias) return std::unexpected(alias.error());
            return std::optional<std::string>(*alias);
        }
        if (alias_word() && !at_sym('(', 1)) return std::optional<std::string>(next()->text);
        return std::optional<std::string>();
    }
    Translated<SqlColumn> column() {
        const std::size_t offset = offset_here();
        if (name_word() && at_sym('(', 1)) {
            ++position_;  // here() names the call at its '('
            return std::unexpected(here("a function call"));
        }
        auto first = identifier();
        if (!first) return std::unexpected(first.error());
        if (!eat_sym('.')) return SqlColumn{*first, std::nullopt, offset};
        auto name = identifier();
        if (!name) return std::unexpected(name.error());
        return SqlColumn{*name, *first, offset};
    }
    // The one column of GROUP BY or ORDER BY.
    Translated<SqlColumn> key_column(std::string_view clause) {
        const Tok* token = peek();
        if (token && token->kind == TK::Num)
            return std::unexpected(
                unsupported(std::string(clause) + " a result column's position (name the column)", token->offset));
        if (at_aggregate())
            return std::unexpected(unsupported(std::string(clause) + " an aggregate (name it with AS and use the name)",
                                               token->offset));
        return column();
    }
    bool at_aggregate() const { return word() && !word()->quoted && aggregate_kind_of(word()->text) && at_sym('(', 1); }
    Translated<SqlAggregate> aggregate() {
        const Tok* name = next();
        SqlAggregate out{*aggregate_kind_of(name->text), std::nullopt, name->offset};
        ++position_;
        if (at_keyword("DISTINCT"))
            return std::unexpected(unsupported(ascii_upper(name->text) + "(DISTINCT ...)", name->offset));
        eat_keyword("ALL");
        if (!eat_sym('*')) {
            auto argument = column();
            if (!argument) return std::unexpected(argument.error());
            out.column = *argument;
            if (out.kind == SqlAggregateKind::CountStar) out.kind = SqlAggregateKind::Count;
        }
        if (!eat_sym(')')) return std::unexpected(here("expected ')' after the aggregate's argument, found " + found()));
        return out;
    }

    bool at_literal() const {
        const Tok* token = peek();
        return token && (token->kind == TK::Str || token->kind == TK::Num || (at_sym('-') && peek(1) && peek(1)->kind == TK::Num) ||
                         at_keyword("NULL"));
    }

    Translated<SqlSelectItem> select_item() {
        SqlSelectItem item;
        item.offset = offset_here();
        if (eat_sym('*')) return item;
        if (word() && at_sym('.', 1) && at_sym('*', 2)) {
            item.column.offset = peek()->offset;
            item.column.qualifier = next()->text;
            position_ += 2;
            return item;
        }
        if (at_aggregate()) {
            auto aggregate_call = aggregate();
            if (!aggregate_call) return std::unexpected(aggregate_call.error());
            item.kind = SqlSelectItem::Kind::Aggregate;
            item.aggregate = *aggregate_call;
        } else if (at_literal()) {
            return std::unexpected(unsupported("a literal in the select list (name columns)", item.offset));
        } else if (at_sym('(')) {
            return std::unexpected(unsupported("a parenthesised expression in the select list (name columns)", item.offset));
        } else if (at_sym('-') || at_sym('+') || at_sym('~')) {
            return std::unexpected(
                unsupported("a unary " + std::string(at_sym('~') ? "~" : at_sym('-') ? "minus" : "plus") +
                                " in the select list (arithmetic; name columns)",
                            item.offset));
        } else if (name_word()) {
            auto named = column();
            if (!named) return std::unexpected(named.error());
            item.kind = SqlSelectItem::Kind::Column;
            item.column = *named;
        } else {
            return std::unexpected(here("expected a select item, found " + found()));
        }
        auto alias = optional_alias();
        if (!alias) return std::unexpected(alias.error());
        item.alias = *alias;
        return item;
    }

    Translated<void> join_clause(SqlSelect& select) {
        if (!word()) return {};
        const std::size_t offset = word()->offset;
        if (at_keyword("LEFT") || at_keyword("RIGHT") || at_keyword("FULL"))
            return std::unexpected(unsupported("an outer JOIN (" + ascii_upper(word()->text) + " JOIN; only inner joins translate)", offset));
        if (at_keyword("CROSS")) return std::unexpected(unsupported("CROSS JOIN", offset));
        if (at_keyword("NATURAL")) return std::unexpected(unsupported("NATURAL JOIN", offset));
        if (eat_keyword("INNER")) {
            if (auto join = expect_keyword("JOIN"); !join) return join;
        } else if (!eat_keyword("JOIN")) {
            return {};
        }
        SqlJoin join;
        join.offset = offset;
        if (at_subquery()) return std::unexpected(unsupported("a subquery (SELECT inside the statement)", peek()->offset));
        auto table = identifier();
        if (!table) return std::unexpected(table.error());
        join.table = *table;
        auto alias = optional_alias();
        if (!alias) return std::unexpected(alias.error());
        join.alias = *alias;
        if (!at_keyword("ON") && !word())
            return std::unexpected(unsupported("JOIN without ON (every pair of rows)", offset));
        if (auto on = expect_keyword("ON"); !on) return on;
        auto left = column();
        if (!left) return std::unexpected(left.error());
        if (!eat_sym('=') && !eat_op("==")) {
            if (const Tok* op = peek(); op && (op->kind == TK::Op2 || op->kind == TK::Sym) && op->text != ")")
                return std::unexpected(unsupported("a JOIN ON other than one equality (non-equi JOIN)", op->offset));
            return std::unexpected(here("expected '=' after the ON column, found " + found()));
        }
        auto right = column();
        if (!right) return std::unexpected(right.error());
        join.on_left = *left;
        join.on_right = *right;
        if (at_keyword("AND") || at_keyword("OR"))
            return std::unexpected(unsupported("a JOIN ON more than one equality", peek()->offset));
        if (word() && one_of(word()->text, {"INNER", "RIGHT", "CROSS", "JOIN", "LEFT", "FULL", "NATURAL"}) && !word()->quoted)
            return std::unexpected(
                unsupported("more than one JOIN (chain resolutions with '-->' instead)", peek()->offset));
        if (at_sym(','))
            return std::unexpected(unsupported("more than one table in FROM (a comma join; write JOIN ... ON)", peek()->offset));
        select.join = std::move(join);
        return {};
    }

    bool eat_op(std::string_view op) {
        const Tok* token = peek();
        if (!token || token->kind != TK::Op2 || token->text != op) return false;
        ++position_;
        return true;
    }

    using Node = std::unique_ptr<SqlCondition>;

    static Node both(SqlCondition::Kind kind, Node left, Node right) {
        auto node = std::make_unique<SqlCondition>();
        node->kind = kind;
        node->offset = left->offset;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    Translated<Node> condition() { return chain("OR", SqlCondition::Kind::Or, &SqlParser::conjunction); }
    Translated<Node> conjunction() { return chain("AND", SqlCondition::Kind::And, &SqlParser::predicate); }

    // A chain nests to the left, one level for every operator, so that the
    // tree, which is walked and freed recursively, stays within the bound.
    Translated<Node> chain(std::string_view keyword, SqlCondition::Kind kind, Translated<Node> (SqlParser::*part)()) {
        const std::size_t depth = depth_;
        auto left = (this->*part)();
        while (left && eat_keyword(keyword)) {
            if (auto deeper = enter(); !deeper) return std::unexpected(deeper.error());
            auto right = (this->*part)();
            if (!right) return right;
            left = both(kind, std::move(*left), std::move(*right));
        }
        depth_ = depth;
        return left;
    }

    // One level more of a group, a negation or a chain, at the token just read.
    Translated<void> enter() {
        if (depth_ >= max_translate_depth)
            return std::unexpected(unsupported(std::string(too_deep_reason), tokens_[position_ - 1].offset));
        ++depth_;
        return {};
    }

    static Node negated(Node inner) { return both(SqlCondition::Kind::Not, std::move(inner), nullptr); }

    Translated<Node> predicate() {
        const std::size_t offset = offset_here();
        if (at_subquery()) return std::unexpected(unsupported("a subquery (SELECT inside the statement)", offset));
        if (eat_sym('(')) {
            if (auto deeper = enter(); !deeper) return std::unexpected(deeper.error());
            auto inner = condition();
            if (!inner) return inner;
            if (!eat_sym(')')) return std::unexpected(here("expected ')', found " + found()));
            --depth_;
            (*inner)->offset = offset;
            return inner;
        }
        if (eat_keyword("NOT")) {
            if (auto deeper = enter(); !deeper) return std::unexpected(deeper.error());
            auto inner = predicate();
            if (!inner) return inner;
            --depth_;
            auto node = negated(std::move(*inner));
            node->offset = offset;
            return node;
        }
        auto node = std::make_unique<SqlCondition>();
        node->offset = offset;
        if (at_aggregate()) {
            auto aggregate_call = aggregate();
            if (!aggregate_call) return std::unexpected(aggregate_call.error());
            node->kind = SqlCondition::Kind::AggregateCompare;
            node->aggregate = *aggregate_call;
            for (const char* word : {"NOT", "BETWEEN", "IN", "LIKE", "IS"})
                if (at_keyword(word))
                    return std::unexpected(unsupported(std::string(word) + " after an aggregate (HAVING translates for a single comparison)",
                                                       offset_here()));
            if (auto compared = comparison(*node); !compared) return std::unexpected(compared.error());
            return node;
        }
        if (at_literal())
            return std::unexpected(unsupported("a literal on the left of a condition (write the column first)", offset));
        auto named = column();
        if (!named) return std::unexpected(named.error());
        node->column = *named;
        const bool negate = eat_keyword("NOT");
        if (negate && !at_keyword("LIKE") && !at_keyword("IN") && !at_keyword("BETWEEN"))
            return std::unexpected(here("expected LIKE, IN or BETWEEN after NOT, found " + found()));
        auto read = phrase(std::move(node));
        if (!read || !negate) return read;
        auto out = negated(std::move(*read));
        out->offset = offset;
        return out;
    }

    // What follows the column of a predicate.
    Translated<Node> phrase(Node node) {
        if (eat_keyword("LIKE")) {
            const Tok* pattern = peek();
            if (!pattern || pattern->kind != TK::Str) {
                if (pattern && (pattern->kind == TK::Word || pattern->kind == TK::Num))
                    return std::unexpected(unsupported("LIKE with a pattern that is not a quoted text", pattern->offset));
                return std::unexpected(here("LIKE takes a quoted pattern, found " + found()));
            }
            node->kind = SqlCondition::Kind::Like;
            node->pattern_offset = pattern->offset;
            node->pattern = next()->text;
            return node;
        }
        if (eat_keyword("IN")) {
            if (at_sym('(') && at_keyword("SELECT", 1))
                return std::unexpected(unsupported("a subquery (SELECT inside the statement)", peek(1)->offset));
            if (!eat_sym('(')) return std::unexpected(here("IN takes a parenthesized list, found " + found()));
            node->kind = SqlCondition::Kind::In;
            do {
                auto item = value();
                if (!item) return std::unexpected(item.error());
                node->values.push_back(std::move(*item));
            } while (eat_sym(','));
            if (!eat_sym(')')) return std::unexpected(here("expected ')' after the IN list, found " + found()));
            return node;
        }
        if (eat_keyword("BETWEEN")) {
            // x BETWEEN a AND b is x >= a AND x <= b, NULLs alike.
            auto low = value();
            if (!low) return std::unexpected(low.error());
            if (auto and_ = expect_keyword("AND"); !and_) return std::unexpected(and_.error());
            auto high = value();
            if (!high) return std::unexpected(high.error());
            auto upper = std::make_unique<SqlCondition>();
            upper->kind = SqlCondition::Kind::Compare;
            upper->column = node->column;
            upper->offset = node->offset;
            upper->op = "<=";
            upper->values.push_back(std::move(*high));
            node->kind = SqlCondition::Kind::Compare;
            node->op = ">=";
            node->values.push_back(std::move(*low));
            return both(SqlCondition::Kind::And, std::move(node), std::move(upper));
        }
        if (at_keyword("IS")) {
            const std::size_t is_offset = next()->offset;
            node->kind = SqlCondition::Kind::IsNull;
            node->is_null = !eat_keyword("NOT");
            if (at_keyword("DISTINCT")) return std::unexpected(unsupported("IS [NOT] DISTINCT FROM", is_offset));
            if (eat_keyword("NULL")) return node;
            if (at_literal() || name_word())
                return std::unexpected(unsupported("IS with a value other than NULL (a NULL-safe comparison)", is_offset));
            return std::unexpected(here("expected NULL after IS, found " + found()));
        }
        node->kind = SqlCondition::Kind::Compare;
        if (auto compared = comparison(*node); !compared) return std::unexpected(compared.error());
        return node;
    }

    Translated<void> comparison(SqlCondition& node) {
        const Tok* token = peek();
        if (token && token->kind == TK::Sym && (token->text == "<" || token->text == "=" || token->text == ">"))
            node.op = token->text;
        else if (token && token->kind == TK::Op2 && token->text != "||")
            node.op = token->text == "<>" ? "!=" : token->text == "==" ? "=" : token->text;
        else
            return std::unexpected(here("expected a comparison, found " + found()));
        ++position_;
        auto right = value();
        if (!right) return std::unexpected(right.error());
        node.values.push_back(std::move(*right));
        return {};
    }

    Translated<SqlValue> value() {
        SqlValue out;
        out.offset = offset_here();
        if (at_subquery()) return std::unexpected(unsupported("a subquery (SELECT inside the statement)", out.offset));
        const Tok* token = peek();
        if (eat_keyword("NULL")) return out;
        if (name_word()) {
            auto named = column();
            if (!named) return std::unexpected(named.error());
            out.kind = SqlValue::Kind::Column;
            out.column = *named;
            return out;
        }
        if (token && (token->kind == TK::Str || token->kind == TK::Num)) {
            out.kind = token->kind == TK::Str ? SqlValue::Kind::String : SqlValue::Kind::Number;
            out.text = next()->text;
            return out;
        }
        if (at_sym('-')) {
            ++position_;
            const Tok* number = peek();
            if (!number || number->kind != TK::Num) {
                if (word()) return std::unexpected(unsupported("arithmetic (-)", out.offset));
                return std::unexpected(here("expected a number after '-', found " + found()));
            }
            out.kind = SqlValue::Kind::Number;
            out.text = "-" + next()->text;
            return out;
        }
        return std::unexpected(here("expected a value, found " + found()));
    }

    std::vector<Tok> tokens_;
    std::size_t position_ = 0;
    std::size_t depth_ = 0;
};

}  // namespace

std::string sql_token_words(const SqlTok& token) {
    switch (token.kind) {
        case TK::Word: {
            if (!token.quoted) return token.text;
            std::string out = "\"";
            for (char c : token.text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
            return out + "\"";
        }
        case TK::Str: {
            std::string out = "the text '";
            for (char c : token.text) out += c == '\'' ? std::string("''") : std::string(1, c);
            return out + "'";
        }
        case TK::Num: return "the number " + token.text;
        case TK::Op2:
        case TK::Sym: return "'" + token.text + "'";
    }
    return token.text;
}

Translated<std::vector<SqlTok>> tokenize_sql(std::string_view text) { return SqlLexer(text).run(); }

Translated<SqlSelect> parse_sql_select(std::vector<SqlTok> tokens) { return SqlParser(std::move(tokens)).statement(); }

}  // namespace tolvo
