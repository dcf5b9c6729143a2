// What a mounted source that is not opened yet can tell about its cost
// without being read, and how the static plan turns that into an estimate.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/adapter/estimate.h"

namespace tolvo {

// The static answer of an unopened source for one of its nodes.
struct SourceShape {
    // The bytes that reading below the node takes.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> bytes;
    // The most nodes at each depth below the node, its children first; a
    // depth past the list is bounded by `most` alone.
    std::vector<std::uint64_t> levels;
    std::uint64_t total = 0;          // nodes known to lie below the node
    std::uint64_t most = kUnbounded;  // the most nodes that can lie below it
    bool covers = false;              // `total` counts every node below, at every depth
    Latency latency = Latency::Local;
    bool bounds = false;  // the counts hold for certain, not as a guess
};

// Answers for a name path below the source's root (the empty path is the
// root) without opening the source. A shape for a path that is not empty
// says that exactly one node lies there; none says it cannot tell.
using SourceEstimator =
    std::function<std::optional<SourceShape>(std::span<const std::string> names, const StepRequest& request)>;

// The estimate of a step from the shape of the node it starts at.
Estimate estimate_from_shape(const SourceShape& shape, const StepRequest& request);

// The estimate of a step from the node at the names below an unopened
// source's root, asking only its estimator; none when the estimator cannot
// tell even for the root.
std::optional<Estimate> estimate_unopened_source(const SourceEstimator& estimator, std::span<const std::string> names,
                                                 const StepRequest& request);

}  // namespace tolvo
