#pragma once

// Textual matching inside the executor: the compiled name test of a step against node names and
// link labels, and regular expressions given as values, compiled once per thread and text.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/syntax/ast.h"
#include "core/value/value.h"

namespace tolvo {

class Regex;
class RegexMatch;

// Whole-text test of a glob whose only wildcard is '*' (which also matches '/').
bool glob_matches(std::span<const PatternSegment> glob, std::string_view text);

bool name_pattern_matches(const Matcher& pattern, std::string_view name);

// A group of an edge step's label selection against the labels of the links that reach a node.
bool name_pattern_group_accepts(std::span<const LabelMatcher> group, std::span<const std::string> labels);

// The compiled expression for a pattern text, or none when it does not compile. Per thread; the
// cache is emptied whole when a miss finds it holding more than 4,095 texts.
std::shared_ptr<const Regex> cached_regex(std::string_view pattern);
inline constexpr std::size_t kRegexCacheLimit = 4096;
std::size_t regex_cache_size();

// Each named group of a match in group order with the text it captured (empty when it took no
// part); unnamed groups give nothing.
std::vector<std::pair<std::string, std::string>> named_captures(const RegexMatch& match);

// `==` (expect true) and `!==` (expect false) between a value and a pattern value.
bool value_matches_pattern(const Value& value, const Value& pattern, bool expect);

}  // namespace tolvo
