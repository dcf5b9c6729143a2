#include <set>

#include "libs/vemra/dialektos/dialektos.h"
#include "libs/vemra/text/helpers.h"
#include "unicode/case.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {

const Sim* find_sim_by_symbol(const Dialektos& dialektos, std::string_view run) {
    // Prefixes grow one character at a time while some symbol still begins
    // with them, so a long run of symbol characters costs no more than the
    // longest symbol does.
    std::string symbols = take_symbol_run(run);
    const Sim* found = nullptr;
    std::string prefix;
    std::size_t i = 0;
    while (i < symbols.size()) {
        std::size_t start = i;
        next_code_point(symbols, i);
        prefix.append(symbols, start, i - start);
        auto it = dialektos.sims.lower_bound(prefix);
        if (it == dialektos.sims.end() || !it->first.starts_with(prefix)) break;
        if (it->first == prefix) found = &it->second;
    }
    return found;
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

std::string resolve_alias(const Vocabulary& vocabulary, std::string_view name) {
    std::string key(name);
    if (vocabulary.contains(key)) return key;
    for (const auto& [term, aliases] : vocabulary) {
        if (aliases.contains(key)) return term;
    }
    return key;
}

}  // namespace tolvo::vemra
