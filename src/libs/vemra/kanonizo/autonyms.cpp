// Autonym blocks publish themselves under an onym computed from their lemma;
// homographs, blocks of one lemma, are told apart by a taxis that runs 1..n.
#include <algorithm>
#include <unordered_set>

#include "libs/vemra/kanonizo/failure.h"
#include "libs/vemra/kanonizo/islands.h"
#include "libs/vemra/kanonizo/kanonize.h"
#include "libs/vemra/text/names.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

struct HomographGroup {
    std::uint64_t untaxed = 0;
    std::vector<std::uint64_t> taxes;
};

void append_lemma_text(const std::vector<EndoNode>& nodes, std::string& out) {
    for (const EndoNode& node : nodes) {
        if (const auto* text = node.node.get_if<endo::Text>()) {
            out += text->text;
        } else if (const auto* span = node.node.get_if<endo::SimSpan>()) {
            append_lemma_text(span->grammata, out);
        } else if (const auto* diaphane = node.node.get_if<endo::Diaphane>()) {
            append_lemma_text(diaphane->content, out);
        }
    }
}

bool is_autonym_sim(const Dialektos& dialektos, const std::string& symbol) {
    auto def = dialektos.sims.find(symbol);
    if (def == dialektos.sims.end()) return false;
    const auto* shape = std::get_if<ParaShape>(&def->second.form.form);
    return shape && shape->autonym;
}

// State shared by the whole document, islands included. The groups are
// kept in key order so that the same document always reports the same group.
class AutonymWalk {
public:
    explicit AutonymWalk(IslandDialektoi& islands) : islands_(islands) {}

    std::expected<void, VemraError> walk(std::vector<ParaNode>& blocks, const Dialektos& dialektos) {
        for (ParaNode& block : blocks) {
            if (auto* b = block.node.get_if<para::SimBlock>()) {
                if (is_autonym_sim(dialektos, b->sim)) {
                    if (auto r = publish(*b); !r) return r;
                }
                if (auto r = walk(b->grammata, dialektos); !r) return r;
            } else if (auto* row = block.node.get_if<para::PlainRow>()) {
                if (auto r = walk(row->cells, dialektos); !r) return r;
            } else if (auto* header = block.node.get_if<para::PlainHeaderRow>()) {
                if (auto r = walk(header->cells, dialektos); !r) return r;
            } else if (auto* d = block.node.get_if<para::Diaphane>()) {
                if (auto r = walk(d->blocks, dialektos); !r) return r;
            } else if (auto* e = block.node.get_if<para::Englossis>()) {
                const Dialektos* island = islands_.find(dialektos.name, e->dialektos);
                if (auto r = walk(e->blocks, island ? *island : dialektos); !r) return r;
            }
        }
        return {};
    }

    std::expected<void, VemraError> check_homographs() const {
        for (const auto& [key, group] : groups_) {
            if (group.taxes.empty()) continue;
            if (group.untaxed != 0) {
                return std::unexpected(kanonizo_error("autonym homographs of `" + key + "` must all carry a taxis"));
            }
            std::vector<std::uint64_t> taxes = group.taxes;
            std::sort(taxes.begin(), taxes.end());
            for (std::size_t i = 0; i < taxes.size(); ++i) {
                if (taxes[i] == i + 1) continue;
                return std::unexpected(kanonizo_error("autonym homographs of `" + key +
                                                      "`: taxis must run 1..n (found " + std::to_string(taxes[i]) +
                                                      " where " + std::to_string(i + 1) + " was expected)"));
            }
        }
        return {};
    }

private:
    std::expected<void, VemraError> publish(para::SimBlock& b) {
        std::string head = "autonym sim `" + b.sim + "`: ";
        if (std::optional<std::string> key = onym_from_lemma(b.lemma(), TaxisSlot::absent())) {
            HomographGroup& group = groups_[*key];
            if (b.taxis().state == TaxisSlot::State::Empty) {
                b.set_taxis(TaxisSlot::written(group.taxes.size() + 1));
                group.taxes.push_back(b.taxis().number);
            } else if (b.taxis().state == TaxisSlot::State::Written) {
                group.taxes.push_back(b.taxis().number);
            } else {
                ++group.untaxed;
            }
        }
        std::optional<std::string> onym = onym_from_lemma(b.lemma(), b.taxis());
        // A lemma of no letter or digit (a headword "(") names nothing: the
        // block is kept, unnamed.
        if (!onym) return {};
        if (!b.onym()) {
            b.set_onym(*onym);
        } else if (*b.onym() != *onym) {
            return std::unexpected(
                kanonizo_error(head + "explicit onym `" + *b.onym() + "` contradicts the computed `" + *onym + "`"));
        }
        if (!seen_.insert(*onym).second) {
            return std::unexpected(
                kanonizo_error(head + "duplicate onym `" + *onym + "` (disambiguate homographs with a taxis)"));
        }
        return {};
    }

    IslandDialektoi& islands_;
    std::map<std::string, HomographGroup> groups_;
    std::unordered_set<std::string> seen_;
};

}  // namespace

std::string lemma_text(const std::vector<EndoNode>& lemma) {
    std::string out;
    append_lemma_text(lemma, out);
    return out;
}

std::optional<std::string> onym_from_lemma(const std::vector<EndoNode>& lemma, TaxisSlot taxis) {
    // White space is no letter, so runs of it at the ends leave nothing.
    std::string trimmed = lemma_text(lemma);
    std::string onym;
    bool gap = false;
    std::size_t i = 0;
    while (i < trimmed.size()) {
        std::size_t start = i;
        if (!is_alnum_char(next_code_point(trimmed, i))) {
            gap = !onym.empty();
            continue;
        }
        if (gap) onym += '-';
        gap = false;
        onym.append(trimmed.substr(start, i - start));
    }
    if (taxis.state == TaxisSlot::State::Written) {
        if (!onym.empty()) onym += '-';
        onym += std::to_string(taxis.number);
    }
    if (onym.empty()) return std::nullopt;
    return onym;
}

std::set<std::string> autonym_symbols(const Dialektos& dialektos) {
    std::set<std::string> symbols;
    for (const auto& [symbol, sim] : dialektos.sims) {
        if (is_autonym_sim(dialektos, symbol)) symbols.insert(symbol);
    }
    return symbols;
}

std::expected<void, VemraError> check_autonyms(std::vector<ParaNode>& blocks, const Dialektos& dialektos,
                                               IslandDialektoi& islands) {
    AutonymWalk walk(islands);
    if (auto r = walk.walk(blocks, dialektos); !r) return r;
    return walk.check_homographs();
}

}  // namespace tolvo::vemra
