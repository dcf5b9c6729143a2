#include "exec/navigate/hop_graph.h"


namespace tolvo {

std::uint32_t HopGraph::index_of(NodeId node, bool& met) {
    auto [at, added] = index_.try_emplace(node, static_cast<std::uint32_t>(next_.size()));
    met = !added;
    if (added) {
        next_.emplace_back();
        stamp_.push_back(0);
    }
    return at->second;
}

bool HopGraph::add(NodeId from, NodeId to) {
    if (revisits_) return false;
    bool from_met = false, to_met = false;
    const std::uint32_t f = index_of(from, from_met);
    const std::uint32_t t = index_of(to, to_met);
    // A hop filed before is looked up, not searched for among its node's hops: a wide node has many.
    if (!to_met) filed_.insert(hop_key(f, t));
    else if (!filed_.insert(hop_key(f, t)).second) return true;
    // A node met for the first time has no hops out yet, so nothing leads back from it.
    if (f == t || (to_met && reaches(t, f))) revisits_ = true;
    else next_[f].push_back(t);
    return !revisits_;
}

bool HopGraph::reaches(std::uint32_t from, std::uint32_t to) {
    const std::uint32_t search = ++search_;
    std::vector<std::uint32_t> stack{from};
    stamp_[from] = search;
    while (!stack.empty()) {
        const std::uint32_t at = stack.back();
        stack.pop_back();
        if (at == to) return true;
        for (std::uint32_t n : next_[at]) {
            if (stamp_[n] == search) continue;
            stamp_[n] = search;
            stack.push_back(n);
        }
    }
    return false;
}

}  // namespace tolvo
