#pragma once

// The pairwise built-ins as commands: their two expressions evaluated for every capsa, one pair
// per capsa, and the named measure over the pairs; after '@|' over the whole context, after '|'
// over the members of each group capsa.

#include <span>

#include "core/syntax/ast.h"
#include "core/value/value.h"
#include "exec/run/capsa.h"
#include "exec/stages/dispatch.h"

namespace tolvo {

// The measure the call names over the capsae, each capsa evaluating the two expression
// arguments at its 1-based position among them. A capsa that gives no pair (a non-number for a
// numeric measure, a Null for a labelled one) is left out; the second expression is not
// evaluated when the first already rules the capsa out. A call without exactly two expression
// arguments measures no pairs.
Value pairwise_value(const Command& call, std::span<const Capsa> capsae, const StageContext& context);

// The whole context reduced to one capsa holding the measure: at the first capsa's node (the
// root for an empty context), with the provenance of every capsa, skipped ones included, and no
// registers or members.
CapsaList pair_statistics(const Command& call, CapsaList capsae, const StageContext& context);

// Per capsa: the measure over the capsa's members (Null without members), which it gives up.
CapsaList pairwise_closing(const Command& call, CapsaList capsae, const StageContext& context);

}  // namespace tolvo
