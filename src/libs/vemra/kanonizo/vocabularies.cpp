// Genoses and vocabulary-bound lemmas take the canonical terms of the
// vocabularies their sims name.
#include "core/text/white_space.h"
#include "libs/vemra/kanonizo/islands.h"
#include "libs/vemra/kanonizo/kanonize.h"

namespace tolvo::vemra {
namespace {

// The dialektos's vocabulary that the sim names in the chosen slot.
const Vocabulary* sim_vocabulary(const Dialektos& dialektos, std::string_view sim,
                                 std::optional<std::string> Sim::*slot) {
    auto def = dialektos.sims.find(std::string(sim));
    if (def == dialektos.sims.end() || !(def->second.*slot)) return nullptr;
    auto vocabulary = dialektos.vocabularies.find(*(def->second.*slot));
    return vocabulary == dialektos.vocabularies.end() ? nullptr : &vocabulary->second;
}

// A lemma of exactly one text, trimmed, as its canonical term.
void canonicalise_lemma(const Dialektos& dialektos, std::string_view sim, std::vector<EndoNode>& lemma) {
    const Vocabulary* vocabulary = sim_vocabulary(dialektos, sim, &Sim::lemma_vocabulary);
    if (!vocabulary || lemma.size() != 1) return;
    auto* text = lemma.front().node.get_if<endo::Text>();
    if (!text) return;
    text->text = canonical_term(*vocabulary, trim_white_space(text->text));
}

}  // namespace

void canonicalise_genoses(const Dialektos& dialektos, std::string_view sim, Genoses& genoses) {
    const Vocabulary* vocabulary = sim_vocabulary(dialektos, sim, &Sim::genos_vocabulary);
    if (!vocabulary) return;
    for (std::string& genos : genoses) genos = canonical_term(*vocabulary, genos);
}

void canonicalise_endo_genoses(const Dialektos& dialektos, std::vector<EndoNode>& nodes) {
    for (EndoNode& node : nodes) {
        if (auto* span = node.node.get_if<endo::SimSpan>()) {
            canonicalise_genoses(dialektos, span->sim, span->genoses);
            canonicalise_endo_genoses(dialektos, span->grammata);
        } else if (auto* diaphane = node.node.get_if<endo::Diaphane>()) {
            canonicalise_endo_genoses(dialektos, diaphane->content);
        } else if (auto* monosim = node.node.get_if<endo::Monosim>()) {
            canonicalise_genoses(dialektos, monosim->sim, monosim->genoses);
        } else if (auto* deixis = node.node.get_if<endo::Deixis>()) {
            canonicalise_genoses(dialektos, deixis->sim, deixis->genoses);
        }
    }
}

void canonicalise_vocabularies(std::vector<ParaNode>& blocks, const Dialektos& dialektos, IslandDialektoi& islands) {
    for (ParaNode& block : blocks) {
        if (auto* p = block.node.get_if<para::Paragraph>()) {
            canonicalise_endo_genoses(dialektos, p->content);
        } else if (auto* cell = block.node.get_if<para::PlainCell>()) {
            canonicalise_endo_genoses(dialektos, cell->content);
        } else if (auto* row = block.node.get_if<para::PlainRow>()) {
            canonicalise_vocabularies(row->cells, dialektos, islands);
        } else if (auto* header = block.node.get_if<para::PlainHeaderRow>()) {
            canonicalise_vocabularies(header->cells, dialektos, islands);
        } else if (auto* b = block.node.get_if<para::SimBlock>()) {
            // Every step leaves empty fields as they are, so a block without rare fields has none to do.
            if (para::SimBlockRare* rare = b->rare_fields()) {
                canonicalise_genoses(dialektos, b->sim, rare->genoses);
                canonicalise_lemma(dialektos, b->sim, rare->lemma);
                canonicalise_endo_genoses(dialektos, rare->lemma);
                canonicalise_endo_genoses(dialektos, rare->hypograph);
            }
            canonicalise_vocabularies(b->grammata, dialektos, islands);
        } else if (auto* s = block.node.get_if<para::StichoiBlock>()) {
            if (s->sim) {
                canonicalise_genoses(dialektos, *s->sim, s->genoses);
                canonicalise_lemma(dialektos, *s->sim, s->lemma);
            }
            canonicalise_endo_genoses(dialektos, s->lemma);
            for (Strophe& strophe : s->strophes) {
                for (Stichos& stichos : strophe) canonicalise_endo_genoses(dialektos, stichos);
            }
            canonicalise_endo_genoses(dialektos, s->hypograph);
        } else if (auto* d = block.node.get_if<para::Diaphane>()) {
            canonicalise_vocabularies(d->blocks, dialektos, islands);
        } else if (auto* e = block.node.get_if<para::Englossis>()) {
            const Dialektos* island = islands.find(dialektos.name, e->dialektos);
            canonicalise_vocabularies(e->blocks, island ? *island : dialektos, islands);
        }
    }
}

}  // namespace tolvo::vemra
