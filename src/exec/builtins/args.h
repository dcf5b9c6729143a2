// The common voice of the built-ins: the readers of a call's arguments with
// their messages, and the text layouts of records as an aligned grid or as
// CSV, and the numbering of outline levels.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/syntax/ast.h"
#include "core/value/value.h"

namespace tolvo {

// Whether the name is one of the names (byte for byte).
bool name_in(std::string_view name, std::initializer_list<std::string_view> names);

// A result of exactly one value.
std::vector<Value> one_value(Value value);

// The word for an argument of the wrong kind: "a boolean", "a number",
// "text", "a value", "an expression", "a range", "an option",
// "a pairwise field".
std::string argument_word(const CommandArg& arg);

// The integer literal at `index` (from 0); none when absent or null. Any
// other argument records "NAME: argument N must be an integer, not WORD"
// and gives none.
std::optional<std::int64_t> int_argument(const Command& call, std::size_t index);

// The text literal at `index`; the default when absent or null. Any other
// argument records "NAME: argument N must be text, not WORD" and gives the
// default.
std::string text_argument(const Command& call, std::size_t index, std::string_view fallback);

// The cell text of the standard layout: empty for null, a text itself,
// every other value in its text form.
std::string pretty_cell_text(const Value& value);

using CellText = std::function<std::string(const Value&)>;

// The rows as CSV (with `delimiter`) or as an aligned grid: the given
// columns, else the field names of the record rows in order of first
// appearance, followed by "value" when a row is no record or no name was
// found. Lines joined by a line feed, none after the last.
std::string render_records_text(std::span<const Value> rows,
                                const std::optional<std::vector<std::string>>& columns, bool csv,
                                char delimiter, const CellText& cell_text);
std::string records_text(std::span<const Value> rows,
                         const std::optional<std::vector<std::string>>& columns, bool csv,
                         char delimiter = ',');

// Per item, its level relative to the least present level (0 to 64; an
// absent level counts as the least) and its number, such as "2.1.1".
std::vector<std::pair<std::uint32_t, std::string>> outline_numbers(
    std::span<const std::optional<std::int64_t>> levels);

}  // namespace tolvo
