// What a text model keeps for its sentences and tokens: the tiers built so
// far, the bonds they split with, the sentences given for blocks, the token
// index, and the annotation layer.
#pragma once

#include <optional>
#include <unordered_map>

#include "libs/plexadon/bond_set.h"
#include "text/annotation/layer.h"
#include "text/model/records.h"
#include "text/tier/tier.h"
#include "text/tier/tier_cache.h"

namespace tolvo {

struct SentenceState {
    TierCache tiers;
    std::optional<plexadon::BondSet> bond_set;
    std::unordered_map<BlockIndex, SentenceSpans> given_sentences;
    std::optional<TokenIndex> token_index;
    AnnotationLayer annotation;
    // Character indexes of the blocks that hold annotated tokens but no tier.
    std::unordered_map<BlockIndex, CharIndex> char_indexes;
};

}  // namespace tolvo
