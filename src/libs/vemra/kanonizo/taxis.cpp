// Numbered runs: adjacent siblings of one sim that each carry a taxis count
// 1, 2, 3, ...; an empty taxis takes its place in the run.
#include "libs/vemra/kanonizo/islands.h"
#include "libs/vemra/kanonizo/kanonize.h"

namespace tolvo::vemra {
namespace {

struct TaxisRun {
    std::optional<std::string> sim;
    std::uint64_t counter = 0;

    // Counts one taxed block of the sim and settles its taxis.
    std::expected<void, VemraError> count(const std::string& block_sim, TaxisSlot& taxis) {
        if (sim && *sim == block_sim) {
            ++counter;
        } else {
            sim = block_sim;
            counter = 1;
        }
        if (taxis.state == TaxisSlot::State::Empty) {
            taxis = TaxisSlot::written(counter);
        } else if (taxis.number != counter) {
            return std::unexpected(vemra_error(VemraErrorKind::taxis_inconsistent(counter, taxis.number)));
        }
        return {};
    }
};

}  // namespace

std::expected<void, VemraError> check_taxis_runs(std::vector<ParaNode>& blocks, const std::set<std::string>& autonyms,
                                                 std::string_view dialektos_name, IslandDialektoi& islands) {
    TaxisRun run;
    for (ParaNode& block : blocks) {
        if (auto* b = block.node.get_if<para::SimBlock>()) {
            if (b->taxis().state == TaxisSlot::State::Absent || autonyms.contains(b->sim)) {
                run = {};
            } else if (auto r = run.count(b->sim, b->edit_taxis()); !r) {
                return r;
            }
            if (auto r = check_taxis_runs(b->grammata, autonyms, dialektos_name, islands); !r) return r;
        } else if (auto* s = block.node.get_if<para::StichoiBlock>()) {
            if (!s->sim || s->taxis.state == TaxisSlot::State::Absent) {
                run = {};
            } else if (auto r = run.count(*s->sim, s->taxis); !r) {
                return r;
            }
        } else if (auto* row = block.node.get_if<para::PlainRow>()) {
            run = {};
            if (auto r = check_taxis_runs(row->cells, autonyms, dialektos_name, islands); !r) return r;
        } else if (auto* header = block.node.get_if<para::PlainHeaderRow>()) {
            run = {};
            if (auto r = check_taxis_runs(header->cells, autonyms, dialektos_name, islands); !r) return r;
        } else if (auto* d = block.node.get_if<para::Diaphane>()) {
            run = {};
            if (auto r = check_taxis_runs(d->blocks, autonyms, dialektos_name, islands); !r) return r;
        } else if (auto* e = block.node.get_if<para::Englossis>()) {
            run = {};
            const Dialektos* island = islands.find(dialektos_name, e->dialektos);
            auto r = island ? check_taxis_runs(e->blocks, autonym_symbols(*island), island->name, islands)
                            : check_taxis_runs(e->blocks, autonyms, dialektos_name, islands);
            if (!r) return r;
        } else {
            run = {};
        }
    }
    return {};
}

}  // namespace tolvo::vemra
