// The text forms of values: display, literal, output and JSON, and the one
// rule by which every float is written.
#pragma once

#include <string>
#include <string_view>

#include "core/value/value.h"

namespace tolvo {

// Shortest digits that read back to the same float; plain positional for
// decimal exponents -4 to 15, else mantissa, "e", sign, two or more digits;
// "nan", "inf", "-inf".
std::string format_float(double f);

// The same shortest digits, always positional (no exponent); non-finite
// values as format_float writes them.
std::string format_float_plain(double f);

// The display form: how a value reads as plain text. Appends to `out`.
void value_display(const Value& value, std::string& out);
std::string value_display(const Value& value);

// The value in the query language's literal syntax.
std::string value_literal(const Value& value);

// Literal form for lists, records and tables (tables one part per line),
// display form for everything else.
std::string value_to_string(const Value& value);

// The value as JSON; non-finite floats are null.
std::string value_json_text(const Value& value);

// The text as a quoted literal: only '"', '\', "${" and "(," are escaped.
std::string quote_string(std::string_view text);

// A field or column name as written in a record or header literal.
std::string render_name(std::string_view name);

std::string table_literal(const TableBody& table);
std::string table_literal_lines(const TableBody& table);

// The text as a JSON string literal; non-ASCII is written unchanged.
std::string json_string(std::string_view text);

}  // namespace tolvo
