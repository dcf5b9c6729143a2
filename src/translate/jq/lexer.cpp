#include "translate/jq/lexer.h"

#include <array>
#include <optional>

namespace tolvo {

namespace {

using Kind = JqTokenKind;

constexpr std::array<std::string_view, 14> reserved_words = {
    "if", "then", "elif", "else", "end", "as", "def", "reduce", "foreach", "try", "catch", "label", "import", "include"};

bool identifier_start(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_';
    return is_translate_alphabetic(c);
}

Kind single_kind(char32_t c, bool& found) {
    found = true;
    switch (c) {
        case U'(': return Kind::LParen;
        case U')': return Kind::RParen;
        case U'-': return Kind::Minus;
        case U':': return Kind::Colon;
        case U'?': return Kind::Question;
        case U'[': return Kind::LBracket;
        case U']': return Kind::RBracket;
        case U'|': return Kind::Pipe;
        default: found = false; return Kind::Dot;
    }
}

class Lexer {
public:
    explicit Lexer(std::string_view source) : chars_(source_chars(source)) {}

    Translated<std::vector<JqToken>> run() {
        while (at_ < chars_.size()) {
            const char32_t c = chars_[at_];
            if (is_translate_white_space(c)) {
                ++at_;
                continue;
            }
            // A comment runs to the end of its line.
            if (c == U'#') {
                while (at_ < chars_.size() && chars_[at_] != U'\n') ++at_;
                continue;
            }
            auto step = token(c);
            if (!step) return std::unexpected(step.error());
        }
        return std::move(tokens_);
    }

private:
    char32_t peek(std::size_t ahead) const {
        return at_ + ahead < chars_.size() ? chars_[at_ + ahead] : U'\0';
    }

    void push(Kind kind, std::size_t start, std::string text = {}, bool call = false, bool field = false) {
        tokens_.push_back({kind, std::move(text), call, field, start});
    }

    Translated<void> token(char32_t c) {
        const std::size_t start = at_;
        bool single = false;
        const Kind kind = single_kind(c, single);
        if (single) {
            ++at_;
            push(kind, start);
            return {};
        }
        switch (c) {
            case U'!':
                if (peek(1) != U'=') return std::unexpected(TranslateError::syntax("lone '!'", start));
                at_ += 2;
                push(Kind::Op, start, "!=");
                return {};
            case U'"': return string();
            case U'$':
                ++at_;
                push(Kind::Var, start, identifier_run());
                return {};
            case U'.':
                at_ += peek(1) == U'.' ? 2 : 1;
                push(at_ - start == 2 ? Kind::DotDot : Kind::Dot, start);
                // ".name" is one token in jq: the name is a key even where it spells a word.
                if (at_ - start == 1 && identifier_start(peek(0))) {
                    const std::size_t name = at_;
                    push(Kind::Ident, name, identifier_run(), false, true);
                }
                return {};
            case U'<':
            case U'>': {
                std::string op(1, static_cast<char>(c));
                if (peek(1) == U'=') op += '=';
                at_ += op.size();
                push(Kind::Op, start, std::move(op));
                return {};
            }
            case U'=':
                if (peek(1) != U'=') return std::unexpected(TranslateError::unsupported("assignment (=)", start));
                at_ += 2;
                push(Kind::Op, start, "==");
                return {};
            case U'{': return std::unexpected(TranslateError::unsupported("object construction {...}", start));
            case U',': return std::unexpected(TranslateError::unsupported("the comma operator (,)", start));
            case U';':
                if (auto call = enclosing_call())
                    return std::unexpected(TranslateError::unsupported(call->first, call->second));
                return std::unexpected(TranslateError::syntax("unexpected ';'", start));
            case U'/':
                if (peek(1) == U'/')
                    return std::unexpected(TranslateError::unsupported("the alternative operator //", start));
                return std::unexpected(TranslateError::unsupported("division (/)", start));
            case U'+': return std::unexpected(TranslateError::unsupported("addition (+)", start));
            case U'*': return std::unexpected(TranslateError::unsupported("multiplication (*)", start));
            case U'%': return std::unexpected(TranslateError::unsupported("modulo (%)", start));
            default: break;
        }
        if (is_translate_digit(c)) return number();
        if (identifier_start(c)) return word();
        std::string shown = "unexpected '";
        append_utf8(shown, c);
        return std::unexpected(TranslateError::syntax(shown + "'", start));
    }

