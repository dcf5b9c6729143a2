#include "translate/xpath/lexer.h"

namespace tolvo {

namespace {

using XpathKind = XpathTokenKind;

bool name_start(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_';
    return is_translate_alphabetic(c);
}

bool name_char(char32_t c) { return c == U'-' || c == U'.' || is_translate_identifier_char(c); }

bool single_char_kind(char32_t c, XpathKind& kind) {
    switch (c) {
        case U'(': kind = XpathKind::LParen; return true;
        case U')': kind = XpathKind::RParen; return true;
        case U'[': kind = XpathKind::LBracket; return true;
        case U']': kind = XpathKind::RBracket; return true;
        case U'@': kind = XpathKind::At; return true;
        case U',': kind = XpathKind::Comma; return true;
        case U'*': kind = XpathKind::Star; return true;
        case U'-': kind = XpathKind::Minus; return true;
        case U'|': kind = XpathKind::Pipe; return true;
        default: return false;
    }
}

class XpathLexer {
public:
    explicit XpathLexer(std::string_view source) : chars_(source_chars(source)) {}

    Translated<std::vector<XpathToken>> run() {
        while (at_ < chars_.size()) {
            const char32_t c = chars_[at_];
            if (is_translate_white_space(c)) {
                ++at_;
                continue;
            }
            if (auto step = token(c); !step) return std::unexpected(step.error());
        }
        return std::move(tokens_);
    }

private:
    char32_t peek(std::size_t ahead) const { return at_ + ahead < chars_.size() ? chars_[at_ + ahead] : U'\0'; }

    void push(XpathKind kind, std::size_t start, std::string text = {}, bool call = false) {
        tokens_.push_back({kind, std::move(text), call, start});
    }

    Translated<void> token(char32_t c) {
        const std::size_t start = at_;
        XpathKind kind = XpathKind::Slash;
        if (single_char_kind(c, kind)) {
            ++at_;
            push(kind, start);
            return {};
        }
        switch (c) {
            case U'/':
                at_ += peek(1) == U'/' ? 2 : 1;
                push(at_ - start == 2 ? XpathKind::SlashSlash : XpathKind::Slash, start);
                return {};
            case U'.':
                if (is_translate_digit(peek(1))) {
                    ++at_;
                    push(XpathKind::Number, start, "0." + digit_run());
                    return {};
                }
                at_ += peek(1) == U'.' ? 2 : 1;
                push(at_ - start == 2 ? XpathKind::DotDot : XpathKind::Dot, start);
                return {};
            case U'<':
            case U'>': {
                std::string op(1, static_cast<char>(c));
                if (peek(1) == U'=') op += '=';
                at_ += op.size();
                push(XpathKind::Op, start, std::move(op));
                return {};
            }
            case U'=':
                ++at_;
                push(XpathKind::Op, start, "=");
                return {};
            case U'!':
                if (peek(1) != U'=') return std::unexpected(TranslateError::syntax("lone '!'", start));
                at_ += 2;
                push(XpathKind::Op, start, "!=");
                return {};
            case U'"':
            case U'\'': return literal(c);
            default: break;
        }
        if (is_translate_digit(c)) {
            std::string text = digit_run();
            if (peek(0) == U'.') {
                ++at_;
                text += "." + digit_run();
            }
            push(XpathKind::Number, start, std::move(text));
            return {};
        }
        if (name_start(c)) return name();
        std::string shown = "unexpected '";
        append_utf8(shown, c);
        return std::unexpected(TranslateError::syntax(shown + "'", start));
    }

    std::string digit_run() {
        std::string out;
        while (at_ < chars_.size() && is_translate_digit(chars_[at_])) out += static_cast<char>(chars_[at_++]);
        return out;
    }

    void name_run(std::string& out) {
        while (at_ < chars_.size() && name_char(chars_[at_])) append_utf8(out, chars_[at_++]);
    }

    // The quote character itself never occurs inside: XPath 1.0 literals have no escapes.
    Translated<void> literal(char32_t quote) {
        const std::size_t start = at_++;
        std::string text;
        while (at_ < chars_.size() && chars_[at_] != quote) append_utf8(text, chars_[at_++]);
        if (at_ >= chars_.size()) return std::unexpected(TranslateError::syntax("unterminated string literal", start));
        ++at_;
        push(XpathKind::Str, start, std::move(text));
        return {};
    }

    Translated<void> name() {
        const std::size_t start = at_;
        std::string text;
        append_utf8(text, chars_[at_++]);
        name_run(text);
        // One prefix at most, as in dc:title.
        if (peek(0) == U':' && name_start(peek(1))) {
            text += ':';
            ++at_;
            name_run(text);
        }
        if (peek(0) == U':' && peek(1) == U':') {
            at_ += 2;
            push(XpathKind::AxisName, start, std::move(text));
            return {};
        }
        const bool call = peek(0) == U'(';
        push(XpathKind::Name, start, std::move(text), call);
        return {};
    }

    std::u32string chars_;
    std::size_t at_ = 0;
    std::vector<XpathToken> tokens_;
};

}  // namespace

std::string XpathToken::display() const {
    switch (kind) {
        case XpathKind::Slash: return "/";
        case XpathKind::SlashSlash: return "//";
        case XpathKind::Pipe: return "|";
        case XpathKind::LBracket: return "[";
        case XpathKind::RBracket: return "]";
        case XpathKind::LParen: return "(";
        case XpathKind::RParen: return ")";
        case XpathKind::At: return "@";
        case XpathKind::Comma: return ",";
        case XpathKind::Dot: return ".";
        case XpathKind::DotDot: return "..";
        case XpathKind::Star: return "*";
        case XpathKind::Minus: return "-";
        case XpathKind::Str: return "'" + text + "'";
        case XpathKind::AxisName: return text + "::";
        case XpathKind::Op:
        case XpathKind::Number:
        case XpathKind::Name: return text;
    }
    return text;
}

Translated<std::vector<XpathToken>> tokenize_xpath(std::string_view source) { return XpathLexer(source).run(); }

}  // namespace tolvo
