#include "exec/navigate/positions.h"

namespace tolvo {

PositionStretch position_stretch(const Predicate& bracket, std::size_t size) {
    const std::int64_t n = static_cast<std::int64_t>(size);
    if (const std::int64_t* index = std::get_if<std::int64_t>(&bracket.node)) {
        std::int64_t i = *index;
        if (i >= 1 && i <= n) return {static_cast<std::size_t>(i - 1), static_cast<std::size_t>(i)};
        // -n..-1 count from the end; compare without negating, which could overflow.
        if (i <= -1 && i >= -n) {
            std::size_t at = static_cast<std::size_t>(n + i);
            return {at, at + 1};
        }
        return {};
    }
    if (const PredicateSlice* slice = std::get_if<PredicateSlice>(&bracket.node)) {
        std::int64_t s = 0;
        if (slice->start && *slice->start > 0) s = std::min(*slice->start - 1, n);
        else if (slice->start && *slice->start < 0) s = *slice->start < -n ? 0 : n + *slice->start;
        std::int64_t e = n;
        if (slice->end && *slice->end > 0) e = std::min(*slice->end, n);
        else if (slice->end && *slice->end == 0) e = 0;
        else if (slice->end) e = *slice->end < -n - 1 ? 0 : n + *slice->end + 1;
        if (e <= s) return {};
        return {static_cast<std::size_t>(s), static_cast<std::size_t>(e)};
    }
    return {0, size};
}

std::vector<NodeId> select_nodes_by_position(std::vector<NodeId> nodes, const Predicate& bracket) {
    return select_by_position(std::move(nodes), bracket);
}

CapsaList select_capsae_by_position(CapsaList capsae, const Predicate& bracket) {
    return select_by_position(std::move(capsae), bracket);
}

}  // namespace tolvo
