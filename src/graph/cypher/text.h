// The pieces of openCypher text the graph adapters share. They are what keeps
// a label, a property name or a value from breaking the text of a query.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value/value.h"

namespace tolvo::cypher {

// A copy of `text` with every `from` (an ASCII character) replaced by `to`,
// scanning once from the left and never rescanning what was written.
std::string replace_char_pair(std::string_view text, char from, std::string_view to);

// The name as a Cypher identifier: between backticks, each backtick doubled.
std::string cypher_ident(std::string_view name);

// The value as a Cypher literal: booleans and integers bare, floats in plain
// positional digits (NaN, inf and -inf bare), everything else its display
// text as a single-quoted literal with backslash and quote escaped.
std::string cypher_literal(const Value& value);

// The pieces of a target's text between separators, as written: not trimmed,
// empty pieces kept ("key=a,,b" gives a, the empty name and b).
std::vector<std::string> split_pieces(std::string_view text, char separator);

// A target's port: decimal digits after an optional "+", from 0 to 65535.
std::optional<std::uint16_t> read_port(std::string_view text);

// A node's key properties as terms, in the key list's order: "m.`a`, m.`b`".
std::string key_terms(const std::vector<std::string>& keys);

// The term a node is named by: its one key property, or the first of its
// key properties that it holds ("coalesce(m.`a`, m.`b`)"); empty without keys.
std::string key_name_term(const std::vector<std::string>& keys);

// The condition that finds a node by a name, by the rule nodes are named by:
// the first key property the node holds, or its id in decimal when there is
// no key list. The condition compares with the parameter `$v`, and
// `parameter` is what to bind there, so no value is ever written into the
// text of the query.
struct NameMatch {
    std::string condition;
    Value parameter;
};
NameMatch name_match(const std::vector<std::string>& keys, const Value& value);

// "MATCH (n)-[r]->(m) WHERE <condition> RETURN r, m ORDER BY type(r), id(m)",
// the arrow reversed for the relationships that arrive at n.
std::string edge_match_query(std::string_view condition, bool incoming);

}  // namespace tolvo::cypher
