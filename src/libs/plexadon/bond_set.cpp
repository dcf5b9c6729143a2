#include "libs/plexadon/bond_set.h"

#include <algorithm>

#include "core/text/white_space.h"
#include "unicode/properties.h"
#include "unicode/segments.h"
#include "unicode/utf8_text.h"

namespace tolvo::plexadon {
namespace {

// A pattern bond sees this many bytes on each side of the break, so testing
// a break costs the same in a long text as in a short one.
constexpr std::size_t kWindow = 96;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool on_boundary(std::string_view text, std::size_t at) {
    return at == 0 || at >= text.size() || !is_continuation(text[at]);
}

// The code point that ends just before byte `end` (end > 0).
char32_t code_point_before(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && is_continuation(text[start])) --start;
    std::size_t i = start;
    const char32_t c = next_code_point(text, i);
    return i == end ? c : U'\uFFFD';
}

std::size_t next_boundary(std::string_view text, std::size_t at) {
    ++at;
    while (at < text.size() && is_continuation(text[at])) ++at;
    return at;
}

std::expected<Regex, std::string> compile_bond(std::string_view pattern, bool caseless) {
    RegexOptions options;
    options.caseless = caseless;
    return Regex::compile(pattern, options);
}

}  // namespace

void BondSet::rebuild_pattern_set() {
    pattern_set_.reset();
    if (patterns_.empty()) return;
    // Branch reset keeps each pattern's own group numbers for its
    // backreferences; a union that does not compile leaves every window
    // to the patterns one by one.
    std::string joined = "(?|";
    for (std::size_t k = 0; k < patterns_.size(); ++k) {
        if (k) joined += '|';
        joined += patterns_[k].caseless ? "(?i:" : "(?:";
        joined += patterns_[k].pattern;
        joined += ')';
    }
    joined += ')';
    auto compiled = Regex::compile(joined);
    if (compiled) pattern_set_.emplace(std::move(*compiled));
}

void BondSet::merge(const BondSet& other) {
    for (const std::string& literal : other.literals_)
        if (std::find(literals_.begin(), literals_.end(), literal) == literals_.end()) literals_.push_back(literal);
    for (const PatternBond& bond : other.patterns_) {
        const bool held = std::any_of(patterns_.begin(), patterns_.end(),
                                      [&](const PatternBond& p) { return p.source == bond.source; });
        if (held) continue;
        // It compiled once in `other`, so it compiles again.
        auto regex = compile_bond(bond.pattern, bond.caseless);
        if (!regex) continue;
        patterns_.push_back(PatternBond{bond.source, bond.pattern, bond.caseless, std::move(*regex)});
    }
    rebuild_pattern_set();
}

bool BondSet::literal_bonded(std::string_view before) const {
    for (const std::string& literal : literals_) {
        if (literal.empty() || !before.ends_with(literal)) continue;
        const std::size_t at = before.size() - literal.size();
        if (at == 0) return true;
        const char32_t c = code_point_before(before, at);
        if (!is_alphabetic(c) && !is_numeric(c)) return true;
    }
    return false;
}

bool BondSet::pattern_bonded(std::string_view text, std::size_t position) const {
    std::size_t start = position < kWindow ? 0 : position - kWindow;
    while (!on_boundary(text, start)) ++start;
    std::size_t end = std::min(text.size(), position + kWindow);
    while (!on_boundary(text, end)) --end;
    const std::string_view window = text.substr(start, end - start);
    const std::size_t at = position - start;
    if (pattern_set_) {
        auto any = pattern_set_->try_search(window);
        // A union that reached a limit decides nothing; the patterns do.
        if (any && !*any) return false;
    }
    for (const PatternBond& bond : patterns_) {
        std::size_t from = 0;
        while (from <= window.size()) {
            auto found = bond.regex.try_search(window, from);
            // A search stopped by a limit is the run's failure (the regex
            // budget records it); here it bonds nothing.
            if (!found || !*found) break;
            const RegexMatch& m = **found;
            if (m.start() >= at) break;
            if (m.end() >= at) return true;
            from = next_boundary(window, m.start());
        }
    }
    return false;
}

bool BondSet::is_bonded(std::string_view text, std::size_t position) const {
    if (position == 0 || position >= text.size() || !on_boundary(text, position)) return false;
    if (literal_bonded(trim_trailing_white_space(text.substr(0, position)))) return true;
    return !patterns_.empty() && pattern_bonded(text, position);
}

std::vector<std::pair<std::size_t, std::string_view>> BondSet::split_sentences(std::string_view text) const {
    std::vector<std::pair<std::size_t, std::string_view>> out;
    if (text.empty()) return out;
    const std::vector<std::size_t> breaks = segment_boundaries(text, SegmentKind::Sentence);
    std::size_t start = 0;
    for (std::size_t i = 1; i + 1 < breaks.size(); ++i) {
        if (is_bonded(text, breaks[i])) continue;
        out.emplace_back(start, text.substr(start, breaks[i] - start));
        start = breaks[i];
    }
    out.emplace_back(start, text.substr(start));
    return out;
}

}  // namespace tolvo::plexadon
