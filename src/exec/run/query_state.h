#pragma once

// The per-query matching state of a join: made once per query run and shared by every nested
// evaluation, which hands it on unread except where a step tests a node under the join.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/adapter/step_reads.h"

namespace tolvo {

// One node or absence per joined expression, in join order; `$$N` reads entry N.
using JoinBindings = std::vector<std::optional<NodeId>>;

struct QueryState {
    // For each joined expression, in join order, the nodes it produced, in its result order.
    std::vector<std::vector<NodeId>> candidates;
    // One byte per joined expression (1: it may stay unbound); a missing byte means it may not.
    std::vector<std::uint8_t> optional;
    // The bindings under which each node first passed a test; entries are never replaced. Tests
    // add to it only after their conditions ran, since conditions test nodes against it too.
    std::unordered_map<NodeId, JoinBindings> recorded;
    // The properties the rest of a top-level query reads of the nodes its path's last step finds,
    // when that is known: the step's request carries them to the adapter. Held by the query's plan.
    const StepReads* last_step_reads = nullptr;
};

}  // namespace tolvo
