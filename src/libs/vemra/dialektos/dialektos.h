// A compiled dialektos: its sims keyed by symbol, its vocabularies of
// canonical terms and the glossa packs that name its sims in other
// languages. Every map is ordered by the bytes of its keys.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolvo::vemra {

enum class SlotRule : std::uint8_t { Required = 0, Optional = 1, Omitted = 2 };

struct ParaShape {
    std::uint8_t stichos = 0;
    std::uint8_t autonym = 0;
    std::uint8_t rows = 0;
    std::uint8_t cells = 0;
    std::uint8_t header = 0;
    SlotRule taxis = SlotRule::Omitted;
    SlotRule lemma = SlotRule::Omitted;
    SlotRule hypograph = SlotRule::Omitted;
    bool operator==(const ParaShape&) const = default;
};

struct SimForm {
    struct Endo {
        bool operator==(const Endo&) const = default;
    };
    struct Mono {
        std::string parameter;
        bool operator==(const Mono&) const = default;
    };
    std::variant<Endo, ParaShape, Mono> form;
    bool operator==(const SimForm&) const = default;
};

struct Sim {
    std::string name;
    std::string symbol;
    std::optional<std::string> parent_symbol;
    std::optional<std::string> lemma_vocabulary;
    std::optional<std::string> genos_vocabulary;
    std::optional<std::string> short_description;
    std::optional<std::string> long_description;
    SimForm form;
    std::uint8_t bracket_matching = 1;
    bool operator==(const Sim&) const = default;
};

// Canonical term -> its aliases (the term itself not among them).
using Vocabulary = std::map<std::string, std::set<std::string>>;
// Symbol -> glossa name.
using GlossaPack = std::map<std::string, std::string>;

struct ImportMode {
    enum class Kind : std::uint8_t { All, Except, Only, Alias };
    Kind kind = Kind::All;
    std::vector<std::string> symbols;  // Except and Only
    std::string symbol;                // Alias
    std::optional<std::string> alias;  // Alias
    bool operator==(const ImportMode&) const = default;
};

struct DialektosImport {
    std::string dialektos;
    ImportMode mode;
    bool operator==(const DialektosImport&) const = default;
};

struct Dialektos {
    std::string name;
    std::vector<DialektosImport> imports;
    std::map<std::string, Sim> sims;
    std::map<std::string, Vocabulary> vocabularies;
    std::map<std::string, GlossaPack> glossae;
};

// The sim of the longest prefix of the run (its leading symbol characters)
// that is a defined symbol.
const Sim* find_sim_by_symbol(const Dialektos& dialektos, std::string_view run);

struct SimLookup {
    enum class Outcome : std::uint8_t { Absent, Found, Ambiguous };
    Outcome outcome = Outcome::Absent;
    const Sim* sim = nullptr;  // set when Found
};

// By sim name or by a glossa name of any language.
SimLookup find_sim_by_name(const Dialektos& dialektos, std::string_view name);

// The text when it is a canonical term; else the first term, in byte order,
// whose aliases hold the text's full lowercase form; else the text.
std::string canonical_term(const Vocabulary& vocabulary, std::string_view text);

// The exact form of the same lookup: the name when it is a canonical term;
// else the first term, in byte order, whose aliases hold the name as
// written; else the name.
std::string resolve_alias(const Vocabulary& vocabulary, std::string_view name);

}  // namespace tolvo::vemra
