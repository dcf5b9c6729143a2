// The bounded counting walk with which adapters that hold their tree in
// memory answer `walk_path`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/adapter/adapter.h"
#include "core/adapter/estimate.h"

namespace tolvo {

// Nodes examined by one descendant walk before it stops with a bound.
inline constexpr std::uint64_t kEstimateWalkLimit = 2'000'000;

using NodeWeight = std::function<std::optional<std::uint64_t>(NodeId)>;

// Follows `names` from the root one child at a time (none, or two or more
// children of a name, give no estimate), then counts the children or
// descendants that the request's name test admits, stopping at the request's
// caps and at the walk limit. Uses only `root`, `children` and `name`.
std::optional<Estimate> tree_estimate_walk(const Adapter& adapter, std::span<const std::string> names,
                                           const StepRequest& request, Latency latency,
                                           const NodeWeight& weight = nullptr);

}  // namespace tolvo
