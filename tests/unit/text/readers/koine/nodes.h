// Vemra nodes built by hand for the conversion tables, and a small
// dialektos whose sim table names a few symbols after the shared sims.
#pragma once

#include <string>
#include <vector>

#include "libs/vemra/dialektos/dialektos.h"
#include "libs/vemra/doc_builders.h"
#include "text/readers/koine/converter.h"
#include "text/readers/koine/draft_lines.h"

namespace tolvo::test {

using namespace vemra;
using vemra::test::block;
using vemra::test::BlockSlots;
using vemra::test::mono;
using vemra::test::paragraph;
using vemra::test::span;
using vemra::test::text;

inline EndoNode named_span(std::string sim, std::vector<EndoNode> grammata, std::string onym) {
    endo::SimSpan s{std::move(sim), std::move(grammata), {}, std::move(onym)};
    return EndoNode{std::move(s)};
}
inline EndoNode group(std::vector<EndoNode> content, Genoses genoses = {}, std::optional<std::string> onym = {}) {
    return EndoNode{endo::Diaphane{std::move(content), std::move(genoses), std::move(onym)}};
}
inline EndoNode inline_verbatim(std::string t) { return EndoNode{endo::Verbatim{std::move(t), {}, {}}}; }
inline EndoNode anchor(std::string onym) { return EndoNode{endo::Anchor{std::move(onym)}}; }
inline EndoNode milestone(std::string scheme, std::string value) {
    return EndoNode{endo::Milestone{std::move(scheme), std::move(value), {}, {}}};
}
inline EndoNode deixis(std::string sim, std::string target) {
    return EndoNode{endo::Deixis{std::move(sim), std::move(target), {}, {}}};
}

inline ParaNode sim_block(std::string sim, std::vector<EndoNode> lemma, std::vector<ParaNode> grammata,
                          std::vector<EndoNode> hypograph = {}, Genoses genoses = {},
                          std::optional<std::string> onym = {}) {
    para::SimBlock b;
    b.sim = std::move(sim);
    b.set_lemma(std::move(lemma));
    b.grammata = std::move(grammata);
    b.set_hypograph(std::move(hypograph));
    b.set_genoses(std::move(genoses));
    b.set_onym(std::move(onym));
    return ParaNode{std::move(b)};
}
inline ParaNode stichoi(std::optional<std::string> sim, std::vector<Strophe> strophes, std::vector<EndoNode> lemma = {},
                        std::vector<EndoNode> hypograph = {}) {
    para::StichoiBlock b;
    b.sim = std::move(sim);
    b.strophes = std::move(strophes);
    b.lemma = std::move(lemma);
    b.hypograph = std::move(hypograph);
    return ParaNode{std::move(b)};
}
inline Stichos line(std::string t) { return {text(std::move(t))}; }
inline ParaNode verbatim_block(std::string t, Genoses genoses = {}) {
    return ParaNode{para::Verbatim{std::move(t), std::move(genoses), {}}};
}
inline ParaNode englossis(std::string dialektos, std::vector<ParaNode> blocks) {
    return ParaNode{para::Englossis{std::move(dialektos), std::move(blocks), {}, {}}};
}

// Symbols the tables write, with the shared sim names they stand for.
inline Dialektos test_dialektos() {
    Dialektos d;
    d.name = "test";
    for (auto [symbol, name] : std::initializer_list<std::pair<const char*, const char*>>{
             {"/", "emphasis"}, {"sdb", "stage-direction-block"}, {"?:", "speaker-note"}, {"#", "section"}}) {
        Sim sim;
        sim.symbol = symbol;
        sim.name = name;
        d.sims.emplace(symbol, std::move(sim));
    }
    return d;
}

struct ConvertCase {
    std::string name;
    std::string dialektos;  // "dexmira" turns the dictionary rules on
    bool literary = false;
    std::vector<ParaNode> blocks;
    std::vector<std::string> expected;
};

inline std::vector<std::string> converted(const ConvertCase& c) {
    VemraDocument document{c.dialektos, c.blocks, std::nullopt};
    const Dialektos dialektos = test_dialektos();
    return draft_lines(convert_koine_blocks(document, dialektos, c.literary));
}

inline std::string case_name(const std::string& name) {
    std::string out;
    for (char ch : name) out += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return out;
}

}  // namespace tolvo::test
