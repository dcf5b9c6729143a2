// The JSON reader: one JSON text, or one JSON value per line, into a node arena.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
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

// Open arrays and objects allowed at once; one more fails.
inline constexpr int kMaxNesting = 127;

// Told now and then, as the reader moves on, an offset before which the text
// is read no more (but to place an error): a mapped file gives those pages
// back, so that the text and the whole document are not held at once.
using ReadBehind = std::function<void(std::size_t offset)>;

std::expected<JsonDocument, JsonError> read_json(std::string_view text, bool json2, const ReadBehind& behind = {});

// Lines that are empty or white space only are skipped and get no index. A
// failure names the failing line's own number in the text and the column
// within that line.
std::expected<JsonDocument, JsonError> read_json_lines(std::string_view text, bool json2,
                                                       const ReadBehind& behind = {});

}  // namespace tolvo::json
