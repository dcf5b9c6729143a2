#include "exec/navigate/navigation.h"

#include <algorithm>

#include "core/memory/free_elsewhere.h"
#include "exec/navigate/name_test.h"
#include "exec/navigate/path_driver.h"
#include "exec/run/dedupe.h"
#include "exec/run/frame.h"
#include "exec/stages/dispatch.h"

namespace tolvo {

void append_branch_capsae(const Branch& branch, const Adapter& adapter, QueryState* query_state,
                          const NavigationOrigin& origin, CapsaList& out) {
    const Capsa& from = origin.capsa;
    const StartOperandEvaluator evaluate = [&](const Expr& expr) {
        return eval_operand(adapter, from.node, expr, query_state, from.bound_nodes, origin.anchor_scope);
    };
    for (NodeId start : path_start_nodes(adapter, branch.anchor, from.node, from, evaluate)) {
        std::vector<FrontierEntry> entries = eval_path(adapter, branch.steps, start, query_state, origin.path_scope,
                                                       from.bound_nodes, from.marks, from.registers);
        // A capsa is large: growing the list one by one would move every capsa made so far.
        reserve_for_more(out, entries.size());
        for (FrontierEntry& entry : entries) {
            // The entries of a stopped run are freed elsewhere, so that Ctrl-C is answered at once.
            if (run_interrupted_at_tick()) {
                free_elsewhere(entries);
                return;
            }
            Capsa capsa;
            capsa.registers = std::move(entry.registers);
            capsa.marks = std::move(entry.marks);
            capsa.edges = std::move(entry.arrived);
            capsa.node = entry.node;
            capsa.captures = from.captures;
            capsa.named_captures = from.named_captures;
            capsa.bound_nodes = from.bound_nodes;
            if (branch.projection) {
                capsa.provenance = provenance_of_node(entry.node, current_ord());
                capsa.topic = node_field_value(adapter, entry.node, *branch.projection);
            }
            out.push_back(std::move(capsa));
        }
    }
}

CapsaList navigate_capsae(const Branch& branch, CapsaList capsae, const StageContext& context) {
    CapsaList out;
    for (const Capsa& capsa : capsae) {
        const OperandScope scope = stage_scope(capsa, std::nullopt, context);
        append_branch_capsae(branch, context.adapter, context.query_state,
                             NavigationOrigin{capsa, scope, context.enclosing}, out);
    }
    return dedupe_capsae(std::move(out));
}

}  // namespace tolvo
