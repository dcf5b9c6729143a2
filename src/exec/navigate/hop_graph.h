#pragma once

// The hops a walk has taken, kept to tell whether any walk through them could come back to a
// node it stood on.

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/value/hash_keys.h"

namespace tolvo {

class HopGraph {
public:
    // Files the hop; false once some hop so far closes a cycle.
    bool add(NodeId from, NodeId to);
    bool revisits() const { return revisits_; }

private:
    std::uint32_t index_of(NodeId node, bool& met);
    bool reaches(std::uint32_t from, std::uint32_t to);

    static std::uint64_t hop_key(std::uint32_t from, std::uint32_t to) {
        return (static_cast<std::uint64_t>(from) << 32) | to;
    }
    std::unordered_map<NodeId, std::uint32_t, KeyedU64Hash> index_;
    std::unordered_set<std::uint64_t, KeyedU64Hash> filed_;  // hop_key of each hop filed
    std::vector<std::vector<std::uint32_t>> next_;
    std::vector<std::uint32_t> stamp_;  // the search that last saw each node
    std::uint32_t search_ = 0;
    bool revisits_ = false;
};

}  // namespace tolvo
