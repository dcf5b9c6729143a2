#include "core/syntax/token.h"

#include "core/syntax/literals.h"

#include <array>
#include <charconv>

namespace tolvo {
namespace {

constexpr std::array<std::string_view, kTokenKindCount> kNames = {
    "Slash", "SlashSlash", "Backslash", "BackslashBackslash", "Gt", "NextSibling",
    "PrevSibling", "FollowingSiblings", "Lt", "PrecedingSiblings", "Question",
    "QuestionEq", "Coalesce", "AppendPipe", "Bang", "Caret", "Hash", "Dollar",
    "ColonColon", "ColonColonColon", "SemiSemiSemi", "Pipe", "PipePipe", "LBracket",
    "RBracket", "LParen", "MarkOpen", "IdAnchorOpen", "Driver", "RParen", "Comma", "Eq",
    "OptEq", "Ne", "Le", "Ge", "MatchEq", "NotMatchEq", "Contains", "ArrowOut", "ArrowIn",
    "DashDash", "At", "Percent", "Amp", "AmpAmp", "Colon", "Field", "Capsa", "PercentPlus",
    "Semi", "Correlate", "Resolve", "ValueMatch", "ReverseResolve", "Quant", "Regex",
    "Subst", "Name", "Interp", "Shell",
};

void append_escaped(std::string& out, char32_t c, char32_t quote) {
    switch (c) {
        case U'\n': out += "\\n"; return;
        case U'\r': out += "\\r"; return;
        case U'\t': out += "\\t"; return;
        case U'\0': out += "\\0"; return;
        case U'\\': out += "\\\\"; return;
        default: break;
    }
    if (c == quote) {
        out.push_back('\\');
        out.push_back(static_cast<char>(c));
        return;
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
        char buf[16];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(c), 16);
        out += "\\u{";
        out.append(buf, r.ptr);
        out += "}";
        return;
    }
    append_utf8(out, c);
}

const char* bool_text(bool b) { return b ? "true" : "false"; }

void append_parts(std::string& out, const std::vector<InterpPart>& parts) {
    out += "([";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ", ";
        out += parts[i].is_text() ? "Text(" : "Hole(";
        out += debug_quote_text(parts[i].text);
        out += ")";
    }
    out += "])";
}

}  // namespace

std::string_view token_kind_name(TokenKind kind) {
    auto i = static_cast<std::size_t>(kind);
    return i < kNames.size() ? kNames[i] : std::string_view("?");
}

std::string debug_quote_char(char32_t c) {
    std::string out = "'";
    append_escaped(out, c, U'\'');
    out += "'";
    return out;
}

std::string debug_quote_text(std::string_view text) {
    std::string out = "\"";
    for (char32_t c : lex::decode_utf8(text)) append_escaped(out, c, U'"');
    out += "\"";
    return out;
}

Token Token::gt(bool spaced, bool before) {
    Token t = unit(TokenKind::Gt); t.spaced = spaced; t.before = before; return t;
}
Token Token::lt(bool spaced, bool before) {
    Token t = unit(TokenKind::Lt); t.spaced = spaced; t.before = before; return t;
}
Token Token::question(bool spaced) { Token t = unit(TokenKind::Question); t.spaced = spaced; return t; }
Token Token::colon(bool spaced) { Token t = unit(TokenKind::Colon); t.spaced = spaced; return t; }
Token Token::append_pipe(bool overwrite) {
    Token t = unit(TokenKind::AppendPipe); t.overwrite = overwrite; return t;
}
Token Token::following_siblings(char32_t c) {
    Token t = unit(TokenKind::FollowingSiblings); t.ch = c; return t;
}
Token Token::preceding_siblings(char32_t c) {
    Token t = unit(TokenKind::PrecedingSiblings); t.ch = c; return t;
}
Token Token::capsa(std::string text) {
    Token t = unit(TokenKind::Capsa); t.text = std::move(text); return t;
}
Token Token::quant(std::uint64_t min, std::optional<std::uint64_t> max) {
    Token t = unit(TokenKind::Quant); t.min = min; t.max = max; return t;
}
Token Token::regex(std::string pattern) {
    Token t = unit(TokenKind::Regex); t.text = std::move(pattern); return t;
}
Token Token::subst(std::string pattern, std::string replacement, std::string mods) {
    Token t = unit(TokenKind::Subst);
    t.pattern = std::move(pattern);
    t.replacement = std::move(replacement);
    t.mods = std::move(mods);
    return t;
}
Token Token::name(std::string text, bool quoted, bool glued) {
    Token t = unit(TokenKind::Name);
    t.text = std::move(text);
    t.quoted = quoted;
    t.glued = glued;
    return t;
}
Token Token::interp(std::vector<InterpPart> parts) {
    Token t = unit(TokenKind::Interp); t.parts = std::move(parts); return t;
}
Token Token::shell(std::vector<InterpPart> parts) {
    Token t = unit(TokenKind::Shell); t.parts = std::move(parts); return t;
}

bool Token::operator==(const Token& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
        case TokenKind::Gt:
        case TokenKind::Lt: return spaced == o.spaced && before == o.before;
        case TokenKind::Question:
        case TokenKind::Colon: return spaced == o.spaced;
        case TokenKind::AppendPipe: return overwrite == o.overwrite;
        case TokenKind::FollowingSiblings:
        case TokenKind::PrecedingSiblings: return ch == o.ch;
        case TokenKind::Capsa:
        case TokenKind::Regex: return text == o.text;
        case TokenKind::Quant: return min == o.min && max == o.max;
        case TokenKind::Subst:
            return pattern == o.pattern && replacement == o.replacement && mods == o.mods;
        case TokenKind::Name: return text == o.text && quoted == o.quoted && glued == o.glued;
        case TokenKind::Interp:
        case TokenKind::Shell: return parts == o.parts;
        default: return true;
    }
}

std::string token_debug(const Token& t) {
    std::string out(token_kind_name(t.kind));
    switch (t.kind) {
        case TokenKind::Gt:
        case TokenKind::Lt:
            out += " { spaced: ";
            out += bool_text(t.spaced);
            out += ", before: ";
            out += bool_text(t.before);
            out += " }";
            break;
        case TokenKind::Question:
        case TokenKind::Colon:
            out += " { spaced: ";
            out += bool_text(t.spaced);
            out += " }";
            break;
        case TokenKind::AppendPipe:
            out += " { overwrite: ";
            out += bool_text(t.overwrite);
            out += " }";
            break;
        case TokenKind::FollowingSiblings:
        case TokenKind::PrecedingSiblings:
            out += "(" + debug_quote_char(t.ch) + ")";
            break;
        case TokenKind::Capsa:
        case TokenKind::Regex:
            out += "(" + debug_quote_text(t.text) + ")";
            break;
        case TokenKind::Quant:
            out += " { min: " + std::to_string(t.min) + ", max: ";
            out += t.max ? "Some(" + std::to_string(*t.max) + ")" : std::string("None");
            out += " }";
            break;
        case TokenKind::Subst:
            out += " { pattern: " + debug_quote_text(t.pattern) +
                   ", replacement: " + debug_quote_text(t.replacement) +
                   ", mods: " + debug_quote_text(t.mods) + " }";
            break;
        case TokenKind::Name:
            out += " { text: " + debug_quote_text(t.text) + ", quoted: " + bool_text(t.quoted) +
                   ", glued: " + bool_text(t.glued) + " }";
            break;
        case TokenKind::Interp:
        case TokenKind::Shell:
            append_parts(out, t.parts);
            break;
        default:
            break;
    }
    return out;
}

}  // namespace tolvo
