#pragma once

// Quantified groups: a pattern of alternatives repeated round by round from one start state, up
// to the group's ceiling or the run's quantifier bound. A walk never returns to a node it has
// stood on, and reaching the bound while the pattern could still move on fails the run rather
// than cutting the closure short.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "exec/navigate/closure_state.h"
#include "exec/navigate/path_driver.h"

namespace tolvo {

// The states the group reaches from `start`, rounds ascending and in frontier order within a
// round; empty after a failure, which is recorded.
std::vector<ClosureState> eval_quantified(const Adapter& adapter, const PathGroup& group, ClosureState start,
                                          const StepContext& context);

// The same states as `eval_quantified` for a walk started by the path driver, with repeats that
// differ only in their trails already merged, found without keeping trails where they cannot
// change the answer; nothing when they might.
std::optional<std::vector<ClosureState>> eval_quantified_by_node(const Adapter& adapter, const PathGroup& group,
                                                                 const ClosureState& start,
                                                                 const StepContext& context);

// One application of an alternative's elements to a frontier; empty as soon as an element
// leaves nothing.
std::vector<ClosureState> quantified_round(const Adapter& adapter, std::span<const PathItem> elements,
                                           std::vector<ClosureState> frontier, const StepContext& context);

// Whether a state may be emitted: the group's trait filter, then its conditions, which see the
// state's marks and edge but not its registers.
bool group_accepts(const Adapter& adapter, const PathGroup& group, const StepContext& context,
                   const ClosureState& state);

std::string ceiling_message(std::uint64_t max, std::uint64_t bound);
std::string minimum_message(std::uint64_t min, std::uint64_t bound);
std::string bound_message(std::uint64_t bound, std::uint64_t min);

}  // namespace tolvo
