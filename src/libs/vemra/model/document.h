// A parsed or imported vemra document: a plain tree of owned values. Block
// nodes (para-context) hold inline nodes (endo-context); no node refers
// back to the text it came from. Sims are stored by symbol, never by name.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/syntax/box.h"

namespace tolvo::vemra {

struct ParaNode;
struct EndoNode;

// The kind of a node and its fields: one of `Kinds`, each held in place or
// in a Box, so that a node is as small as its common kinds (a paragraph, a
// text) however large its rarer ones: a table of a million cells is a
// million nodes. Callers name the kind itself, never the box; a moved-from
// box holds no kind:
// get_if<K>() is null unless the node is a K, get<K>() is the K it must be,
// and visit(f) calls f with the kind the node holds.
template <class... Kinds>
class NodeKinds {
    using Variant = std::variant<Kinds...>;

public:
    NodeKinds() = default;
    template <class T>
        requires(!std::same_as<std::remove_cvref_t<T>, NodeKinds> && std::constructible_from<Variant, T &&>)
    NodeKinds(T&& kind) : kinds_(std::forward<T>(kind)) {}

    // The kind's position in `Kinds`.
    std::size_t index() const { return kinds_.index(); }

    template <class K>
    K* get_if() {
        return kind_if<K>(kinds_);
    }
    template <class K>
    const K* get_if() const {
        return kind_if<K>(kinds_);
    }
    template <class K>
    bool holds_alternative() const {
        return get_if<K>() != nullptr;
    }
    template <class K>
    K& get() {
        if (K* kind = get_if<K>()) return *kind;
        throw std::bad_variant_access();
    }
    template <class K>
    const K& get() const {
        if (const K* kind = get_if<K>()) return *kind;
        throw std::bad_variant_access();
    }

    template <class F>
    decltype(auto) visit(F&& f) {
        return std::visit([&f](auto& kind) -> decltype(auto) { return f(unboxed(kind)); }, kinds_);
    }
    template <class F>
    decltype(auto) visit(F&& f) const {
        return std::visit([&f](const auto& kind) -> decltype(auto) { return f(unboxed(kind)); }, kinds_);
    }

    bool operator==(const NodeKinds&) const = default;

private:
    template <class K>
    static K& unboxed(K& kind) {
        return kind;
    }
    template <class K>
    static K& unboxed(Box<K>& box) {
        if (!box.get()) throw std::bad_variant_access();
        return *box.get();
    }
    template <class K>
    static const K& unboxed(const K& kind) {
        return kind;
    }
    template <class K>
    static const K& unboxed(const Box<K>& box) {
        if (!box.get()) throw std::bad_variant_access();
        return *box.get();
    }

    template <class K, class V>
    static auto kind_if(V& kinds) -> std::conditional_t<std::is_const_v<V>, const K*, K*> {
        if constexpr ((std::same_as<K, Kinds> || ...)) {
            return std::get_if<K>(&kinds);
        } else {
            auto* box = std::get_if<Box<K>>(&kinds);
            return box ? box->get() : nullptr;
        }
    }

    Variant kinds_;
};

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

// The inline node; its index is the position in this list. Texts and
// anchors, the size of a string, are held in place.
struct EndoNode {
    NodeKinds<endo::Text, Box<endo::SimSpan>, Box<endo::Verbatim>, Box<endo::Diaphane>, Box<endo::Monosim>,
              endo::Anchor, Box<endo::Milestone>, Box<endo::Deixis>, Box<endo::Axioma>,
              Box<endo::AxiomaRef>>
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
// What a sim block seldom has, kept out of line: a table's cells are sim
// blocks, and a table of short cells is mostly cells.
struct SimBlockRare {
    std::vector<EndoNode> lemma;
    std::vector<EndoNode> hypograph;
    Genoses genoses;
    std::optional<std::string> onym;
    TaxisSlot taxis;
    bool operator==(const SimBlockRare&) const = default;
};
struct SimBlock {
    std::uint8_t bracket_matching = 1;
    std::string sim;
    std::vector<ParaNode> grammata;

