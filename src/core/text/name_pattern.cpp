#include "core/text/name_pattern.h"

#include <unordered_map>

#include "core/text/regex.h"
#include "core/value/text.h"

namespace tolvo {

bool glob_matches(std::span<const PatternSegment> glob, std::string_view text) {
    // Literal runs between stars: the first must be a prefix, the last a suffix, and the ones
    // between are found leftmost in order, which decides a star-only glob without backtracking.
    std::vector<std::string> runs(1);
    for (const PatternSegment& segment : glob) {
        if (segment.star) {
            runs.emplace_back();
        } else {
            runs.back() += segment.text;
        }
    }
    if (runs.size() == 1) return text == runs.front();
    const std::string& first = runs.front();
    const std::string& last = runs.back();
    if (text.size() < first.size() + last.size()) return false;
    if (!text.starts_with(first) || !text.ends_with(last)) return false;
    std::size_t pos = first.size();
    const std::size_t end = text.size() - last.size();
    for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
        const std::string& run = runs[i];
        if (run.empty()) continue;
        const std::size_t found = text.substr(0, end).find(run, pos);
        if (found == std::string_view::npos) return false;
        pos = found + run.size();
    }
    return true;
}

bool name_pattern_matches(const Matcher& pattern, std::string_view name) {
    switch (pattern.kind) {
    case MatcherKind::Name:
        return name == pattern.text;
    case MatcherKind::Glob:
        return glob_matches(pattern.glob, name);
    case MatcherKind::Regex:
        return pattern.regex && pattern.regex->is_match(name);
    case MatcherKind::Any:
    case MatcherKind::Dot:
        return true;
    }
    return false;
}

bool name_pattern_group_accepts(std::span<const LabelMatcher> group, std::span<const std::string> labels) {
    if (labels.empty()) {
        for (const LabelMatcher& literal : group)
            if (literal.negated) return true;
        return false;
    }
    for (const LabelMatcher& literal : group) {
        bool any = false;
        for (const std::string& label : labels) {
            if (name_pattern_matches(literal.matcher, label)) {
                any = true;
                break;
            }
        }
        if (any != literal.negated) return true;
    }
    return false;
}

namespace {

using RegexMap = std::unordered_map<std::string, std::shared_ptr<const Regex>>;

RegexMap& regex_cache() {
    thread_local RegexMap cache;
    return cache;
}

}  // namespace

std::shared_ptr<const Regex> cached_regex(std::string_view pattern) {
    RegexMap& cache = regex_cache();
    const std::string key(pattern);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    if (cache.size() > kRegexCacheLimit - 1) cache.clear();
    std::shared_ptr<const Regex> compiled;
    if (auto result = Regex::compile(pattern)) compiled = std::make_shared<const Regex>(std::move(*result));
    cache.emplace(key, compiled);
    return compiled;
}

std::size_t regex_cache_size() { return regex_cache().size(); }

std::vector<std::pair<std::string, std::string>> named_captures(const RegexMatch& match) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::vector<std::string>& names = match.group_names();
    for (std::size_t i = 1; i < names.size() && i < match.group_count(); ++i) {
        if (names[i].empty()) continue;
        std::optional<std::string_view> text = match.group(i);
        out.emplace_back(names[i], text ? std::string(*text) : std::string());
    }
    return out;
}

bool value_matches_pattern(const Value& value, const Value& pattern, bool expect) {
    if (value.is_null() || pattern.is_null()) return !expect;
    std::shared_ptr<const Regex> regex = cached_regex(value_display(pattern));
    if (!regex) return false;
    return regex->is_match(value_display(value)) == expect;
}

}  // namespace tolvo