    // A ";" separates the arguments of a function of several (limit, range, sub...): the
    // construct to name is that function, found as the call whose "(" is still open. Outside
    // such a call a ";" is no jq at all.
    std::optional<std::pair<std::string, std::size_t>> enclosing_call() const {
        int depth = 0;
        for (std::size_t i = tokens_.size(); i-- > 0;) {
            if (tokens_[i].kind == Kind::RParen) ++depth;
            if (tokens_[i].kind != Kind::LParen) continue;
            if (depth-- > 0) continue;
            if (i > 0 && tokens_[i - 1].kind == Kind::Ident && tokens_[i - 1].call)
                return std::pair{"the " + tokens_[i - 1].text + " function", tokens_[i - 1].offset};
            break;
        }
        return std::nullopt;
    }

    std::string identifier_run() {
        std::string out;
        while (at_ < chars_.size() && is_translate_identifier_char(chars_[at_])) append_utf8(out, chars_[at_++]);
        return out;
    }

    Translated<void> string() {
        const std::size_t start = at_++;
        std::string text;
        while (at_ < chars_.size()) {
            const char32_t c = chars_[at_++];
            if (c == U'"') {
                push(Kind::Str, start, std::move(text));
                return {};
            }
            if (c != U'\\') {
                append_utf8(text, c);
                continue;
            }
            if (at_ >= chars_.size()) break;
            const char32_t escaped = chars_[at_++];
            switch (escaped) {
                case U'"': text += '"'; break;
                case U'\\': text += '\\'; break;
                case U'n': text += '\n'; break;
                case U't': text += '\t'; break;
                case U'(': return std::unexpected(TranslateError::unsupported("string interpolation", at_ - 2));
                default: {
                    std::string shown = "the string escape \\";
                    append_utf8(shown, escaped);
                    return std::unexpected(TranslateError::unsupported(shown, at_ - 2));
                }
            }
        }
        return std::unexpected(TranslateError::syntax("unterminated string", start));
    }

    Translated<void> number() {
        const std::size_t start = at_;
        std::string text;
        while (at_ < chars_.size() && is_translate_digit(chars_[at_])) text += static_cast<char>(chars_[at_++]);
        if (peek(0) == U'.' && is_translate_digit(peek(1))) {
            text += '.';
            ++at_;
            while (at_ < chars_.size() && is_translate_digit(chars_[at_])) text += static_cast<char>(chars_[at_++]);
        }
        push(Kind::Number, start, std::move(text));
        return {};
    }

    Translated<void> word() {
        const std::size_t start = at_;
        std::string name = identifier_run();
        if (name == "and" || name == "or" || name == "not") {
            push(name == "and" ? Kind::And : name == "or" ? Kind::Or : Kind::Not, start);
            return {};
        }
        for (std::string_view reserved : reserved_words)
            if (name == reserved)
                return std::unexpected(TranslateError::unsupported("the " + name + " construct", start));
        const bool call = peek(0) == U'(';
        push(Kind::Ident, start, std::move(name), call);
        return {};
    }

    std::u32string chars_;
    std::size_t at_ = 0;
    std::vector<JqToken> tokens_;
};

}  // namespace

std::string JqToken::display() const {
    switch (kind) {
        case Kind::Dot: return ".";
        case Kind::DotDot: return "..";
        case Kind::Pipe: return "|";
        case Kind::LBracket: return "[";
        case Kind::RBracket: return "]";
        case Kind::LParen: return "(";
        case Kind::RParen: return ")";
        case Kind::Colon: return ":";
        case Kind::Question: return "?";
        case Kind::Minus: return "-";
        case Kind::And: return "and";
        case Kind::Or: return "or";
        case Kind::Not: return "not";
        case Kind::Str: return "\"" + text + "\"";
        case Kind::Var: return "$" + text;
        case Kind::Op:
        case Kind::Number:
        case Kind::Ident: return text;
    }
    return text;
}

Translated<std::vector<JqToken>> tokenize_jq(std::string_view source) { return Lexer(source).run(); }

}  // namespace tolvo
