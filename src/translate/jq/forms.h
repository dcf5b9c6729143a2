#pragma once
// The query trees that answer as jq does: a node's whole value, the jq
// order of values, and jq's length, keys and array functions. Paths are
// steps from the item the tree runs on; no steps is the item itself.

#include "core/syntax/ast.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

using JqSteps = std::vector<PathItem>;

// The nodes a path reaches, then the stages that reorder or pick among them.
struct JqStream {
    JqSteps nodes;
    std::vector<Stage> stages;
};

// The steps and then every child of what they reach ("/*").
JqSteps jq_each_of(JqSteps steps);

// The stream as one value: the nodes, their stages and then `more`.
Expr jq_stream_value(JqStream stream, std::vector<Stage> more = {});

// Stages read from a fixed text of the query language ("@| sum").
std::vector<Stage> jq_fixed_stages(std::string_view text);
// Steps read from a fixed text ("/*{0}").
JqSteps jq_fixed_steps(std::string_view text);

// The type name jq gives the node at the path; a missing key reads as null.
Expr jq_type_of(const JqSteps& path);
// The type of the item itself, which is there.
Expr jq_item_type();
// `type` names the jq type `name`.
Condition jq_is(const Expr& type, std::string_view name);

// The types of value a jq step reads, and jq's error for any other type.
struct JqTypeRule {
    std::vector<std::string_view> allowed;
    std::function<std::string(std::string_view)> message;  // of the type jq raises for
};

// A condition on the jq type `type`: it holds for the allowed types and
// fails the run with jq's message for the others.
Condition jq_raise_unless(const Expr& type, const JqTypeRule& rule);

// Whether `type` is one of the allowed types (what jq's `?` keeps).
Condition jq_type_in(const Expr& type, const JqTypeRule& rule);

// A text that fails the run with the message where it is evaluated.
Expr jq_raise(std::string message);

// The stages that give the node's whole value (an object or array as a
// dict or list); null where the path reaches nothing.
std::vector<Stage> jq_value_of(const JqSteps& path);

// One array made of the values of a stream of nodes, each read at `rest`.
Expr jq_array_of(JqStream elements, const JqSteps& rest);

// jq's length; a boolean has none, and jq raises.
Expr jq_length_of(const JqSteps& path);
Expr jq_keys_of(const JqSteps& path);

// jq's add over the stream of element values `elements`.
Expr jq_add(const JqSteps& elements);

// jq's add of map(.key) over the elements of the array at `array`: where
// every element is an object or null and every value there a number, the
// engine's sum of the values, read once; else `general`, jq's add of any
// values. The kinds are tested by trait, and the values by those of every
// node named so below the array, which hold them.
Expr jq_add_by_key(const JqSteps& array, const std::string& key, Expr general);

// The same over the root array, as the whole query: the sum first, over the
// values as a hand-written sum reads them, then kept where the root is an
// array or object and the kinds pass; else `general`, the stages that
// answer for the root.
Query jq_root_add_by_key(const std::string& key, std::vector<Stage> general);

// A jq array function over the values at `rest` of the element nodes of
// one array (a missing one read as null, as jq reads it), or none when jq
// has no such function here; `separator` is the text join puts between.
std::optional<Expr> jq_array_function(std::string_view name, JqStream elements, const JqSteps& rest,
                                      const std::string& separator);

// The stream of element nodes in the order sort, unique or reverse leaves
// them (unique keeps one of each), or none for another function.
std::optional<JqStream> jq_ordered(std::string_view name, JqStream elements, const JqSteps& rest);

}  // namespace tolvo
