#include "libs/vemra/import/tei/passes.h"

#include "libs/vemra/import/tei/context.h"

namespace tolvo::vemra::tei {
namespace {

// Calls `visit` on every inline run of the blocks: paragraphs, the lemma,
// grammata and hypograph of sims, and, when `verse`, the lemma, lines and
// hypograph of verse blocks; groups and englossis blocks are entered.
// Block trees are as deep as the converters' guard allowed.
// A sim's lemma or hypograph; one it lacks is visited empty and kept only if the visit filled it.
template <class Visit>
void visit_rare_run(para::SimBlock& sim, std::vector<EndoNode> para::SimBlockRare::*run, Visit& visit) {
    if (para::SimBlockRare* rare = sim.rare_fields()) {
        visit(rare->*run);
        return;
    }
    std::vector<EndoNode> none;
    visit(none);
    if (none.empty()) return;
    sim.edit_lemma();
    sim.rare_fields()->*run = std::move(none);
}

template <class Visit>
void for_each_run(std::vector<ParaNode>& blocks, bool verse, Visit& visit) {
    for (ParaNode& block : blocks) {
        if (auto* paragraph = block.node.get_if<para::Paragraph>()) {
            visit(paragraph->content);
        } else if (auto* sim = block.node.get_if<para::SimBlock>()) {
            visit_rare_run(*sim, &para::SimBlockRare::lemma, visit);
            for_each_run(sim->grammata, verse, visit);
            visit_rare_run(*sim, &para::SimBlockRare::hypograph, visit);
        } else if (auto* stichoi = block.node.get_if<para::StichoiBlock>()) {
            if (!verse) continue;
            visit(stichoi->lemma);
            for (Strophe& strophe : stichoi->strophes) {
                for (Stichos& line : strophe) visit(line);
            }
            visit(stichoi->hypograph);
        } else if (auto* group = block.node.get_if<para::Diaphane>()) {
            for_each_run(group->blocks, verse, visit);
        } else if (auto* island = block.node.get_if<para::Englossis>()) {
            for_each_run(island->blocks, verse, visit);
        }
    }
}

void rename_ref_targets(std::vector<EndoNode>& run, const std::map<std::string, std::string>& onyms) {
    for (EndoNode& node : run) {
        if (auto* sim = node.node.get_if<endo::SimSpan>()) {
            rename_ref_targets(sim->grammata, onyms);
        } else if (auto* diaphane = node.node.get_if<endo::Diaphane>()) {
            rename_ref_targets(diaphane->content, onyms);
        } else if (auto* monosim = node.node.get_if<endo::Monosim>(); monosim && monosim->sim == ">") {
            if (auto it = onyms.find(monosim->parameter); it != onyms.end()) monosim->parameter = it->second;
        }
    }
}

// Every head marker, at any depth of any run: the marker's name is internal
// and must never reach a document.
void mark_heads_in(std::vector<EndoNode>& run) {
    for (EndoNode& node : run) {
        if (auto* sim = node.node.get_if<endo::SimSpan>()) {
            mark_heads_in(sim->grammata);
            if (sim->sim != kHeadMarker) continue;
            sim->sim = ",";
            sim->genoses = {"head"};
        } else if (auto* diaphane = node.node.get_if<endo::Diaphane>()) {
            mark_heads_in(diaphane->content);
        }
    }
}

}  // namespace

void normalize_tei_milestones(std::vector<ParaNode>& blocks) {
    MilestoneState state;
    auto visit = [&state](std::vector<EndoNode>& run) { normalize_milestones_in_run(run, state); };
    for_each_run(blocks, true, visit);
}

void mark_inline_heads(std::vector<ParaNode>& blocks) {
    auto visit = [](std::vector<EndoNode>& run) { mark_heads_in(run); };
    for_each_run(blocks, true, visit);
}

void rewrite_entry_refs(std::vector<ParaNode>& blocks, const std::map<std::string, std::string>& onyms) {
    if (onyms.empty()) return;
    auto visit = [&onyms](std::vector<EndoNode>& run) { rename_ref_targets(run, onyms); };
    for_each_run(blocks, false, visit);
}

}  // namespace tolvo::vemra::tei
