// Sentence bonds: where a text may not be split into sentences although the
// Unicode sentence rules would split it, as after "Mr." or "Dez.". A bond is
// a literal text a sentence may end in without ending, or a regular
// expression whose match spans the break.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/regex.h"

namespace tolvo::plexadon {

struct PatternBond {
    std::string source;  // "/" + pattern + "/" + flags, escaped slashes unescaped
    std::string pattern;
    bool caseless = false;
    Regex regex;
};

class BondSet {
public:
    BondSet() = default;
    BondSet(BondSet&&) noexcept = default;
    BondSet& operator=(BondSet&&) noexcept = default;
    BondSet(const BondSet&) = delete;
    BondSet& operator=(const BondSet&) = delete;

    const std::vector<std::string>& literals() const { return literals_; }
    const std::vector<PatternBond>& patterns() const { return patterns_; }
    bool has_pattern_set() const { return pattern_set_.has_value(); }

    void add_literal(std::string literal) { literals_.push_back(std::move(literal)); }
    void add_pattern(PatternBond bond) { patterns_.push_back(std::move(bond)); }
    // The union of all patterns, which picks the windows any pattern can
    // match at all; none while there are no patterns.
    void rebuild_pattern_set();
    // Adds the bonds of `other` this set does not hold yet, in other's order.
    void merge(const BondSet& other);

    // Whether a sentence break at the byte position is suppressed. A
    // position at the start or end of the text, or inside a character,
    // never is.
    bool is_bonded(std::string_view text, std::size_t position) const;
    // The sentences of the text as (start offset, text) pairs: the Unicode
    // sentence breaks less the bonded ones. The empty text gives none.
    std::vector<std::pair<std::size_t, std::string_view>> split_sentences(std::string_view text) const;

private:
    bool literal_bonded(std::string_view before) const;
    bool pattern_bonded(std::string_view text, std::size_t position) const;

    std::vector<std::string> literals_;
    std::vector<PatternBond> patterns_;
    std::optional<Regex> pattern_set_;
};

}  // namespace tolvo::plexadon
