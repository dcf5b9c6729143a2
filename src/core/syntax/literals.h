// Readers of the bracketed and quoted literals inside a query text. Each
// scans the query's characters from a start index and returns what it read
// with the index just past the literal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/syntax/error.h"
#include "core/syntax/token.h"
#include "core/text/utf8.h"

namespace tolvo::lex {

using Chars = std::span<const char32_t>;

// UTF-8 into Unicode scalar values; a byte that starts no valid sequence
// reads as U+FFFD and counts as one character.
std::vector<char32_t> decode_utf8(std::string_view text);
std::string encode_utf8(Chars chars);

struct Quoted {
    std::vector<InterpPart> parts;
    std::size_t next = 0;
};
// A double-quoted or backtick text with its holes "${…}" and "(,…)", from
// `start` (just after the opening character) to the closing character
// `close`. With no closing character the literal ends at the end of
// `chars` (the body of a shell literal).
std::expected<Quoted, TolvoError> read_quoted(Chars chars, std::size_t start,
                                              std::optional<char32_t> close);

struct ShellBody {
    std::vector<char32_t> body;
    std::size_t next = 0;
};
// The body of "(;…)" from just after "(;" to its balancing ')'.
std::expected<ShellBody, TolvoError> read_shell_literal(Chars chars, std::size_t start);

struct RegexLiteral {
    std::string pattern;
    std::size_t next = 0;
};
// "(/pattern/flags)" from just after "(/"; nothing when this is no regex
// literal (a line feed, or no closing "/)"). `known_failures`, when given,
// holds one flag per character and is shared by the scans of one query in
// one modifier mode: a scan that fails marks the positions it passed, and a
// later scan that reaches one of them fails at once, so a query full of
// unclosed "(/" openers is scanned in linear time.
std::optional<RegexLiteral> read_regex_literal(Chars chars, std::size_t start, bool allow_mods,
                                               std::vector<std::uint8_t>* known_failures = nullptr);

// "s/pattern/replacement/mods" from just after "s/"; appends the Subst
// token to `out` and returns the index after the modifier letters.
std::expected<std::size_t, TolvoError> read_substitution(Chars chars, std::size_t start,
                                                         std::vector<Token>& out);

struct Quantifier {
    std::uint64_t min = 0;
    std::optional<std::uint64_t> max;
    std::size_t next = 0;
};
// "{m;n}" (closer '}') or "(+m;n)" (closer ')') from just after the opener.
std::expected<Quantifier, TolvoError> read_quantifier(Chars chars, std::size_t start,
                                                      char32_t closer);

// Whether "(:" opens a trait filter. The tables are built once per query,
// so that nested "(:" openers cost linear time in all.
class TraitLookahead {
public:
    explicit TraitLookahead(Chars chars);
    // `start` is the index just after "(:".
    bool looks_like_trait(std::size_t start) const;

private:
    Chars chars_;
    std::vector<std::size_t> match_;       // for a '(' the index of its balancing ')'
    std::vector<std::size_t> bad_before_;  // characters no trait filter holds, before each index
};

}  // namespace tolvo::lex
