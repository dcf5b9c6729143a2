// Delimiter and marker tests of the lightweight-markup importers, over the
// characters of a text as code points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::vemra {

// U+0021 to U+002F, U+003A to U+0040, U+005B to U+0060, U+007B to U+007E.
bool is_ascii_punctuation(char32_t c);
bool is_ascii_alnum(char32_t c);

// Whether the emphasis marker at `i` can open: it stands at the start or
// after white space or one of `openers_after` (by default a quote, "(",
// "[" or "{"), and is followed by a character that is neither white space
// nor the same marker.
bool emphasis_can_open(std::u32string_view chars, std::size_t i, std::u32string_view openers_after = U"\"'([{");

struct ClosingDelimiter {
    bool found = false;
    // The closer's position; the length of the characters when none was found.
    std::size_t position = 0;
};

// Whether a delimiter at `i` (past the first character) can close an
// emphasis: no white space just before it, and at the end or before white
// space or one of `followers` (any ASCII punctuation when empty).
bool delimiter_can_close(std::u32string_view chars, std::size_t i, std::u32string_view followers = {});

// The first repeat of the delimiter at `open` after it that can close.
// Candidates that cannot close are passed over.
ClosingDelimiter find_closing_delimiter(std::u32string_view chars, std::size_t open);

// The inline parsers' searches for a delimiter text, remembered per text:
// a later search from at or after an earlier start reuses its answer when
// that found nothing or lies at or after the new start, so openers without
// a closer cost one scan of the text, not one each.
class DelimiterCache {
public:
    // `followers`: what may follow an emphasis closer besides white space
    // (any ASCII punctuation when empty).
    explicit DelimiterCache(std::u32string_view chars, std::u32string_view followers = {})
        : chars_(chars), followers_(followers) {}

    // The first position from `start` on where `delimiter` begins, or (not
    // found, length of the text).
    ClosingDelimiter find(std::u32string_view delimiter, std::size_t start);
    // The same for a one-character emphasis closer that can close.
    ClosingDelimiter find_closer(char32_t marker, std::size_t start);

private:
    struct Entry {
        std::u32string delimiter;
        bool closer = false;
        std::size_t start = 0;
        ClosingDelimiter result;
    };
    template <class Matches>
    ClosingDelimiter search(std::u32string_view delimiter, bool closer, std::size_t start, Matches matches);

    std::u32string_view chars_;
    std::u32string_view followers_;
    std::vector<Entry> entries_;
};

// Whether the text is an e-mail address as an autolink "<...>" holds one:
// letters, digits and ".!#$%&'*+/=?^_`{|}~-" before one "@", then labels of
// letters, digits and inner hyphens (at most 63 each) joined by dots.
bool is_email_autolink(std::u32string_view text);

// The closer that pairs with each opener of one kind ("[" and "]", "(" and
// ")") in a text, pairs nested as they open and close; a character escaped
// by a backslash pairs with nothing. One pass on first use pairs them all.
class DelimiterPairs {
public:
    DelimiterPairs(std::u32string_view chars, char32_t opener, char32_t closer)
        : chars_(chars), opener_(opener), closer_(closer) {}

    // The position of the closer of the opener at `open`, or none.
    std::optional<std::size_t> closing(std::size_t open);

private:
    static constexpr std::size_t kUnpaired = static_cast<std::size_t>(-1);

    std::u32string_view chars_;
    char32_t opener_;
    char32_t closer_;
    // The position of each opener, ascending, and of its closer (kUnpaired for none).
    std::vector<std::size_t> opens_;
    std::vector<std::size_t> closes_;
    bool paired_ = false;
};

struct OrderedMarker {
    std::uint64_t number = 0;
    // The text after the marker's space.
    std::string_view rest;
};

// ASCII digits, then "." or ")" and a space, at the start of the text;
// absent otherwise, and when the number does not fit 64 bits.
std::optional<OrderedMarker> parse_ordered_marker(std::string_view text);

// Whether the character that ends just before byte `position` is white
// space; false at 0 and after a byte that ends no well-formed character.
bool ends_with_white_space(std::string_view text, std::size_t position);

}  // namespace tolvo::vemra
