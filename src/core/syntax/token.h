// Tokens of the query language: what the lexer makes of a query text and
// the parser reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

// The 61 token kinds, in declaration order (also the order of their
// diagnostic names).
enum class TokenKind : std::uint8_t {
    Slash,
    SlashSlash,
    Backslash,
    BackslashBackslash,
    Gt,                  // spaced, before
    NextSibling,
    PrevSibling,
    FollowingSiblings,   // ch
    Lt,                  // spaced, before
    PrecedingSiblings,   // ch
    Question,            // spaced
    QuestionEq,
    Coalesce,
    AppendPipe,          // overwrite
    Bang,
    Caret,
    Hash,
    Dollar,
    ColonColon,
    ColonColonColon,
    SemiSemiSemi,
    Pipe,
    PipePipe,
    LBracket,
    RBracket,
    LParen,
    MarkOpen,
    IdAnchorOpen,
    Driver,
    RParen,
    Comma,
    Eq,
    OptEq,
    Ne,
    Le,
    Ge,
    MatchEq,
    NotMatchEq,
    Contains,
    ArrowOut,
    ArrowIn,
    DashDash,
    At,
    Percent,
    Amp,
    AmpAmp,
    Colon,               // spaced
    Field,
    Capsa,               // text
    PercentPlus,
    Semi,
    Correlate,
    Resolve,
    ValueMatch,
    ReverseResolve,
    Quant,               // min, max
    Regex,               // text
    Subst,               // pattern, replacement, mods
    Name,                // text, quoted, glued
    Interp,              // parts
    Shell,               // parts
};

inline constexpr std::size_t kTokenKindCount = 61;

// The name of a kind as the diagnostic form shows it ("Slash", "Name").
std::string_view token_kind_name(TokenKind kind);

// One piece of an interpolated string or shell literal: literal text with
// its escapes resolved, or the raw source text of a hole (parsed later).
struct InterpPart {
    enum class Kind : std::uint8_t { Text, Hole };
    Kind kind = Kind::Text;
    std::string text;

    static InterpPart make_text(std::string t) { return {Kind::Text, std::move(t)}; }
    static InterpPart make_hole(std::string t) { return {Kind::Hole, std::move(t)}; }
    bool is_text() const { return kind == Kind::Text; }
    bool is_hole() const { return kind == Kind::Hole; }
    bool operator==(const InterpPart&) const = default;
};

// Where a token stands in the query: character (Unicode scalar value)
// indexes, start inclusive, end exclusive.
struct TokenSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const TokenSpan&) const = default;
};

// A token: its kind and the payload fields of that kind. Fields that the
// kind does not use keep their default values; equality compares only the
// fields of the kind.
struct Token {
    TokenKind kind = TokenKind::Slash;

    // Gt, Lt: whitespace (or the end) right after; Question, Colon:
    // whitespace (or start) before and whitespace (or end) after.
    bool spaced = false;
    // Gt, Lt: whitespace right before, or the start of the query.
    bool before = false;
    // AppendPipe: the '!' form was written.
    bool overwrite = false;
    // FollowingSiblings, PrecedingSiblings: '?', '!' or ' '. ArrowIn: ':' when written '-:'.
    char32_t ch = U' ';
    // Quant: lower count and optional upper count (none: open).
    std::uint64_t min = 0;
    std::optional<std::uint64_t> max;
    // Name: the word or unquoted content; Capsa: the text after the colon;
    // Regex: the pattern (with "(?flags)" in front when flags were written).
    std::string text;
    // Name: came from quotes; no whitespace right before.
    bool quoted = false;
    bool glued = false;
    // Subst: the three texts of s/pattern/replacement/mods.
    std::string pattern;
    std::string replacement;
    std::string mods;
    // Interp, Shell.
    std::vector<InterpPart> parts;

    static Token unit(TokenKind k) { Token t; t.kind = k; return t; }
    static Token gt(bool spaced, bool before);
    static Token lt(bool spaced, bool before);
    static Token question(bool spaced);
    static Token colon(bool spaced);
    static Token append_pipe(bool overwrite);
    static Token following_siblings(char32_t c);
    static Token preceding_siblings(char32_t c);
    static Token capsa(std::string text);
    static Token quant(std::uint64_t min, std::optional<std::uint64_t> max);
    static Token regex(std::string pattern);
    static Token subst(std::string pattern, std::string replacement, std::string mods);
    static Token name(std::string text, bool quoted, bool glued);
    static Token interp(std::vector<InterpPart> parts);
    static Token shell(std::vector<InterpPart> parts);

    bool is(TokenKind k) const { return kind == k; }
    // An unquoted Name with exactly this text.
    bool is_word(std::string_view w) const {
        return kind == TokenKind::Name && !quoted && text == w;
    }

    bool operator==(const Token& other) const;
};

// The diagnostic form of a token, as parser messages quote it:
//   Slash, Regex("a.b"), FollowingSiblings('?'),
//   Name { text: "a", quoted: false, glued: true },
//   Quant { min: 2, max: Some(5) }, Interp([Text("x "), Hole("1 + 2")]).
std::string token_debug(const Token& token);

// A text in the diagnostic quoting: double quotes, '"' and '\' escaped,
// control characters as \n \r \t \0 or \u{hex}.
std::string debug_quote_text(std::string_view text);
// A character in the same quoting between single quotes ('\t', '\'').
std::string debug_quote_char(char32_t c);

}  // namespace tolvo
