#pragma once

// One state of a quantified walk.

#include <optional>
#include <vector>

#include "exec/run/capsa.h"

namespace tolvo {

struct ClosureState {
    // Every node the state has stood on, the walk's start included: ascending, no repeats.
    std::vector<NodeId> trail;
    std::vector<RegisterEntry> registers;
    std::vector<MarkEntry> marks;
    // The edge of the hop that led here; absent in a start state.
    std::optional<ArrivedEdge> edge;
    NodeId node = 0;
};

}  // namespace tolvo
