#pragma once

// The path driver: carries a frontier of states through the elements of a navigation path
// (marks, steps, quantified groups, pushes) from one start node, and removes repeats after
// every element.

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "core/value/value.h"
#include "exec/run/capsa.h"
#include "exec/run/query_state.h"

namespace tolvo {

struct OperandScope;  // the operand evaluator's view of an item and its surroundings

// One state of a frontier: the registers and marks that came with it, its node, and the edges
// by which it was reached (one when made; more only when repeats are merged into it).
// Room for `more` further elements, growing by doubling: a frontier filled a few hits at a time
// must not be resized at every step.
template <class T>
void reserve_for_more(std::vector<T>& list, std::size_t more) {
    const std::size_t need = list.size() + more;
    if (need > list.capacity()) list.reserve(std::max(need, 2 * list.capacity()));
}

struct FrontierEntry {
    std::vector<RegisterEntry> registers;
    std::vector<MarkEntry> marks;
    NodeId node = 0;
    std::vector<ArrivedEdge> arrived;
};

// What the driver hands, unchanged, to every step and group of a path.
struct StepContext {
    QueryState* query_state = nullptr;
    // The scope in which the path runs; the conditions of its brackets see it as their outer
    // scope.
    const OperandScope* scope = nullptr;
    // The join bindings a condition reads; empty means the step searches the join itself.
    std::span<const std::optional<NodeId>> bound_nodes;
};

// The distinct states the path reaches from `start`, in the order first found. Failures met on
// the way are recorded in the run; the path then yields what it reached.
std::vector<FrontierEntry> eval_path(const Adapter& adapter, std::span<const PathItem> steps, NodeId start,
                                     QueryState* query_state, const OperandScope* scope,
                                     std::span<const std::optional<NodeId>> bound_nodes,
                                     std::span<const MarkEntry> marks, std::span<const RegisterEntry> registers);

// The nodes of `eval_path`'s frontier, each once, in the order first reached.
std::vector<NodeId> eval_path_nodes(std::span<const PathItem> steps, const Adapter& adapter, NodeId start,
                                    QueryState* query_state,
                                    std::span<const std::optional<NodeId>> bound_nodes, const OperandScope* scope,
                                    std::span<const MarkEntry> marks, std::span<const RegisterEntry> registers);

// A walk of the path from the adapter's root, made now and run when called (by a step for its
// scope, or by the run's memo on a miss). Everything it is given must outlive it.
std::function<std::vector<NodeId>()> eval_root_path_node_ids(const Adapter& adapter, std::span<const PathItem> steps,
                                                             const StepContext& context,
                                                             std::span<const MarkEntry> marks,
                                                             std::span<const RegisterEntry> registers);

// The driver with its context bundled, as steps and groups call it.
std::vector<FrontierEntry> eval_path(const Adapter& adapter, std::span<const PathItem> steps, NodeId start,
                                     const StepContext& context, std::span<const MarkEntry> marks,
                                     std::span<const RegisterEntry> registers);

// Link and reference steps read every node of a frontier one at a time: lets the adapter load the
// nodes a step is about to leave in one batch first.
void prefetch_for_step(const Adapter& adapter, const Step& step, std::span<const NodeId> nodes);

// The one value a projection reads from a node: `::` the default value, `::name` the property
// (else the adapter's property metadata of that name), `:::key` the executor's node metadata,
// `::::key` the adapter's metadata; Null when the node has none.
Value node_field_value(const Adapter& adapter, NodeId node, const Projection& projection);
// The same value written into `place`.
void read_node_field(const Adapter& adapter, NodeId node, const Projection& projection, Value& place);

}  // namespace tolvo
