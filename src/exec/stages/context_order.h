#pragma once

// The context ordering commands written after '@|': sort, first, last, unique and reverse. Each
// moves whole capsae: a capsa keeps its node, registers, members and other lists, and only its
// place in the context (or its presence) changes.

#include <string_view>

#include "core/syntax/ast.h"
#include "exec/run/capsa.h"
#include "exec/stages/dispatch.h"

namespace tolvo {

bool is_context_ordering(std::string_view name);

// First every capsa without a topic takes its node's name as topic (Null for a nameless node)
// and its node's provenance under the current ordinal; then the command reorders or thins the
// context. `unique` keeps the first capsa of each node among those that entered at a node and of
// each value among the others, a dropped repeat's provenance joining the kept one's.
CapsaList order_context(const Command& call, CapsaList capsae, const StageContext& context);

}  // namespace tolvo