    // The rare fields read as empty until one is edited; `edit_…` makes them.
    const std::vector<EndoNode>& lemma() const { return rare_ ? rare_->lemma : kNone.lemma; }
    const std::vector<EndoNode>& hypograph() const { return rare_ ? rare_->hypograph : kNone.hypograph; }
    const Genoses& genoses() const { return rare_ ? rare_->genoses : kNone.genoses; }
    const std::optional<std::string>& onym() const { return rare_ ? rare_->onym : kNone.onym; }
    const TaxisSlot& taxis() const { return rare_ ? rare_->taxis : kNone.taxis; }
    std::vector<EndoNode>& edit_lemma() { return rare().lemma; }
    std::vector<EndoNode>& edit_hypograph() { return rare().hypograph; }
    Genoses& edit_genoses() { return rare().genoses; }
    std::optional<std::string>& edit_onym() { return rare().onym; }
    TaxisSlot& edit_taxis() { return rare().taxis; }
    // Setting a field to its empty value makes no rare fields.
    void set_lemma(std::vector<EndoNode> v) {
        if (rare_ || !v.empty()) rare().lemma = std::move(v);
    }
    void set_hypograph(std::vector<EndoNode> v) {
        if (rare_ || !v.empty()) rare().hypograph = std::move(v);
    }
    void set_genoses(Genoses v) {
        if (rare_ || !v.empty()) rare().genoses = std::move(v);
    }
    void set_onym(std::optional<std::string> v) {
        if (rare_ || v) rare().onym = std::move(v);
    }
    void set_taxis(TaxisSlot v) {
        if (rare_ || v != TaxisSlot::absent()) rare().taxis = v;
    }
    // The rare fields to edit in place when the block has them, else null.
    SimBlockRare* rare_fields() { return rare_.get(); }
    // Every rare field at once; a block whose rare fields are all empty keeps none.
    void set_rare_fields(SimBlockRare rare) {
        if (rare == kNone) {
            rare_ = Box<SimBlockRare>();
        } else {
            rare_ = Box<SimBlockRare>(std::move(rare));
        }
    }

    // A block without rare fields equals one whose rare fields are all empty.
    bool operator==(const SimBlock& o) const;

private:
    SimBlockRare& rare() {
        if (!rare_) rare_ = Box<SimBlockRare>(SimBlockRare{});
        return *rare_;
    }
    static inline const SimBlockRare kNone{};
    Box<SimBlockRare> rare_;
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

// A table cell as the shorthand makes it, in a row whose cell sim is no
// autonym: it stands for a sim block of that cell sim holding one paragraph
// of `content` (none when the content is empty), the sim found from the
// row's. A table of short cells is mostly cells, and this one is the size of
// a paragraph.
struct PlainCell {
    std::vector<EndoNode> content;
    bool operator==(const PlainCell&) const = default;
};
// A table row as the shorthand makes it, in a table whose row sims are no
// autonyms: it stands for a sim block of the table's row sim (or header-row
// sim) holding `cells`, the sims found from the table's.
struct PlainRow {
    std::vector<ParaNode> cells;
    bool operator==(const PlainRow&) const = default;
};
struct PlainHeaderRow {
    std::vector<ParaNode> cells;
    bool operator==(const PlainHeaderRow&) const = default;
};

}  // namespace para

// The block node; its index is the position in this list. Paragraphs and
// plain cells and rows are held in place, every other kind in a box.
struct ParaNode {
    NodeKinds<para::Paragraph, Box<para::SimBlock>, Box<para::StichoiBlock>, Box<para::Diaphane>,
              Box<para::Verbatim>, Box<para::Englossis>, Box<para::Enmedia>, Box<para::EnmediaValue>,
              Box<para::Anaphor>, Box<para::AnaphorEnlexis>, Box<para::Axioma>, Box<para::AxiomaRef>,
              para::PlainCell, para::PlainRow, para::PlainHeaderRow>
        node;
    bool operator==(const ParaNode&) const = default;
};

inline bool para::SimBlock::operator==(const SimBlock& o) const {
    return bracket_matching == o.bracket_matching && sim == o.sim && grammata == o.grammata &&
           (rare_ ? *rare_ : kNone) == (o.rare_ ? *o.rare_ : kNone);
}

struct VemraDocument {
    std::string dialektos;
    std::vector<ParaNode> blocks;
    std::optional<std::string> version;  // always absent from importers
    bool operator==(const VemraDocument&) const = default;
};

}  // namespace tolvo::vemra
