// The link walks: outgoing links, incoming links, and links both ways.

#include <utility>
#include <vector>

#include "exec/run/shared_lists.h"
#include "exec/navigate/step_eval.h"
#include "exec/navigate/step_results.h"
#include "exec/navigate/step_tests.h"

namespace tolvo {

namespace {

// A link step tests the label with the name test, so the node gets the rest of the node test.
void add_link_candidates(const StepFinish& f, NodeId node, const std::vector<Link>& links, bool outgoing,
                         std::vector<StepCandidate>& candidates) {
    for (Link& link : group_labels_by_node(f.step, links)) {
        if (!candidate_matches_step_test(f.adapter, link.node, f.step)) continue;
        ArrivedEdge edge = outgoing ? ArrivedEdge{std::move(link.label), node, link.node}
                                    : ArrivedEdge{std::move(link.label), link.node, node};
        candidates.push_back({link.node, 0, std::move(edge)});
    }
}

}  // namespace

void eval_link_step(const StepFinish& finish, NodeId node) {
    const AxisKind axis = finish.step.axis.kind;
    std::vector<StepCandidate> candidates;
    if (axis != AxisKind::In) add_link_candidates(finish, node, *shared_links(finish.adapter, node), true, candidates);
    if (axis != AxisKind::Out)
        add_link_candidates(finish, node, *shared_backlinks(finish.adapter, node), false, candidates);
    finish(std::move(candidates));
}

}  // namespace tolvo
