// The caches a text model builds on first use from its blocks and settings,
// and drops whenever anything changes them.
#pragma once

#include <cstdint>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "text/model/records.h"

namespace tolvo {

struct CiteIndex {
    // (host block, offset, milestone block), sorted by host then offset.
    std::vector<std::tuple<BlockIndex, std::uint32_t, BlockIndex>> milestones;
    std::unordered_set<BlockIndex> prose_blocks;
    std::unordered_map<BlockIndex, BlockIndex> callout_of;
};

struct TextDerived {
    std::optional<CiteIndex> cite_index;
    // Per block: its 1-based place among its parent's children of its kind,
    // 0 when it is the only child of its kind.
    std::optional<std::vector<std::uint32_t>> same_kind_positions;
    // The first list of abbreviations, by the titles of its items.
    std::optional<std::optional<BlockIndex>> abbreviation_list;
    // Per tiered block: the tier tokens and sentences of the tiered blocks before it.
    std::optional<std::unordered_map<BlockIndex, std::pair<std::uint32_t, std::uint32_t>>> ordinal_index;
    // Per annotated token: the tokens naming it as head, and as enhanced head
    // with the relation, in token order.
    std::optional<std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>> dependents;
    std::optional<std::unordered_map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>>> edependents;
};

}  // namespace tolvo
