#include "translate/sql/reader.h"

#include "core/syntax/token.h"

#include <initializer_list>

namespace tolvo {

namespace {

using Tok = SqlTok;
using TK = SqlTok::Kind;

TranslateError syntax(std::string message, std::size_t offset) { return TranslateError::syntax(std::move(message), offset); }
TranslateError unsupported(std::string message) { return TranslateError::unsupported(std::move(message)); }

bool ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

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
                while (at_ < chars_.size() && identifier_char(chars_[at_])) append_utf8(word, chars_[at_++]);
                emit(TK::Word, std::move(word), from);
            } else if (c == U'"' || c == U'`') {
                const std::size_t from = at_;
                const std::size_t close = chars_.find(c, at_ + 1);
                if (close == std::u32string::npos) return std::unexpected(error_at("unterminated quoted identifier", from));
                at_ = close + 1;
                emit(TK::Word, text_of(from + 1, close), from);
            } else if (c == U'\'') {
                auto read = string();
                if (!read) return std::unexpected(read.error());
            } else if (ascii_digit(c)) {
                const std::size_t from = at_;
                std::string number;
                bool point = false;
                while (at_ < chars_.size() && (ascii_digit(chars_[at_]) || (chars_[at_] == U'.' && !point))) {
                    point = point || chars_[at_] == U'.';
                    number += static_cast<char>(chars_[at_++]);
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
        return ascii_letter(c) || ascii_digit(c) || c == U'_' || is_translate_alphabetic(c) ||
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
        if (c == U'!') {
            if (next != U'=') return std::unexpected(error_at("unexpected character '!'", at_));
            op = "!=";
        }
        if (!op.empty()) {
            at_ += 2;
            emit(TK::Op2, op, at_ - 2);
            return {};
        }
        static constexpr std::u32string_view symbols = U"(),.*=<>;-";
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

class SqlParser {
public:
    explicit SqlParser(std::vector<Tok> tokens) : tokens_(std::move(tokens)) {}

    Translated<SqlSelect> statement() {
        SqlSelect select;
        if (!eat_keyword("SELECT")) return std::unexpected(unsupported("only SELECT statements translate"));
        select.distinct = eat_keyword("DISTINCT");
        do {
            auto item = select_item();
            if (!item) return std::unexpected(item.error());
            select.items.push_back(std::move(*item));
        } while (eat_sym(','));
        if (auto from = expect_keyword("FROM"); !from) return std::unexpected(from.error());
        if (at_subquery()) return std::unexpected(unsupported("a subquery (SELECT inside the statement)"));
        auto table = identifier();
        if (!table) return std::unexpected(table.error());
        select.from_table = *table;
        if (eat_keyword("AS")) {
            auto alias = identifier();
            if (!alias) return std::unexpected(alias.error());
            select.from_alias = *alias;
        } else if (word() && !one_of(word()->text, {"ON", "JOIN", "LEFT", "FULL", "INNER", "RIGHT", "CROSS", "OUTER",
                                                     "WHERE", "GROUP", "ORDER", "LIMIT", "UNION", "HAVING"})) {
            select.from_alias = next()->text;
        }
        if (auto join = join_clause(select); !join) return std::unexpected(join.error());
        if (eat_keyword("WHERE")) {
            auto where = condition();
            if (!where) return std::unexpected(where.error());
            select.where_clause = std::move(*where);
        }
        if (eat_keyword("GROUP")) {
            if (auto by = expect_keyword("BY"); !by) return std::unexpected(by.error());
            auto key = column();
            if (!key) return std::unexpected(key.error());
            select.group_by = *key;
        }
        if (eat_keyword("HAVING")) {
            auto having = condition();
            if (!having) return std::unexpected(having.error());
            select.having = std::move(*having);
        }
        if (eat_keyword("ORDER")) {
            if (auto by = expect_keyword("BY"); !by) return std::unexpected(by.error());
            auto key = column();
            if (!key) return std::unexpected(key.error());
            select.order_by = *key;
            if (!eat_keyword("ASC")) select.descending = eat_keyword("DESC");
        }
        if (eat_keyword("LIMIT")) {
            const Tok* number = peek();
            if (!number || number->kind != TK::Num) return std::unexpected(here("LIMIT takes a number"));
            select.limit = next()->text;
        }
        if (const Tok* left = peek())
            return std::unexpected(unsupported("trailing SQL after the query (" + sql_token_rendering(*left) + ")"));
        return select;
    }

private:
    const Tok* peek(std::size_t ahead = 0) const {
        return position_ + ahead < tokens_.size() ? &tokens_[position_ + ahead] : nullptr;
    }
    const Tok* next() { return &tokens_[position_++]; }
    // A syntax error at the token at hand, or past the last one.
    TranslateError here(std::string message) const {
        const Tok* token = peek();
        return syntax(std::move(message), token ? token->offset : tokens_.empty() ? 0 : tokens_.back().end);
    }
    const Tok* word() const {
        const Tok* token = peek();
        return token && token->kind == TK::Word ? token : nullptr;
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
        return token && token->kind == TK::Word && ascii_upper(token->text) == keyword;
    }
    bool at_subquery() const { return at_keyword("SELECT") || (at_sym('(') && at_keyword("SELECT", 1)); }
    bool eat_keyword(std::string_view keyword) {
        if (!at_keyword(keyword)) return false;
        ++position_;
        return true;
    }
    Translated<void> expect_keyword(std::string_view keyword) {
        if (eat_keyword(keyword)) return {};
        return std::unexpected(here("expected " + std::string(keyword)));
    }
    std::string found() const {
        const Tok* token = peek();
        return token ? "Some(" + sql_token_rendering(*token) + ")" : "None";
    }
    Translated<std::string> identifier() {
        if (!word()) return std::unexpected(here("expected an identifier, found " + found()));
        return next()->text;
    }
    Translated<SqlColumn> column() {
        const std::size_t offset = peek() ? peek()->offset : 0;
        auto first = identifier();
        if (!first) return std::unexpected(first.error());
        if (!eat_sym('.')) return SqlColumn{*first, std::nullopt, offset};
        auto name = identifier();
        if (!name) return std::unexpected(name.error());
        return SqlColumn{*name, *first, offset};
    }
    bool at_aggregate() const { return word() && aggregate_kind_of(word()->text) && at_sym('(', 1); }
    Translated<SqlAggregate> aggregate() {
        SqlAggregate out{*aggregate_kind_of(next()->text), std::nullopt};
        ++position_;
        if (!eat_sym('*')) {
            auto argument = column();
            if (!argument) return std::unexpected(argument.error());
            out.column = *argument;
            if (out.kind == SqlAggregateKind::CountStar) out.kind = SqlAggregateKind::Count;
        }
        if (!eat_sym(')')) return std::unexpected(here("expected ')' after aggregate"));
        return out;
    }

    Translated<SqlSelectItem> select_item() {
        SqlSelectItem item;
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
        } else if (word()) {
            auto named = column();
            if (!named) return std::unexpected(named.error());
            item.kind = SqlSelectItem::Kind::Column;
            item.column = *named;
        } else {
            return std::unexpected(here("expected a select item"));
        }
        if (eat_keyword("AS")) {
            auto alias = identifier();
            if (!alias) return std::unexpected(alias.error());
            item.alias = *alias;
        }
        return item;
    }

    Translated<void> join_clause(SqlSelect& select) {
        if (!word()) return {};
        if (one_of(word()->text, {"LEFT", "RIGHT", "FULL"}))
            return std::unexpected(unsupported("an outer JOIN (only inner joins translate)"));
        if (one_of(word()->text, {"CROSS"})) return std::unexpected(unsupported("CROSS JOIN"));
        if (eat_keyword("INNER")) {
            if (auto join = expect_keyword("JOIN"); !join) return join;
        } else if (!eat_keyword("JOIN")) {
            return {};
        }
        SqlJoin join;
        auto table = identifier();
        if (!table) return std::unexpected(table.error());
        join.table = *table;
        if (eat_keyword("AS")) {
            auto alias = identifier();
            if (!alias) return std::unexpected(alias.error());
            join.alias = *alias;
        } else if (word() && !at_keyword("ON")) {
            join.alias = next()->text;
        }
        if (auto on = expect_keyword("ON"); !on) return on;
        auto left = column();
        if (!left) return std::unexpected(left.error());
        if (!eat_sym('=')) return std::unexpected(unsupported("non-equi JOIN"));
        auto right = column();
        if (!right) return std::unexpected(right.error());
        join.on_left = *left;
        join.on_right = *right;
        if (word() && one_of(word()->text, {"INNER", "RIGHT", "CROSS", "JOIN", "LEFT", "FULL"}))
            return std::unexpected(unsupported("more than one JOIN (chain resolutions with '-->' instead)"));
        select.join = std::move(join);
        return {};
    }

    using Node = std::unique_ptr<SqlCondition>;

    static Node both(SqlCondition::Kind kind, Node left, Node right) {
        auto node = std::make_unique<SqlCondition>();
        node->kind = kind;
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

    // One level more of a group, a negation or a chain.
    Translated<void> enter() {
        if (depth_ >= max_translate_depth) return std::unexpected(unsupported(std::string(too_deep_reason)));
        ++depth_;
        return {};
    }

    Translated<Node> predicate() {
        if (eat_sym('(')) {
            if (auto deeper = enter(); !deeper) return std::unexpected(deeper.error());
            auto inner = condition();
            if (!inner) return inner;
            if (!eat_sym(')')) return std::unexpected(here("expected ')'"));
            --depth_;
            return inner;
        }
        if (eat_keyword("NOT")) {
            if (auto deeper = enter(); !deeper) return std::unexpected(deeper.error());
            auto inner = predicate();
            if (!inner) return inner;
            --depth_;
            return both(SqlCondition::Kind::Not, std::move(*inner), nullptr);
        }
        auto node = std::make_unique<SqlCondition>();
        if (at_aggregate()) {
            auto aggregate_call = aggregate();
            if (!aggregate_call) return std::unexpected(aggregate_call.error());
            node->kind = SqlCondition::Kind::AggregateCompare;
            node->aggregate = *aggregate_call;
            if (auto compared = comparison(*node); !compared) return std::unexpected(compared.error());
            return node;
        }
        auto named = column();
        if (!named) return std::unexpected(named.error());
        node->column = *named;
        if (eat_keyword("LIKE")) {
            const Tok* pattern = peek();
            if (!pattern || pattern->kind != TK::Str) return std::unexpected(here("LIKE takes a string pattern"));
            node->kind = SqlCondition::Kind::Like;
            node->pattern = next()->text;
            return node;
        }
        if (eat_keyword("IN")) {
            if (!eat_sym('(')) return std::unexpected(here("IN takes a parenthesized list"));
            node->kind = SqlCondition::Kind::In;
            do {
                auto item = value();
                if (!item) return std::unexpected(item.error());
                node->values.push_back(std::move(*item));
            } while (eat_sym(','));
            if (!eat_sym(')')) return std::unexpected(here("expected ')' after IN list"));
            return node;
        }
        if (eat_keyword("IS")) {
            node->kind = SqlCondition::Kind::IsNull;
            node->is_null = !eat_keyword("NOT");
            if (auto null = expect_keyword("NULL"); !null) return std::unexpected(null.error());
            return node;
        }
        node->kind = SqlCondition::Kind::Compare;
        if (auto compared = comparison(*node); !compared) return std::unexpected(compared.error());
        return node;
    }

    Translated<void> comparison(SqlCondition& node) {
        const Tok* token = peek();
        if (token && token->kind == TK::Sym && (token->text == "<" || token->text == "=" || token->text == ">"))
            node.op = token->text;
        else if (token && token->kind == TK::Op2)
            node.op = token->text == "<>" ? "!=" : token->text;
        else
            return std::unexpected(here("expected an operator, found " + found()));
        ++position_;
        auto right = value();
        if (!right) return std::unexpected(right.error());
        node.values.push_back(std::move(*right));
        return {};
    }

    Translated<SqlValue> value() {
        if (at_subquery()) return std::unexpected(unsupported("a subquery (SELECT inside the statement)"));
        SqlValue out;
        const Tok* token = peek();
        if (token && token->kind == TK::Word) {
            if (eat_keyword("NULL")) return out;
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
            if (!number || number->kind != TK::Num) return std::unexpected(here("expected a number after '-'"));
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

std::string sql_token_rendering(const SqlTok& token) {
    switch (token.kind) {
        case TK::Word: return "Word(" + debug_quote_text(token.text) + ")";
        case TK::Str: return "Str(" + debug_quote_text(token.text) + ")";
        case TK::Num: return "Num(" + debug_quote_text(token.text) + ")";
        case TK::Op2: return "Op2(" + debug_quote_text(token.text) + ")";
        case TK::Sym: return "Sym(" + debug_quote_char(static_cast<char32_t>(token.text[0])) + ")";
    }
    return token.text;
}

Translated<std::vector<SqlTok>> tokenize_sql(std::string_view text) { return SqlLexer(text).run(); }

Translated<SqlSelect> parse_sql_select(std::vector<SqlTok> tokens) { return SqlParser(std::move(tokens)).statement(); }

}  // namespace tolvo
