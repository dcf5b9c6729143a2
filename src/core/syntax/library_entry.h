// The core functions behind the library's entry points for definitions
// files and for the test whether a query ends in a table.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/syntax/error.h"
#include "core/syntax/macro_runner.h"
#include "core/syntax/parse/parser.h"

namespace tolvo {

// A definitions file: its `def` and `macro` statements, or the first
// error. `runner` expands the macros that bodies invoke, when there is one.
std::expected<std::vector<Definition>, TolvoError> validate_defs(
    std::string_view text, const MacroRunner* runner = nullptr);

// Every line whose first character other than white space is '#' becomes
// as many blanks as it had characters, so that lines and character
// positions stay those of the text as written.
std::string blank_comment_lines(std::string_view text);

// The final '@| table' or '@| pretty' stage of the query's main pipeline;
// null when it ends otherwise.
const Command* table_closing_of(const Query& query);

// Whether the query's main pipeline ends in '@| table' or '@| pretty'; a
// text that does not lex or parse gives false.
bool query_closes_with_table(std::string_view text, const MacroRunner* runner = nullptr);

}  // namespace tolvo
