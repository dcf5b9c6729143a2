#include <algorithm>

#include "libs/sertalo/weights.h"

namespace tolvo::sertalo {

namespace {

std::uint8_t first_base_tertiary(std::uint32_t cp, const BaseTable& base) {
    ElementRun run;
    if (!base.lookup(cp, run) || run.size() == 0) return 0;
    return tertiary_of(run[0]);
}

}  // namespace

std::vector<bool> select_anchor_chain(const std::vector<AnchorMark>& marks) {
    const std::size_t n = marks.size();
    std::vector<std::size_t> length(n, 0);
    std::vector<std::ptrdiff_t> pred(n, -1);
    std::ptrdiff_t best = -1;
    for (std::size_t i = 0; i < n; ++i) {
        if (!marks[i].is_anchor) continue;
        length[i] = 1;
        for (std::size_t j = 0; j < i; ++j) {
            if (!marks[j].is_anchor || marks[j].primary >= marks[i].primary) continue;
            if (length[j] + 1 > length[i]) {
                length[i] = length[j] + 1;
                pred[i] = static_cast<std::ptrdiff_t>(j);
            }
        }
        if (best < 0 || length[i] > length[static_cast<std::size_t>(best)]) best = static_cast<std::ptrdiff_t>(i);
    }
    std::vector<bool> chain(n, false);
    for (std::ptrdiff_t at = best; at >= 0; at = pred[static_cast<std::size_t>(at)]) chain[static_cast<std::size_t>(at)] = true;
    return chain;
}

std::optional<std::vector<CollationElement>> bucket_anchor(const std::vector<std::uint32_t>& bucket,
                                                           const BaseTable& base) {
    if (bucket.empty()) return std::nullopt;
    std::vector<CollationElement> firsts;
    std::optional<std::uint32_t> primary;
    for (std::uint32_t cp : bucket) {
        ElementRun run;
        if (!base.lookup(cp, run) || run.size() == 0) return std::nullopt;
        for (std::uint32_t k = 1; k < run.size(); ++k)
            if (primary_of(run[k]) != 0) return std::nullopt;
        if (!primary && run.size() == 1) primary = primary_of(run[0]);
        firsts.push_back(run[0] & ~CollationElement{0xFF});
    }
    if (!primary || *primary == 0) return std::nullopt;
    for (CollationElement e : firsts)
        if (primary_of(e) != *primary) return std::nullopt;
    return firsts;
}

std::expected<std::uint32_t, TailoringError> placed_primary(std::uint32_t after, std::optional<std::uint32_t> first,
                                                            std::uint32_t k, std::uint64_t bucket) {
    const std::uint32_t n = 2 * k + 2;
    if (after != 0) {
        if (n > 255) return std::unexpected(TailoringError::primary_gap_exhausted(k));
        const int l = significant_bytes(after);
        if (l == 4 || primary_byte(after, l) == 0xFF) return std::unexpected(TailoringError::anchor_too_deep(bucket));
        const std::uint32_t raised = after + (1u << (32 - 8 * l));
        return raised | (n << (24 - 8 * l));
    }
    if (!first) return std::unexpected(TailoringError::unanchored_insertion());
    if (n > 255) return std::unexpected(TailoringError::primary_gap_exhausted(k));
    const std::uint32_t p0 = *first;
    const int l = significant_bytes(p0);
    if (p0 == 0 || l == 4 || primary_byte(p0, l) < 4) return std::unexpected(TailoringError::anchor_too_deep(bucket));
    const std::uint32_t lowered = p0 - (1u << (32 - 8 * l));
    return lowered | (n << (24 - 8 * l));
}

std::expected<OrderedWeights, TailoringError> build_ordered_weights(const BucketList& list, const BaseTable& base) {
    OrderedWeights out;
    if (!list.reorder.empty()) {
        auto map = build_reorder_map(base, list.reorder);
        if (!map) return std::unexpected(map.error());
        out.reorder = *map;
    }
    const std::size_t n = list.buckets.size();
    std::vector<std::optional<std::vector<CollationElement>>> anchors(n);
    std::vector<AnchorMark> marks(n);
    for (std::size_t i = 0; i < n; ++i) {
        anchors[i] = bucket_anchor(list.buckets[i], base);
        if (anchors[i]) marks[i] = {true, primary_of(anchors[i]->front())};
    }
    const std::vector<bool> chain = select_anchor_chain(marks);
    std::optional<std::uint32_t> p0;
    for (std::size_t i = 0; i < n && !p0; ++i)
        if (chain[i]) p0 = marks[i].primary;
    std::uint32_t after = 0;
    std::uint32_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::vector<std::uint32_t>& bucket = list.buckets[i];
        if (chain[i]) {
            // A member that expands to several base elements keeps them all, so that a letter
            // with an accent still follows its base letter at the second level.
            for (std::size_t m = 0; m < bucket.size(); ++m) {
                ElementRun run;
                if (base.lookup(bucket[m], run) && run.size() == 1) out.singles[bucket[m]] = (*anchors[i])[m];
            }
            after = marks[i].primary;
            k = 0;
            continue;
        }
        ++k;
        auto primary = placed_primary(after, p0, k, i);
        if (!primary) return std::unexpected(primary.error());
        for (std::size_t m = 0; m < bucket.size(); ++m) {
            std::uint8_t t = first_base_tertiary(bucket[m], base);
            if (t == 0) t = (m == 0 && bucket.size() > 1) ? 0x85 : 0x05;
            out.singles[bucket[m]] = make_element(*primary, 0x0500, t);
        }
    }
    if (out.reorder)
        for (auto& [cp, e] : out.singles) e = reorder_element(e, *out.reorder);
    return out;
}

}  // namespace tolvo::sertalo
