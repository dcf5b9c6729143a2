#pragma once

// The error types of the collation library. They have no prose form: the callers word their
// own messages; `debug_text` gives the structured rendering used in tests and panics.

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvo::sertalo {

struct TailoringError {
    enum class Kind : std::uint8_t {
        Io,
        EmptyBucket,
        Duplicate,
        UnknownDirective,
        UnknownReorderGroup,
        UnsupportedReorderGroup,
        UnanchoredInsertion,
        PrimaryGapExhausted,
        AnchorTooDeep,
        SecondaryGapExhausted,
        AmbiguousDigraphs,
        Malformed,
    };
    Kind kind = Kind::Malformed;
    std::uint64_t line = 0;    // EmptyBucket, Duplicate, UnknownDirective
    std::uint64_t first = 0;   // Duplicate: the line where the entry first stood
    std::uint64_t number = 0;  // PrimaryGapExhausted count, AnchorTooDeep bucket, SecondaryGapExhausted anchor
    std::uint32_t cp = 0;      // Duplicate entry, AmbiguousDigraphs cp
    std::string text;          // UnknownDirective / reorder group name, Malformed and Io message

    static TailoringError empty_bucket(std::uint64_t line);
    static TailoringError duplicate(std::uint64_t line, std::uint32_t entry, std::uint64_t first);
    static TailoringError unknown_directive(std::uint64_t line, std::string name);
    static TailoringError unknown_reorder_group(std::string name);
    static TailoringError unsupported_reorder_group(std::string name);
    static TailoringError unanchored_insertion();
    static TailoringError primary_gap_exhausted(std::uint32_t count);
    static TailoringError anchor_too_deep(std::uint64_t bucket);
    static TailoringError secondary_gap_exhausted(std::uint16_t anchor);
    static TailoringError ambiguous_digraphs(std::uint32_t cp);
    static TailoringError malformed(std::string message);

    friend bool operator==(const TailoringError&, const TailoringError&) = default;
};

struct CollatorError {
    enum class Kind : std::uint8_t { UnknownLocale, Unsupported, ApproximateRequiresOptIn, Tailoring, Data };
    Kind kind = Kind::Data;
    std::string text;  // the tag (UnknownLocale), the locale (Unsupported, ApproximateRequiresOptIn), the message (Data)
    TailoringError tailoring;  // Tailoring

    friend bool operator==(const CollatorError&, const CollatorError&) = default;
};

// `Duplicate { line: 14, entry: 'a', first: 10 }`, `Malformed("missing alphabet")`,
// `UnanchoredInsertion`.
std::string debug_text(const TailoringError& error);
// `UnknownLocale("xx")`, `Unsupported { locale: "ja" }`, `Tailoring(Duplicate { … })`.
std::string debug_text(const CollatorError& error);

// A text between double quotes: the quote and backslash escaped, tab, carriage return and line
// feed as \t, \r, \n, and every character that is not printable or extends a grapheme as \u{x}.
std::string quoted_text(std::string_view text);
// One code point between single quotes, escaped the same way ('\u{301}').
std::string quoted_char(std::uint32_t cp);

}  // namespace tolvo::sertalo
