// A parsed or imported vemra document: a plain tree of owned values. Block
// nodes (para-context) hold inline nodes (endo-context); no node refers
// back to the text it came from. Sims are stored by symbol, never by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tolvo::vemra {

struct ParaNode;
struct EndoNode;

using Genoses = std::vector<std::string>;

// Empty: "()" was written; Written: "(N)"; Absent: no parentheses.
struct TaxisSlot {
    enum class State : std::uint8_t { Empty, Written, Absent };
    State state = State::Absent;
    std::uint64_t number = 0;  // meaningful for Written only

    static TaxisSlot empty() { return {State::Empty, 0}; }
    static TaxisSlot written(std::uint64_t n) { return {State::Written, n}; }
    static TaxisSlot absent() { return {State::Absent, 0}; }
    bool operator==(const TaxisSlot&) const = default;
};

namespace endo {

struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
};
struct SimSpan {
    std::string sim;
    std::vector<EndoNode> grammata;
    Genoses genoses;
    std::optional<std::string> onym;
    std::uint8_t bracket_matching = 1;
    bool operator==(const SimSpan&) const = default;
};
struct Verbatim {
    std::string text;
    Genoses genoses;
    std::optional<std::string> onym;
    bool operator==(const Verbatim&) const = default;
};
struct Diaphane {
    std::vector<EndoNode> content;
    Genoses genoses;
    std::optional<std::string> onym;
    bool operator==(const Diaphane&) const = default;
};
struct Monosim {
    std::string sim;
    std::string parameter;
    Genoses genoses;
    std::optional<std::string> onym;
    bool operator==(const Monosim&) const = default;
};
struct Anchor {
    std::string onym;
    bool operator==(const Anchor&) const = default;
};
struct Milestone {
    std::string scheme;
    std::string value;
    Genoses genoses;
    std::optional<std::string> onym;
    bool operator==(const Milestone&) const = default;
};
struct Deixis {
    std::string sim;
    std::string target;
    Genoses genoses;
    std::optional<std::string> onym;
    bool operator==(const Deixis&) const = default;
};
struct Axioma {
    std::string onym;
    std::vector<EndoNode> content;
    bool operator==(const Axioma&) const = default;
};
struct AxiomaRef {
    std::string onym;
    std::uint8_t enlexis = 0;  // 1 for an axioma-enlexis reference
    bool operator==(const AxiomaRef&) const = default;
};

}  // namespace endo

// The inline node; the variant's index is the position in this list.
struct EndoNode {
    std::variant<endo::Text, endo::SimSpan, endo::Verbatim, endo::Diaphane, endo::Monosim,
                 endo::Anchor, endo::Milestone, endo::Deixis, endo::Axioma, endo::AxiomaRef>
        node;
    bool operator==(const EndoNode&) const = default;
};

using Stichos = std::vector<EndoNode>;
using Strophe = std::vector<Stichos>;

namespace para {

struct Paragraph {
    std::vector<EndoNode> content;
    bool operator==(const Paragraph&) const = default;
};
struct SimBlock {
    std::uint8_t bracket_matching = 1;
    std::string sim;
    std::vector<EndoNode> lemma;
    std::vector<ParaNode> grammata;
    std::vector<EndoNode> hypograph;
    Genoses genoses;
    std::optional<std::string> onym;
    TaxisSlot taxis;
    bool operator==(const SimBlock&) const = default;
};
// Without a sim it is the bare stichoi block.
struct StichoiBlock {
    std::uint8_t bracket_matching = 1;
    std::optional<std::string> sim;
    std::vector<EndoNode> lemma;
    std::vector<Strophe> strophes;
    std::vector<EndoNode> hypograph;
    Genoses genoses;
    std::optional<std::string> onym;
    TaxisSlot taxis;
    bool operator==(const StichoiBlock&) const = default;
};
struct Diaphane {
    std::vector<ParaNode> blocks;
    Genoses genoses;
    std::optional<std::string> onym;
    bool operator==(const Diaphane&) const = default;
};
struct Verbatim {
    std::string text;
    Genoses genoses;
    std::optional<std::string> onym;
    bool operator==(const Verbatim&) const = default;
};
struct Englossis {
    std::string dialektos;
    std::vector<ParaNode> blocks;
    Genoses genoses;
    std::optional<std::string> onym;
    bool operator==(const Englossis&) const = default;
};
struct Enmedia {
    std::string source;
    bool operator==(const Enmedia&) const = default;
};
struct EnmediaValue {
    std::string value;
    bool operator==(const EnmediaValue&) const = default;
};
struct Anaphor {
    std::string source;
    bool operator==(const Anaphor&) const = default;
};
struct AnaphorEnlexis {
    std::string source;
    bool operator==(const AnaphorEnlexis&) const = default;
};
struct Axioma {
    std::string onym;
    std::vector<ParaNode> blocks;
    bool operator==(const Axioma&) const = default;
};
struct AxiomaRef {
    std::uint8_t enlexis = 0;  // 1 for an axioma-enlexis reference
    std::string onym;
    bool operator==(const AxiomaRef&) const = default;
};

}  // namespace para

// The block node; the variant's index is the position in this list.
struct ParaNode {
    std::variant<para::Paragraph, para::SimBlock, para::StichoiBlock, para::Diaphane, para::Verbatim,
                 para::Englossis, para::Enmedia, para::EnmediaValue, para::Anaphor,
                 para::AnaphorEnlexis, para::Axioma, para::AxiomaRef>
        node;
    bool operator==(const ParaNode&) const = default;
};

struct VemraDocument {
    std::string dialektos;
    std::vector<ParaNode> blocks;
    std::optional<std::string> version;  // always absent from importers
    bool operator==(const VemraDocument&) const = default;
};

}  // namespace tolvo::vemra
