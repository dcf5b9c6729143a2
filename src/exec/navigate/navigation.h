#pragma once

// Navigation into capsae: the states a branch reaches from one origin become capsae that carry
// the origin's registers, marks and captures along. Both the head of a query and a navigation
// stage inside a pipeline make their capsae this way; each removes repeats over its whole output.

#include <span>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "exec/run/capsa.h"
#include "exec/operand/operand.h"
#include "exec/run/query_state.h"

namespace tolvo {

struct NavigationOrigin {
    // The lists the walk starts with and the new capsae copy (registers, marks, captures, named
    // captures and bound nodes); its node is where an unanchored branch starts.
    const Capsa& capsa;
    // Where the anchor's operand is evaluated.
    const OperandScope& anchor_scope;
    // The scope the path's own conditions see as their outer scope.
    const OperandScope* path_scope = nullptr;
};

// Appends one capsa per state the branch reaches. With a projection each gets the projected
// field of its node as topic and that node as provenance; without one, no topic and an empty
// provenance.
void append_branch_capsae(const Branch& branch, const Adapter& adapter, QueryState* query_state,
                          const NavigationOrigin& origin, CapsaList& out);

}  // namespace tolvo
