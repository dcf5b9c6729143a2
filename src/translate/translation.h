#pragma once
// What every translator (SQL, XPath, jq) shares: its result, its error, the
// source read as characters, and the writers of literals and step names, so
// that the three languages quote the same way the query lexer reads.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/ascii_case.h"

namespace tolvo {

struct Query;

// Groups nest no deeper than the query parser itself accepts.
inline constexpr std::size_t max_translate_depth = 64;
inline constexpr std::string_view too_deep_reason = "nested more than 64 levels deep";

struct TranslateError {
    // Missing: a name the source's schema lacks, shown as the source's own message alone.
    enum class Kind { Syntax, Unsupported, Missing };
    Kind kind = Kind::Syntax;
    std::string message;
    std::optional<std::size_t> offset;  // characters from 0; absent where the language shows none

    static TranslateError syntax(std::string message, std::optional<std::size_t> offset = 0);
    static TranslateError unsupported(std::string message, std::optional<std::size_t> offset = std::nullopt);
    static TranslateError missing(std::string message);

    // "<lang> syntax error at offset N: message" (or without the offset),
    // "unsupported <lang> construct at offset N: message" (or without it).
    std::string display(std::string_view lang) const;
};

// The tables a query will run over, where the caller gives them: each
// table's name, its columns and their declared types ("" for none; the
// list empty where the source declares no types).
struct SourceTable {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::string> declared_types;
    // The column whose cells are the rows' own integer numbers (every row
    // has one, no two rows share it), where the source says so.
    std::optional<std::size_t> rowid_key = std::nullopt;
};
struct SourceSchema {
    std::vector<SourceTable> tables;
};

template <typename T>
using Translated = std::expected<T, TranslateError>;

struct Translation {
    std::string text;
    // Where the query may answer otherwise than the source language, in the
    // order met, equal neighbours once; Python's translate issues each as a
    // UserWarning.
    std::vector<std::string> notes;

    // The tree the text was written from, which the text reads back as.
    std::shared_ptr<const Query> tree;

    void add_note(std::string_view note);
};

// The source as Unicode scalar values; offsets index this.
std::u32string source_chars(std::string_view utf8);
void append_utf8(std::string& out, char32_t c);

bool is_translate_white_space(char32_t c);
bool is_translate_alphabetic(char32_t c);
// ASCII letters and digits, "_", and letters or numbers outside ASCII.
bool is_translate_identifier_char(char32_t c);
// The ASCII digits 0 to 9 only.
inline bool is_translate_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// "(inner)" as the query writer groups: glued openings that would read as
// another construct ("((!", "((word))", "(/" a regular expression) are kept apart.
std::string grouped(std::string_view inner);

// A string literal of the query language.
std::string literal_text(std::string_view text);

// A step name: bare when every character is a letter, a number, "+", "-",
// "." or "_", it does not begin with ".", and it is no word and/or/not;
// else between single quotes, which the name then may not hold.
Translated<std::string> step_name(std::string_view name);

// Regular-expression metacharacters, "/" included, escaped for a /.../ literal.
std::string escape_regex_text(std::string_view text);

// a + b, or an Unsupported error naming the number that does not fit.
Translated<long long> checked_add(long long a, long long b, std::string_view what);

// A finite number as the query writes it: in full, with a point where it has a fraction.
std::string written_number(double value);

}  // namespace tolvo
