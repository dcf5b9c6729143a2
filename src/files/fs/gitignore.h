// Ignore-file patterns in the gitignore syntax: comments, negation, a
// trailing "/" for directories only, anchoring by an inner or leading "/",
// "*", "?", classes and "**". Names match with case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::fs {

struct GlobToken {
    enum class Kind : std::uint8_t { Literal, AnyChar, Star, AnyPath, DirPrefix, Class };
    Kind kind = Kind::Literal;
    char literal = 0;
    bool negated = false;                       // Class
    std::vector<std::pair<char, char>> ranges;  // Class: inclusive byte ranges
};

struct IgnoreRule {
    std::vector<GlobToken> glob;
    bool negated = false;   // "!": a match re-includes
    bool dir_only = false;  // trailing "/"
    bool anchored = false;  // matched against the whole relative path, else the last name
};

// The rules of one ignore file's text, in file order.
std::vector<IgnoreRule> parse_ignore_rules(std::string_view text);

// Whether the tokens match all of `text`.
bool glob_matches(const std::vector<GlobToken>& glob, std::string_view text);

// The decision of the last rule that matches: true ignored, false
// re-included, none when no rule matches. `relative` is the path from the
// ignore file's directory.
std::optional<bool> rules_decide(const std::vector<IgnoreRule>& rules, std::string_view relative, bool is_dir);

}  // namespace tolvo::fs
