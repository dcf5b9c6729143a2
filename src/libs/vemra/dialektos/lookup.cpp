#include <algorithm>
#include <set>

#include "libs/vemra/dialektos/dialektos.h"
#include "libs/vemra/text/helpers.h"
#include "unicode/case.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {

const Sim* find_sim_by_symbol(const Dialektos& dialektos, std::string_view run) {
    // No symbol is longer than the longest defined one: a long run of symbol
    // characters costs one lookup per defined length, not per character.
    std::size_t longest = 0;
    for (const auto& [symbol, sim] : dialektos.sims) longest = std::max(longest, code_point_count(symbol));
    std::u32string candidate = code_points(take_symbol_run(run));
    if (candidate.size() > longest) candidate.resize(longest);
    while (!candidate.empty()) {
        auto it = dialektos.sims.find(string_from_chars(candidate));
        if (it != dialektos.sims.end()) return &it->second;
        candidate.pop_back();
    }
    return nullptr;
}

SimLookup find_sim_by_name(const Dialektos& dialektos, std::string_view name) {
    std::set<std::string_view> symbols;
    for (const auto& [symbol, sim] : dialektos.sims) {
        if (sim.name == name) symbols.insert(symbol);
    }
    for (const auto& [language, pack] : dialektos.glossae) {
        for (const auto& [symbol, glossa] : pack) {
            if (glossa == name) symbols.insert(symbol);
        }
    }
    if (symbols.empty()) return {};
    if (symbols.size() > 1) return {SimLookup::Outcome::Ambiguous, nullptr};
    auto it = dialektos.sims.find(std::string(*symbols.begin()));
    // A glossa symbol is always a sim of the dialektos; one that is not finds nothing.
    if (it == dialektos.sims.end()) return {};
    return {SimLookup::Outcome::Found, &it->second};
}

std::string canonical_term(const Vocabulary& vocabulary, std::string_view text) {
    std::string key(text);
    if (vocabulary.contains(key)) return key;
    std::string lower = lower_text(text);
    for (const auto& [term, aliases] : vocabulary) {
        if (aliases.contains(lower)) return term;
    }
    return key;
}

}  // namespace tolvo::vemra
