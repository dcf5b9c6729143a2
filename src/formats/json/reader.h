// The JSON reader: one JSON text, or one JSON value per line, into a node arena.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "formats/json/document.h"

namespace tolvo::json {

// A reading failure: the message and its place, line from 1, column counted
// in bytes from the start of the line (0 before the first byte).
struct JsonError {
    std::string message;
    std::uint64_t line = 1;
    std::uint64_t column = 0;

    // "<message> at line <line> column <column>".
    std::string text() const;
    friend bool operator==(const JsonError&, const JsonError&) = default;
};

// The failure at byte `offset` of `text`, its column counted from 1: the way
// the YAML and TOML readers place their errors.
JsonError error_at_offset(std::string message, std::string_view text, std::size_t offset);

// Adds the line ends of `text` to `lines` and, when it holds any, sets `line_start` to the
// offset past the last; false when it holds none.
bool count_line_ends(std::string_view text, std::uint64_t& lines, std::size_t& line_start);

// Open arrays and objects allowed at once; one more fails.
inline constexpr int kMaxNesting = 127;

// With `consume` the caller drops the text once it is read, and hands its
// bytes to the reader for good: the pages the reader has passed are given
// back to the system as it goes (they read as zeros afterwards), so that the
// text and the tree it becomes need not both be held whole. With `utf8` the
// text is known to be valid UTF-8 (a decoded text): its strings are not
// checked again.
std::expected<JsonDocument, JsonError> read_json(std::string_view text, bool json2, bool consume = false,
                                                 bool utf8 = false);

// Lines that are empty or white space only are skipped and get no index. A
// failure names the failing line's own number in the text and the column
// within that line.
std::expected<JsonDocument, JsonError> read_json_lines(std::string_view text, bool json2, bool consume = false,
                                                       bool utf8 = false);

}  // namespace tolvo::json
