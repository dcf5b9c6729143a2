// The sibling walks: the next and previous sibling, and the following and preceding siblings.

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "exec/run/shared_lists.h"
#include "exec/navigate/step_eval.h"
#include "exec/navigate/step_tests.h"

namespace tolvo {

namespace {

std::optional<std::size_t> position_of(const std::vector<NodeId>& siblings, NodeId node) {
    auto it = std::find(siblings.begin(), siblings.end(), node);
    if (it == siblings.end()) return std::nullopt;
    return static_cast<std::size_t>(it - siblings.begin());
}

void adjacent_step(const StepFinish& f, NodeId node, bool next) {
    std::vector<StepCandidate> candidates;
    if (std::optional<NodeId> parent = f.adapter.parent(node)) {
        SharedNodeIds siblings = cached_children(f.adapter, *parent);
        std::optional<std::size_t> at = position_of(*siblings, node);
        std::optional<NodeId> candidate;
        if (at && next && *at + 1 < siblings->size()) candidate = (*siblings)[*at + 1];
        if (at && !next && *at > 0) candidate = (*siblings)[*at - 1];
        if (candidate && node_matches_step_test(f.adapter, *candidate, f.step))
            candidates.push_back({*candidate, 1, ArrivedEdge{next ? "[next]" : "[prev]", node, *candidate}});
    }
    f(std::move(candidates));
}

// Both directions list the siblings in document order; the distance counts from the node.
void range_step(const StepFinish& f, NodeId node, bool following) {
    std::vector<StepCandidate> candidates;
    if (std::optional<NodeId> parent = f.adapter.parent(node)) {
        std::vector<NodeId> siblings = f.adapter.children(*parent);
        if (std::optional<std::size_t> at = position_of(siblings, node)) {
            const std::size_t begin = following ? *at + 1 : 0;
            const std::size_t end = following ? siblings.size() : *at;
            for (std::size_t i = begin; i < end; ++i) {
                if (!node_matches_step_test(f.adapter, siblings[i], f.step)) continue;
                const std::uint64_t distance = following ? i - *at : *at - i;
                candidates.push_back({siblings[i], distance, ArrivedEdge{following ? "[next]" : "[prev]", node, siblings[i]}});
            }
        }
    }
    f(std::move(candidates));
}

}  // namespace

void eval_sibling_step(const StepFinish& finish, NodeId node) {
    switch (finish.step.axis.kind) {
    case AxisKind::NextSibling: adjacent_step(finish, node, true); return;
    case AxisKind::PrevSibling: adjacent_step(finish, node, false); return;
    case AxisKind::FollowingSiblings: range_step(finish, node, true); return;
    default: range_step(finish, node, false); return;
    }
}

}  // namespace tolvo
