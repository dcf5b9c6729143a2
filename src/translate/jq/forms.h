#pragma once
// The query texts that answer as jq does: a node's whole value, the jq
// order of values, and jq's length, keys and array functions. Paths are
// relative to the item the text runs on; an empty path is the item itself.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

// jq's type name of the node at the path; a missing key reads as null.
std::string jq_type_of(std::string_view path);

// The types of value a jq step reads, and jq's error for any other type.
struct JqTypeRule {
    std::vector<std::string_view> allowed;
    std::function<std::string(std::string_view)> message;  // of the type jq raises for
};

// A condition on the jq type `type` (an expression): it holds for the
// allowed types and fails the run with jq's message for the others.
std::string jq_raise_unless(std::string_view type, const JqTypeRule& rule);

// Whether `type` is one of the allowed types (what jq's `?` keeps).
std::string jq_type_in(std::string_view type, const JqTypeRule& rule);

// A text that fails the run with the message where it is evaluated.
std::string jq_raise(std::string_view message);

// The node's whole value (an object or array as a dict or list); null where
// the path reaches nothing.
std::string jq_value_of(std::string_view path);

// One array made of the values of a stream of nodes, each read at `rest`.
std::string jq_array_of(std::string_view elements, std::string_view rest);

// jq's order of values at `rest` of each node: a rank by type, then the
// value within it (texts by code point, never as the numbers they may
// spell; arrays and objects by their JSON text); a missing value orders as null.
std::string jq_order_keys(std::string_view rest = {});

// jq's length; a boolean has none, and jq raises.
std::string jq_length_of(std::string_view path);
std::string jq_keys_of(std::string_view path);

// jq's add over the stream of element values `elements`.
std::string jq_add(std::string_view elements);

// jq's add of map(.key) over the elements of the array at `array` (the key
// written as a step name): where every element is an object or null and
// every value there a number, the engine's sum of the values, read once; else
// `general`, jq's add of any values. The kinds are tested by trait, and the
// values by those of every node named so below the array, which hold them.
std::string jq_add_by_key(std::string_view array, std::string_view key, std::string_view general);

// The same over the root array, as the whole query: the sum first, over the
// values as a hand-written sum reads them, then kept where the root is an
// array or object and the kinds pass; else `general`, the stages that
// answer for the root.
std::string jq_root_add_by_key(std::string_view key, std::string_view general);

// A jq array function over the values at `rest` of the element nodes of
// one array (a missing one read as null, as jq reads it), or none when jq
// has no such function here; `argument` is the literal of join.
std::optional<std::string> jq_array_function(std::string_view name, std::string_view elements, std::string_view rest,
                                             std::string_view argument);

// The stream of element nodes in the order sort, unique or reverse leaves
// them (unique keeps one of each), or none for another function.
std::optional<std::string> jq_ordered(std::string_view name, std::string_view elements, std::string_view rest);

}  // namespace tolvo
