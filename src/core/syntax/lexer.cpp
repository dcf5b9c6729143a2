#include "core/syntax/lexer.h"

#include "core/syntax/literals.h"
#include "unicode/properties.h"

namespace tolvo {
namespace {

using lex::Chars;
using K = TokenKind;

bool is_ascii_digit_point(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_ascii_letter_point(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_word_char(char32_t c) { return is_name_char(c) || c == U'@'; }
bool is_operand_end(char32_t c) {
    return is_name_char(c) || c == U'"' || c == U'\'' || c == U')' || c == U'\\' || c == U']' ||
           c == U'}';
}

bool is_axis(K k) {
    switch (k) {
        case K::Slash: case K::SlashSlash: case K::Backslash: case K::BackslashBackslash:
        case K::Gt: case K::NextSibling: case K::PrevSibling: case K::FollowingSiblings:
        case K::Lt: case K::PrecedingSiblings: case K::ArrowOut: case K::ArrowIn:
        case K::DashDash: case K::Resolve: case K::ValueMatch: case K::ReverseResolve:
            return true;
        default:
            return false;
    }
}

// Over tokens[0, count).
bool follows_axis(const std::vector<Token>& tokens, std::size_t count) {
    if (count == 0) return false;
    K last = tokens[count - 1].kind;
    if (is_axis(last)) return true;
    return (last == K::Question || last == K::Bang) && count >= 2 && is_axis(tokens[count - 2].kind);
}

enum class Bracket : std::uint8_t { Paren, Predicate, Trait, Square };

std::string two_sided_message(std::string_view op) {
    std::string m = "'";
    m += op;
    m += "' is an operator and takes a space on both sides: write ' ";
    m += op;
    m += " '";
    return m;
}

class LexerScanner {
public:
    explicit LexerScanner(std::string_view query) : chars_(lex::decode_utf8(query)), c_(chars_) {}

    const lex::TraitLookahead& trait_lookahead() {
        if (!traits_) traits_.emplace(c_);
        return *traits_;
    }

    std::expected<Tokens, TolvoError> run() {
        while (pos_ < c_.size()) {
            if (is_query_space(c_[pos_])) {
                after_space_ = true;
                ++pos_;
                continue;
            }
            std::size_t start = pos_;
            if (auto r = step(); !r) return std::unexpected(std::move(r.error()));
            after_space_ = false;
            while (out_.spans.size() < out_.tokens.size()) out_.spans.push_back({start, pos_});
        }
        return std::move(out_);
    }

private:
    using Step = std::expected<void, TolvoError>;

    std::vector<char32_t> chars_;
    // Look-ahead memos, made on first use: regex scans that failed, by
    // modifier mode, and the tables of the trait test.
    std::vector<std::uint8_t> regex_failures_[2];
    std::optional<lex::TraitLookahead> traits_;
    Chars c_;
    std::size_t pos_ = 0;
    bool after_space_ = true;
    Tokens out_;
    std::vector<Bracket> brackets_;

    std::vector<Token>& toks() { return out_.tokens; }
    char32_t at(std::size_t i) const { return i < c_.size() ? c_[i] : U'\0'; }
    bool is(std::size_t i, char32_t ch) const { return i < c_.size() && c_[i] == ch; }
    bool has(std::size_t i) const { return i < c_.size(); }
    bool space_or_end(std::size_t i) const { return i >= c_.size() || is_query_space(c_[i]); }
    bool name_char_at(std::size_t i) const { return i < c_.size() && is_name_char(c_[i]); }
    const Token* last() const { return out_.tokens.empty() ? nullptr : &out_.tokens.back(); }
    bool last_is(K k) const { return last() && last()->kind == k; }
    bool glued() const { return !out_.tokens.empty() && !after_space_; }
    bool glued_to_dollar_or_at() const { return glued() && (last_is(K::Dollar) || last_is(K::At)); }

    bool glued_to_call_head() const {
        if (!glued()) return false;
        K k = last()->kind;
        if (k == K::Dollar || k == K::At || k == K::Percent || k == K::Amp || k == K::Name) return true;
        auto& t = out_.tokens;
        return k == K::Bang && t.size() >= 2 && t[t.size() - 2].kind == K::Name;
    }

    void push(K k) { out_.tokens.push_back(Token::unit(k)); }
    void push(Token t) { out_.tokens.push_back(std::move(t)); }
    void emit(K k, std::size_t len) {
        push(k);
        pos_ += len;
    }
    Token compact_name(std::string text) { return Token::name(std::move(text), false, true); }
    std::string text(std::size_t from, std::size_t to) const {
        return lex::encode_utf8(c_.subspan(from, to - from));
    }

    Step fail(std::string m) { return std::unexpected(lex_error(std::move(m))); }

    Step two_sided(K k, std::string_view op, std::size_t len) {
        if (!after_space_ || !space_or_end(pos_ + len)) return fail(two_sided_message(op));
        emit(k, len);
        return {};
    }

    char32_t sibling_mark(std::size_t i) const {
        return (is(i, U'?') || is(i, U'!')) ? c_[i] : U' ';
    }
    void siblings(bool following, std::size_t len) {
        char32_t m = sibling_mark(pos_ + len);
        push(following ? Token::following_siblings(m) : Token::preceding_siblings(m));
        pos_ += len + (m == U' ' ? 0 : 1);
    }

    Step step() {
        char32_t c = c_[pos_];
        switch (c) {
            case U'!': return bang();
            case U'"': return double_quoted();
            case U'#': emit(K::Hash, 1); return {};
            case U'^': emit(K::Caret, 1); return {};
            case U'\\':
                if (is(pos_ + 1, U'\\')) emit(K::BackslashBackslash, 2);
                else emit(K::Backslash, 1);
                return {};
            case U'$': return dollar();
            case U'%': return percent();
            case U'&':
                if (is(pos_ + 1, U'&')) return two_sided(K::AmpAmp, "&&", 2);
                emit(K::Amp, 1);
                return {};
            case U'\'': return single_quoted();
            case U'(': return paren();
            case U')': close_paren(); return {};
            case U'*': return star();
            case U'+': return plus();
            case U',': return comma();
            case U'-': return minus();
            case U'/': slash(); return {};
            case U':': return colon();
            case U';': return semi();
            case U'<': return less();
            case U'=': return equals();
            case U'>': return greater();
            case U'?':
                if (is(pos_ + 1, U'=')) return two_sided(K::QuestionEq, "?=", 2);
                if (is(pos_ + 1, U'?')) return two_sided(K::Coalesce, "??", 2);
                push(Token::question(after_space_ && space_or_end(pos_ + 1)));
                ++pos_;
                return {};
            case U'@': return at_sign();
            case U'[':
                brackets_.push_back(Bracket::Square);
                emit(K::LBracket, 1);
                return {};
            case U']': return close_square();
            case U'_': return underscore();
            case U'`': return backtick();
            case U's':
                if (is(pos_ + 1, U'/') && last_is(K::Pipe)) {
                    auto r = lex::read_substitution(c_, pos_ + 2, out_.tokens);
                    if (!r) return std::unexpected(std::move(r.error()));
                    pos_ = *r;
                    return {};
                }
                return word();
            case U'{': {
                auto q = lex::read_quantifier(c_, pos_ + 1, U'}');
                if (!q) return std::unexpected(std::move(q.error()));
                push(Token::quant(q->min, q->max));
                pos_ = q->next;
                return {};
            }
            case U'|':
                if (is(pos_ + 1, U'|')) return two_sided(K::PipePipe, "||", 2);
                emit(K::Pipe, 1);
                return {};
            case U'~':
                if (is(pos_ + 1, U'(')) return fail("'~(…)' is retired: the regex literal is '(/…/)'");
                if (is(pos_ + 1, U'>')) return fail("'~>' is retired: write '-->'");
                return fail("'~' is not an operator: the regex literal is '(/…/)', the resolution '-->'");
            default:
                if (is_name_char(c)) return word();
                std::string m = "operator '";
                append_utf8(m, c);
                m += "' is not implemented yet";
                TolvoError e = unsupported_error(std::move(m));
                // Past ASCII an unknown character is far more often part of a name
                // (an emoji, a symbol) than a new operator.
                if (c >= 0xA0 && c != 0xFFFD) {
                    std::string quoted = "\"";
                    append_utf8(quoted, c);
                    e = std::move(e).with_hint(" (a name holding it is written in quotes: " + quoted + "\")");
                }
                return std::unexpected(std::move(e));
        }
    }

    Step bang() {
        if (is(pos_ + 1, U'=') && is(pos_ + 2, U'=')) return two_sided(K::NotMatchEq, "!==", 3);
        if (is(pos_ + 1, U'=')) return two_sided(K::Ne, "!=", 2);
        if (is(pos_ + 1, U'~'))
            return fail("'!~' is retired: the pattern comparison is '!==' ('!== (/…/)')");
        emit(K::Bang, 1);
        return {};
    }

    Step double_quoted() {
        auto q = lex::read_quoted(c_, pos_ + 1, U'"');
        if (!q) return std::unexpected(std::move(q.error()));
        auto& parts = q->parts;
        if (parts.empty()) push(Token::name("", true, !after_space_));
        else if (parts.size() == 1 && parts[0].is_text())
            push(Token::name(std::move(parts[0].text), true, !after_space_));
        else push(Token::interp(std::move(parts)));
        pos_ = q->next;
        return {};
    }

    Step backtick() {
        auto q = lex::read_quoted(c_, pos_ + 1, U'`');
        if (!q) return std::unexpected(std::move(q.error()));
        push(Token::shell(std::move(q->parts)));
        pos_ = q->next;
        return {};
    }

    Step single_quoted() {
        std::size_t i = pos_ + 1;
        while (i < c_.size() && c_[i] != U'\'') ++i;
        if (i >= c_.size()) return fail("unterminated quoted name ('…)");
        push(Token::name(text(pos_ + 1, i), true, !after_space_));
        pos_ = i + 1;
        return {};
    }

    // Name characters from i, stopping before a '-' that is followed by '-'
    // or '>'.
    std::size_t scan_label(std::size_t i) const {
        while (i < c_.size() && is_name_char(c_[i])) {
            if (c_[i] == U'-' && (is(i + 1, U'-') || is(i + 1, U'>'))) break;
            ++i;
        }
        return i;
    }

    Step dollar() {
        if (is(pos_ + 1, U'$') && is(pos_ + 2, U'_')) {
            char32_t n3 = at(pos_ + 3);
            if (!has(pos_ + 3) || !(is_alphanumeric(n3) || n3 == U'-' || n3 == U'_'))
                return fail("'$$_' is retired: the served node is '_' ('_::prop', '_/child')");
        }
        if (is(pos_ + 1, U'$') && has(pos_ + 2)) {
            char32_t n2 = c_[pos_ + 2];
            if (n2 == U'.') {
                std::size_t end = scan_label(pos_ + 3);
                std::string w = end > pos_ + 3 ? text(pos_ + 3, end) : std::string(".");
                push(K::MarkOpen);
                push(compact_name(std::move(w)));
                push(K::RParen);
                pos_ = end;
                return {};
            }
            if (n2 == U'/' || n2 == U':')
                return fail("a bare '$$' is retired: the served node is '_' ('_::prop', '_/child')");
            if (n2 == U'_' && is_ascii_digit_point(at(pos_ + 3)))
                return fail("'$$_N' is retired: the join's N-th node is '$$N'");
        }
        emit(K::Dollar, 1);
        return {};
    }

    Step percent() {
        bool sigil = is(pos_ + 1, U'(');
        bool double_sigil = is(pos_ + 1, U'%') && is(pos_ + 2, U'(');
        if (sigil || double_sigil) {
            if (pos_ > 0 && !is_query_space(c_[pos_ - 1]) && !after_push_dot() &&
                !(last_is(K::LParen) || last_is(K::Comma) || last_is(K::At) || last_is(K::Semi)))
                return fail("a record sigil follows whitespace or a push dot: write ' %(…)' or '.name%(…)'");
            push(K::Percent);
            if (double_sigil) push(K::Percent);
            pos_ += double_sigil ? 2 : 1;
            return {};
        }
        if (is(pos_ + 1, U'+')) {
            emit(K::PercentPlus, 2);
            return {};
        }
        emit(K::Percent, 1);
        return {};
    }

    // Walking back over the name before pos_ reaches a single '.'.
    bool after_push_dot() const {
        std::size_t j = pos_;
        while (j > 0) {
            char32_t p = c_[j - 1];
            if (is_alphanumeric(p) || p == U'*' || p == U'+' || p == U'-' || p == U'_') --j;
            else break;
        }
        if (j == 0 || c_[j - 1] != U'.') return false;
        return j - 1 == 0 || c_[j - 2] != U'.';
    }

    void close_paren() {
        K k = K::RParen;
        if (!brackets_.empty() && brackets_.back() != Bracket::Square) {
            Bracket b = brackets_.back();
            brackets_.pop_back();
            if (b == Bracket::Predicate) k = K::RBracket;
            else if (b == Bracket::Trait) {
                push(Token::gt(false, false));
                ++pos_;
                return;
            }
        }
        emit(k, 1);
    }

    Step close_square() {
        if (!brackets_.empty()) {
            if (brackets_.back() == Bracket::Predicate)
                return fail("a '(?' predicate closes with ')', not ']'");
            if (brackets_.back() == Bracket::Trait)
                return fail("a '(:' trait closes with ')', not ']'");
            if (brackets_.back() == Bracket::Square) brackets_.pop_back();
        }
        emit(K::RBracket, 1);
        return {};
    }

    Step star() {
        if (is(pos_ + 1, U'_') && is(pos_ + 2, U'_')) {
            if (!name_char_at(pos_ + 3)) {
                push(K::At);
                emit(K::Pipe, 3);
                return {};
            }
            return word();
        }
        if (is(pos_ + 1, U'=')) return two_sided(K::Contains, "*=", 2);
        if (is(pos_ + 1, U'(') && (pos_ == 0 || is_query_space(c_[pos_ - 1]))) {
            emit(K::At, 1);
            return {};
        }
        return word();
    }

    Step plus() {
        if (is(pos_ + 1, U'_') && is(pos_ + 2, U'_')) {
            if (name_char_at(pos_ + 3)) return word();
            bool ow = is(pos_ + 3, U'!');
            push(Token::append_pipe(ow));
            pos_ += ow ? 4 : 3;
            return {};
        }
        if (is(pos_ + 1, U'|')) {
            bool ow = is(pos_ + 2, U'!');
            push(Token::append_pipe(ow));
            pos_ += ow ? 3 : 2;
            return {};
        }
        return word();
    }

    Step comma() {
        static constexpr const char* kMsg =
            "a comma separator is followed by a space — 'f(a, b)' — or write the separator ';' "
            "('f(a; b)')";
        if (is(pos_ + 1, U'_')) {
            if (is(pos_ + 2, U'_') && !name_char_at(pos_ + 3)) {
                push(K::Dollar);
                emit(K::Pipe, 3);
                return {};
            }
            return fail(kMsg);
        }
        if (space_or_end(pos_ + 1)) {
            emit(K::Comma, 1);
            return {};
        }
        return fail(kMsg);
    }

    Step minus() {
        if (!has(pos_ + 1)) return word();
        char32_t n = c_[pos_ + 1];
        if (n == U'-') {
            if (is(pos_ + 2, U':') && !is(pos_ + 3, U':') && !glued_to_dollar_or_at())
                emit(K::ReverseResolve, 3);
            else if (is(pos_ + 2, U'>')) emit(K::Resolve, 3);
            else emit(K::DashDash, 2);
            return {};
        }
        if (n == U':') {
            if (is(pos_ + 2, U':') || glued_to_dollar_or_at()) return word();
            // Marked, so that in value position `-:name` can still read as a negated field.
            Token arrow = Token::unit(K::ArrowIn);
            arrow.ch = U':';
            push(std::move(arrow));
            pos_ += 2;
            return {};
        }
        if (n == U';') {
            if (glued_to_dollar_or_at()) return word();
            if (is(pos_ + 2, U';')) siblings(false, 3);
            else emit(K::PrevSibling, 2);
            return {};
        }
        if (n == U'>') {
            emit(K::ArrowOut, 2);
            return {};
        }
        return word();
    }

    // A path-up form ("/.." or "/...") ends where the next character cannot
    // continue a name, or at "--" / "->".
    bool up_form_ends(std::size_t i) const {
        if (!has(i) || !is_name_char(c_[i])) return true;
        return c_[i] == U'-' && (is(i + 1, U'-') || is(i + 1, U'>'));
    }

    void slash() {
        if (is(pos_ + 1, U'/')) return emit(K::SlashSlash, 2);
        if (is(pos_ + 1, U'.') && is(pos_ + 2, U'.') && is(pos_ + 3, U'.') && up_form_ends(pos_ + 4))
            return emit(K::BackslashBackslash, 4);
        if (is(pos_ + 1, U'.') && is(pos_ + 2, U'.') && up_form_ends(pos_ + 3))
            return emit(K::Backslash, 3);
        emit(K::Slash, 1);
    }

    Step colon() {
        char32_t n = at(pos_ + 1);
        bool has_n = has(pos_ + 1);
        if (is(pos_ + 1, U'-')) {
            if (is(pos_ + 2, U'-') && !is_ascii_digit_point(at(pos_ + 3))) {
                emit(K::Resolve, 3);
                return {};
            }
            if (!has(pos_ + 2) || (c_[pos_ + 2] != U'-' && !is_ascii_digit_point(c_[pos_ + 2]))) {
                emit(K::ArrowOut, 2);
                return {};
            }
        }
        if (is(pos_ + 1, U'=') && is(pos_ + 2, U':')) {
            emit(K::Correlate, 3);
            return {};
        }
        if (has_n && (is_ascii_letter_point(n) || is_alphabetic(n) || is_ascii_digit_point(n) || n == U'_')) {
            emit(K::Field, 1);
            return {};
        }
        if (pos_ > 0 && is_operand_end(c_[pos_ - 1])) {
            if (is(pos_ + 1, U'(') && is(pos_ + 2, U'*') && is(pos_ + 3, U'.') && is(pos_ + 4, U')')) {
                push(Token::capsa("@."));
                pos_ += 5;
                return {};
            }
            bool capsa = is(pos_ + 1, U'.') || (is(pos_ + 1, U'@') && is(pos_ + 2, U'.')) ||
                         (is(pos_ + 1, U'%') && is(pos_ + 2, U'.')) ||
                         (is(pos_ + 1, U'%') && is(pos_ + 2, U'%') && is(pos_ + 3, U'.'));
            if (capsa) {
                std::size_t i = pos_ + 1;
                while (is(i, U'@') || is(i, U'%')) ++i;
                ++i;  // the '.'
                while (i < c_.size() && (is_alphanumeric(c_[i]) || c_[i] == U'_')) ++i;
                push(Token::capsa(text(pos_ + 1, i)));
                pos_ = i;
                return {};
            }
        }
        if (is(pos_ + 1, U':')) {
            if (is(pos_ + 2, U':') && is(pos_ + 3, U':')) {
                emit(K::SemiSemiSemi, 4);
                return {};
            }
            if (is(pos_ + 2, U':')) {
                emit(K::ColonColonColon, 3);
                if ((is(pos_, U'@') || is(pos_, U'%')) && has(pos_ + 1) && is_alphabetic(c_[pos_ + 1])) {
                    std::size_t i = pos_ + 1;
                    while (i < c_.size() && (is_alphanumeric(c_[i]) || c_[i] == U'-' || c_[i] == U'_'))
                        ++i;
                    push(compact_name(text(pos_, i)));
                    pos_ = i;
                }
                return {};
            }
            if (is(pos_ + 2, U';') && has(pos_ + 3)) {
                char32_t n3 = c_[pos_ + 3];
                if (is_alphanumeric(n3) || n3 == U'"' || n3 == U'\'' || n3 == U'_')
                    return fail("'::;' is retired: adapter metadata is '::::'");
            }
            emit(K::ColonColon, 2);
            return {};
        }
        push(Token::colon(after_space_ && space_or_end(pos_ + 1)));
        ++pos_;
        return {};
    }

    Step semi() {
        if (is(pos_ + 1, U'-')) {
            emit(K::NextSibling, 2);
            return {};
        }
        if (is(pos_ + 1, U';') && is(pos_ + 2, U'-')) {
            siblings(true, 3);
            return {};
        }
        if (is(pos_ + 1, U';') && is(pos_ + 2, U';'))
            return fail("';;;' is retired: adapter metadata is '::::'");
        emit(K::Semi, 1);
        return {};
    }

    Step less() {
        if (space_or_end(pos_ + 1)) {
            push(Token::lt(true, after_space_));
            ++pos_;
            return {};
        }
        char32_t n = c_[pos_ + 1];
        if (n == U'-') {
            if (is(pos_ + 2, U'-') && !is_ascii_digit_point(at(pos_ + 3))) emit(K::ReverseResolve, 3);
            else if (is_ascii_digit_point(at(pos_ + 2))) {
                push(Token::lt(false, after_space_));
                ++pos_;
            } else emit(K::ArrowIn, 2);
            return {};
        }
        if (n == U'<') {
            siblings(false, 2);
            return {};
        }
        if (n == U'=') {
            if (is(pos_ + 2, U'>')) {
                emit(K::Correlate, 3);
                return {};
            }
            return two_sided(K::Le, "<=", 2);
        }
        if (n == U'~') return fail("'<~' is retired: write '<--'");
        push(Token::lt(false, after_space_));
        ++pos_;
        return {};
    }

    Step equals() {
        if (is(pos_ + 1, U'~'))
            return fail("'=~' is retired: the pattern comparison is '==' ('== (/…/)')");
        if (is(pos_ + 1, U'>')) {
            emit(K::ValueMatch, 2);
            return {};
        }
        if (is(pos_ + 1, U'=')) return two_sided(K::MatchEq, "==", 2);
        const Token* prev = last();
        if (!after_space_ && prev && prev->kind == K::Name && !prev->quoted) {
            auto& t = out_.tokens;
            bool option = prev->text == "-" || is_option_name(prev->text);
            bool after_dashes = prev->glued && t.size() >= 2 && t[t.size() - 2].kind == K::DashDash;
            if (option || after_dashes) {
                emit(K::OptEq, 1);
                return {};
            }
        }
        if (!prev) {
            emit(K::Eq, 1);
            return {};
        }
        return two_sided(K::Eq, "=", 1);
    }

    Step greater() {
        if (is(pos_ + 1, U'=')) return two_sided(K::Ge, ">=", 2);
        if (is(pos_ + 1, U'>')) {
            siblings(true, 2);
            return {};
        }
        if (!brackets_.empty() && brackets_.back() == Bracket::Trait)
            return fail("a '(:' trait closes with ')', not '>'");
        push(Token::gt(space_or_end(pos_ + 1), after_space_));
        ++pos_;
        return {};
    }

    Step at_sign() {
        if (is(pos_ + 1, U'(')) {
            if (pos_ > 0 && !is_query_space(c_[pos_ - 1]) &&
                !(last_is(K::LParen) || last_is(K::IdAnchorOpen) || last_is(K::Comma) ||
                  last_is(K::Semi)))
                return fail("a list literal follows whitespace: write ' @(…)'");
            emit(K::At, 1);
            return {};
        }
        if ((last_is(K::Slash) || last_is(K::SlashSlash) || last_is(K::Backslash)) &&
            name_char_at(pos_ + 1)) {
            std::size_t end = scan_label(pos_ + 1);
            if (end > pos_ + 1) {
                push(Token::name(text(pos_, end), false, !after_space_));
                pos_ = end;
                return {};
            }
        }
        emit(K::At, 1);
        return {};
    }

    Step underscore() {
        if (is(pos_ + 1, U'_')) {
            if (name_char_at(pos_ + 2)) return word();
            emit(K::Pipe, 2);
            return {};
        }
        char32_t n = at(pos_ + 1);
        if (has(pos_ + 1) && (is_alphanumeric(n) || n == U'(' || n == U'*' || n == U'+' ||
                              n == U'-' || n == U'.' || n == U'_'))
            return word();
        if (glued_to_dollar_or_at()) return word();
        emit(K::Driver, 1);
        return {};
    }

    // ---- parenthesis forms ----

    Step paren() {
        // Retired served-node forms.
        if (is(pos_ + 1, U'(') && is(pos_ + 2, U'_')) {
            if (is(pos_ + 3, U')')) return fail(kRetiredServed);
            std::size_t i = pos_ + 3;
            while (is_ascii_digit_point(at(i)) && has(i)) ++i;
            if (i > pos_ + 3 && is(i, U')') && is(i + 1, U')')) return fail(kRetiredServed);
        }
        bool head = glued_to_call_head();
        if (!head) {
            if (is(pos_ + 1, U'(') && is(pos_ + 2, U'!')) {
                emit(K::IdAnchorOpen, 3);
                return {};
            }
            if (compact_paren()) return {};
        }
        // The value match's argument opens with a path ('=>(/scope/*::b)'), never a pattern.
        if (is(pos_ + 1, U'/') && !is(pos_ + 2, U'/') && !head && !last_is(K::ValueMatch)) {
            bool mods = !follows_axis(toks(), toks().size());
            std::vector<std::uint8_t>& failures = regex_failures_[mods ? 1 : 0];
            if (failures.empty()) failures.assign(c_.size(), 0);
            if (auto lit = lex::read_regex_literal(c_, pos_ + 2, mods, &failures)) {
                push(Token::regex(std::move(lit->pattern)));
                pos_ = lit->next;
                return {};
            }
        }
        if (is(pos_ + 1, U':') && !is(pos_ + 2, U'-') && !is(pos_ + 2, U':') &&
            trait_lookahead().looks_like_trait(pos_ + 2) &&
            (!head || follows_axis(toks(), toks().size() - 1))) {
            brackets_.push_back(Bracket::Trait);
            push(Token::lt(false, after_space_));
            pos_ += 2;
            return {};
        }
        if (is(pos_ + 1, U'?')) {
            brackets_.push_back(Bracket::Predicate);
            emit(K::LBracket, 2);
            return {};
        }
        if (is(pos_ + 1, U';') && !head) return shell_literal();
        if (is(pos_ + 1, U'+') && rounded_quantifier_ahead()) {
            auto q = lex::read_quantifier(c_, pos_ + 2, U')');
            if (!q) return std::unexpected(std::move(q.error()));
            push(Token::quant(q->min, q->max));
            pos_ = q->next;
            return {};
        }
        brackets_.push_back(Bracket::Paren);
        emit(K::LParen, 1);
        return {};
    }

    static constexpr const char* kRetiredServed =
        "'((_))' and '((_N))' are retired: the served node is '((0))', the joined '((N))'";

    static bool all_ascii_digits(std::u32string_view w) {
        if (w.empty()) return false;
        for (char32_t ch : w)
            if (!is_ascii_digit_point(ch)) return false;
        return true;
    }
    static bool all_word_of_alnum(std::u32string_view w) {
        if (w.empty()) return false;
        for (char32_t ch : w)
            if (!(is_alphanumeric(ch) || ch == U'_')) return false;
        return true;
    }
    static std::string utf8(std::u32string_view w) {
        return lex::encode_utf8(Chars(w.data(), w.size()));
    }

    // The compact forms "((word))" and "(word)"; false when none applies.
    bool compact_paren() {
        if (is(pos_ + 1, U'(')) {
            std::size_t s = pos_ + 2;
            std::size_t e = s;
            while (e < c_.size() && is_word_char(c_[e])) ++e;
            if (!(is(e, U')') && is(e + 1, U')'))) return false;
            std::u32string_view w(c_.data() + s, e - s);
            pos_ = e + 2;
            if (w.empty()) push(K::Caret);
            else if (w == U"0") push(K::Driver);
            else if (all_ascii_digits(w)) {
                push(K::Dollar);
                push(K::Dollar);
                push(compact_name(utf8(w)));
            } else if (w[0] == U'.' && all_ascii_digits(w.substr(1))) {
                push(K::MarkOpen);
                push(compact_name(utf8(w.substr(1))));
                push(K::RParen);
            } else if (w[0] == U'*' || w[0] == U'@') {
                push(K::MarkOpen);
                push(K::At);
                if (w.size() > 1) push(compact_name(utf8(w.substr(1))));
                push(K::RParen);
            } else {
                push(K::MarkOpen);
                push(compact_name(utf8(w)));
                push(K::RParen);
            }
            return true;
        }
        std::size_t s = pos_ + 1;
        std::size_t e = s;
        if (is(e, U'=') || is(e, U',')) ++e;
        while (e < c_.size() && is_word_char(c_[e])) ++e;
        bool bang = false;
        if (is(s, U'=') && is(e, U'!') && is(e + 1, U')')) {
            bang = true;
            ++e;
        }
        if (e == s || !is(e, U')')) return false;
        std::u32string_view w(c_.data() + s, (bang ? e - 1 : e) - s);
        if (w == U"*." || w == U"*-" || w == U"*") {
            push(K::At);
            push(compact_name(utf8(w.size() == 1 ? w : w.substr(1))));
        } else if (w == U"-" || w == U"." || w == U"_") {
            push(K::Dollar);
            push(compact_name(utf8(w)));
        } else if (w[0] == U'.' || all_ascii_digits(w)) {
            push(K::Dollar);
            push(compact_name(utf8(w)));
        } else if (w[0] == U'=' && all_word_of_alnum(w.substr(1))) {
            push(K::Amp);
            push(compact_name(utf8(w.substr(1))));
            if (bang) push(K::Bang);
        } else if (w[0] == U',' && !bang && all_word_of_alnum(w.substr(1))) {
            push(K::Dollar);
            push(compact_name(utf8(w.substr(1))));
        } else {
            return false;
        }
        pos_ = e + 1;
        return true;
    }

    Step shell_literal() {
        auto body = lex::read_shell_literal(c_, pos_ + 2);
        if (!body) return std::unexpected(std::move(body.error()));
        bool digit = false;
        bool only = true;
        for (char32_t ch : body->body) {
            if (is_ascii_digit_point(ch)) digit = true;
            else if (ch != U';') only = false;
        }
        if (digit && only) return fail("the rounded quantifier is (+m;n) — (;…) is the shell literal");
        auto q = lex::read_quoted(body->body, 0, std::nullopt);
        if (!q) return std::unexpected(std::move(q.error()));
        push(Token::shell(std::move(q->parts)));
        pos_ = body->next;
        return {};
    }

    // "(+" followed, up to the first ')', by digits and exactly one ';'
    // with at least one digit.
    bool rounded_quantifier_ahead() const {
        std::size_t semis = 0;
        std::size_t digits = 0;
        for (std::size_t i = pos_ + 2; i < c_.size(); ++i) {
            char32_t ch = c_[i];
            if (ch == U')') return semis == 1 && digits > 0;
            if (ch == U';') ++semis;
            else if (is_ascii_digit_point(ch)) ++digits;
            else return false;
        }
        return false;
    }

    // ---- words ----

    bool decimal_comma_candidate(std::size_t s, std::size_t e) const {
        if (e == s || !is_ascii_digit_point(c_[s])) return false;
        for (std::size_t i = s; i < e; ++i) {
            char32_t ch = c_[i];
            if (!(is_ascii_digit_point(ch) || ch == U',' || ch == U'.' || ch == U'_')) return false;
        }
        char32_t lastc = c_[e - 1];
        return lastc != U'_' && lastc != U',' && lastc != U'.';
    }

    bool timestamp_colon(std::size_t s, std::size_t e) const {
        if (e - s < 11) return false;
        static constexpr char32_t shape[] = U"dddd-dd-ddT";
        for (std::size_t k = 0; k < 11; ++k) {
            char32_t ch = c_[s + k];
            if (shape[k] == U'd' ? !is_ascii_digit_point(ch) : ch != shape[k]) return false;
        }
        for (std::size_t i = s + 11; i < e; ++i) {
            char32_t ch = c_[i];
            if (!(is_ascii_digit_point(ch) || ch == U'+' || ch == U'-' || ch == U'.' || ch == U':' ||
                  ch == U'Z'))
                return false;
        }
        return true;
    }

    Step word() {
        std::size_t s = pos_;
        std::size_t i = pos_;
        while (i < c_.size()) {
            char32_t ch = c_[i];
            bool nonempty = i > s;
            if (ch == U'*' && is(i + 1, U'=')) break;
            if (ch == U'-') {
                if (is(i + 1, U'-') || is(i + 1, U'>')) break;
                if (nonempty && (is(i + 1, U';') || (is(i + 1, U':') && !is(i + 2, U':')))) break;
            }
            if (ch == U'.' && nonempty && c_[i - 1] != U'.' && is(i + 1, U'.') && is(i + 2, U'/'))
                break;
            if (ch == U',') {
                if (decimal_comma_candidate(s, i) && is_ascii_digit_point(at(i + 1))) {
                    for (std::size_t k = s; k < i; ++k)
                        if (c_[k] == U',' || c_[k] == U'.')
                            return fail("'" + text(s, i) +
                                        ",…': a thousands separator is written '_' (1_000_000); "
                                        "'.' and ',' are the decimal point");
                    ++i;
                    continue;
                }
                break;
            }
            if (ch == U':') {
                if (timestamp_colon(s, i) && is_ascii_digit_point(at(i + 1))) {
                    ++i;
                    continue;
                }
                break;
            }
            if (!is_name_char(ch)) break;
            ++i;
        }
        if (i == s) i = s + 1;  // every word holds at least the character that started it
        std::size_t len = i - s;
        if (len > 1 && c_[i - 1] == U'.' && c_[i - 2] != U'.' && is(i, U'('))
            return fail("a push dot is never glued to a name: write `" + text(s, i - 1) +
                        " .(…)` (glued, the dot is part of the name)");
        push(Token::name(text(s, i), false, !after_space_));
        pos_ = i;
        return {};
    }
};

}  // namespace

bool is_query_space(char32_t c) { return is_white_space(c); }

bool is_alphanumeric(char32_t c) { return c <= 0x10FFFF && (is_alphabetic(c) || is_numeric(c)); }

bool is_name_char(char32_t c) {
    return is_alphanumeric(c) || c == U'*' || c == U'+' || c == U'-' || c == U'.' || c == U'_';
}

bool is_option_name(std::string_view text) {
    auto chars = lex::decode_utf8(text);
    if (chars.size() < 2 || chars[0] != U'-' || !is_alphabetic(chars[1])) return false;
    for (std::size_t i = 2; i < chars.size(); ++i) {
        char32_t c = chars[i];
        if (!(is_alphanumeric(c) || c == U'-' || c == U'_')) return false;
    }
    return true;
}

std::expected<Tokens, TolvoError> tokenize(std::string_view query) {
    return LexerScanner(query).run();
}

std::expected<std::vector<Token>, TolvoError> tokenize_tokens(std::string_view query) {
    auto r = tokenize(query);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::move(r->tokens);
}

}  // namespace tolvo
