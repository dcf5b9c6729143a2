// RDF terms of SPARQL results as values, the local names that name nodes,
// and the checks that keep data from breaking the text of a query.
#pragma once

#include <string>
#include <string_view>

#include "core/value/value.h"
#include "formats/json/value_tree.h"

namespace tolvo::sparql {

// The text after an IRI's last "#" when that is not empty, else its last
// path segment with trailing "/" removed, else the whole IRI.
std::string local_name(std::string_view iri);

// A term object of a result row as a value, by the local name of its
// datatype: integers, floats, booleans ("true" and "1" are true), dates,
// date-times and durations; every other term its lexical text.
Value term_value(const json::JsonValue& term);

// Whether the text can stand between "<" and ">" as written: no character
// at or below U+0020 and none of <>"{}|^`\ (a backslash would also start an
// escape that the query's reader decodes first).
bool is_writable_iri(std::string_view iri);

// Whether the text is a language range of ASCII letters, digits and "-".
bool is_language_range(std::string_view lang);

// The text as a single-quoted SPARQL string with its escapes.
std::string string_literal(std::string_view text);

}  // namespace tolvo::sparql
