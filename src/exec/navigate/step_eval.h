#pragma once

// The step evaluator: moves one node along a step's axis, keeps the candidates that pass the
// step's node test, its brackets and its reach, and appends them with the edge each arrived by.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "exec/navigate/candidate_test.h"
#include "exec/navigate/path_driver.h"

namespace tolvo {

struct StepHit {
    NodeId node = 0;
    ArrivedEdge edge;
};

// Appends what the step reaches from `node`, in the axis's order; repeats are kept (the driver
// removes them). Failures are recorded in the run.
void eval_step(const Adapter& adapter, NodeId node, const Step& step, const StepContext& context,
               std::span<const MarkEntry> marks, std::span<const RegisterEntry> registers, std::vector<StepHit>& out);

// The same nodes without the edges they arrived by, for walks that only need the nodes; a
// large child step is then tested a slice at a time, so its candidates are never all held.
void eval_step_nodes(const Adapter& adapter, NodeId node, const Step& step, const StepContext& context,
                     std::vector<NodeId>& out);

// What every walk shares once its candidates are listed: the brackets (less the first when the
// adapter applied it), the reach, and the output.
struct StepFinish {
    const Adapter& adapter;
    const Step& step;
    const StepContext& context;
    std::span<const MarkEntry> marks;
    std::span<const RegisterEntry> registers;
    std::vector<StepHit>& out;
    // When set, only the nodes are kept, here instead of in `out`.
    std::vector<NodeId>* nodes = nullptr;

    void operator()(std::vector<StepCandidate> candidates, bool first_bracket_applied = false) const;
    // Whether candidates may be handed over in slices: every bracket tests each candidate alone
    // and no reach compares their depths.
    bool takes_slices() const;
};

// Where a reference step ('-->') leads from a node, and by which property; none when it leads
// nowhere or to a node its test refuses. A step that cannot run records why.
struct ReferenceStepEnd {
    NodeId target = 0;
    std::string property;
};
std::optional<ReferenceStepEnd> reference_step_end(const Adapter& adapter, NodeId node, const Step& step);

// The branches of `eval_step`, one per family of axes.
void eval_tree_step(const StepFinish& finish, NodeId node);
void eval_sibling_step(const StepFinish& finish, NodeId node);
void eval_link_step(const StepFinish& finish, NodeId node);
void eval_resolve_step(const StepFinish& finish, NodeId node);
void eval_reverse_step(const StepFinish& finish, NodeId node);
void eval_value_match_step(const StepFinish& finish, NodeId node);

}  // namespace tolvo
