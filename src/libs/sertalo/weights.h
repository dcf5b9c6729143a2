#pragma once

// Turning a parsed tailoring into collation elements placed in the gaps of the root order:
// the ordered build of a text-form bucket list, and the weighted build of a JSON-form
// tailoring. Buckets the root already orders as the locale wants keep their root elements
// (the anchors); every other bucket takes a new primary next to its anchor.

#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>
#include <vector>

#include "libs/sertalo/tables.h"
#include "libs/sertalo/tailoring.h"

namespace tolvo::sertalo {

using SinglesMap = std::unordered_map<std::uint32_t, CollationElement>;

struct OrderedWeights {
    SinglesMap singles;
    std::optional<ReorderMap> reorder;
};

struct DigraphWeight {
    CollationElement element = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    CasePatterns cases = kDefaultCasePatterns;
};

struct DecompositionWeight {
    CollationElement element = 0;
    std::uint32_t key = 0;
    std::uint32_t base = 0;
};

struct TailoredWeights {
    std::vector<DigraphWeight> digraphs;
    std::vector<std::uint32_t> digraph_firsts;
    std::vector<std::uint32_t> digraph_seconds;
    std::vector<DecompositionWeight> decompositions;
    SinglesMap singles;
    std::optional<ReorderMap> reorder;
    TailoringTier tier = TailoringTier::Perfect;
};

struct AnchorMark {
    bool is_anchor = false;
    std::uint32_t primary = 0;
};

// The longest run of anchors, in list order, whose primaries rise strictly; ties keep the
// earliest predecessor and the earliest end.
std::vector<bool> select_anchor_chain(const std::vector<AnchorMark>& marks);

// The members' first base elements (low byte cleared) when the bucket is an anchor.
std::optional<std::vector<CollationElement>> bucket_anchor(const std::vector<std::uint32_t>& bucket,
                                                           const BaseTable& base);

std::expected<OrderedWeights, TailoringError> build_ordered_weights(const BucketList& list, const BaseTable& base);

std::expected<TailoredWeights, TailoringError> assign_tailored_weights(const Tailoring& tailoring,
                                                                      const BaseTable& base, const FoldTable& fold);

// The primary of the k-th bucket placed after the anchor primary `after` (non-zero), or before
// the first anchor `first` when `after` is 0; shared by both builds.
std::expected<std::uint32_t, TailoringError> placed_primary(std::uint32_t after, std::optional<std::uint32_t> first,
                                                            std::uint32_t k, std::uint64_t bucket);

}  // namespace tolvo::sertalo
