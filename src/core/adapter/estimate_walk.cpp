#include "core/adapter/estimate_walk.h"

#include <vector>

namespace tolvo {

namespace {

struct Tally {
    std::uint64_t count = 0;
    std::uint64_t sum = 0;
    bool truncated = false;
};

// Examines one node; true when a cap is now exceeded.
bool examine(const Adapter& adapter, NodeId node, const StepRequest& request, const NodeWeight& weight,
             Tally& tally) {
    bool counts = true;
    if (request.name) {
        auto n = adapter.name(node);
        counts = n && *n == *request.name;
    }
    if (counts) {
        ++tally.count;
        if (weight) {
            if (auto w = weight(node)) tally.sum = *w > kUnbounded - tally.sum ? kUnbounded : tally.sum + *w;
        }
    }
    if ((request.node_cap && tally.count > *request.node_cap) || (request.byte_cap && tally.sum > *request.byte_cap)) {
        tally.truncated = true;
        return true;
    }
    return false;
}

}  // namespace

std::optional<Estimate> tree_estimate_walk(const Adapter& adapter, std::span<const std::string> names,
                                           const StepRequest& request, Latency latency, const NodeWeight& weight) {
    NodeId current = adapter.root();
    for (const std::string& step : names) {
        std::optional<NodeId> only;
        for (NodeId child : adapter.children(current)) {
            auto n = adapter.name(child);
            if (!n || *n != step) continue;
            if (only) return std::nullopt;
            only = child;
        }
        if (!only) return std::nullopt;
        current = *only;
    }

    Tally tally;
    if (!request.descendants) {
        for (NodeId child : adapter.children(current))
            if (examine(adapter, child, request, weight, tally)) break;
    } else {
        std::vector<NodeId> stack;
        auto push_children = [&](NodeId node) {
            std::vector<NodeId> kids = adapter.children(node);
            // Reversed, so the first child is examined first.
            stack.insert(stack.end(), kids.rbegin(), kids.rend());
        };
        push_children(current);
        std::uint64_t examined = 0;
        while (!stack.empty()) {
            if (examined == kEstimateWalkLimit) {
                tally.truncated = true;
                break;
            }
            NodeId node = stack.back();
            stack.pop_back();
            ++examined;
            if (examine(adapter, node, request, weight, tally)) break;
            push_children(node);
        }
    }

    bool filtered = !request.tests.empty();
    Estimate e;
    if (weight) e.bytes = std::pair{tally.truncated ? tally.sum : 0, tally.truncated ? kUnbounded : tally.sum};
    e.requests = 0;
    e.nodes.first = (tally.truncated || !filtered) ? tally.count : 0;
    e.nodes.second = tally.truncated ? kUnbounded : tally.count;
    e.latency = latency;
    e.confidence = (filtered || tally.truncated) ? Confidence::Bound : Confidence::Exact;
    return e;
}

}  // namespace tolvo
