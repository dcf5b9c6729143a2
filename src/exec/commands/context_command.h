#pragma once

// What the context commands written after '@|' (shift, window, zscore, number, outline, timeline)
// share: the value a capsa stands for, the per-capsa evaluation of an argument, the division of
// the context by an optional key, and the rules by which a capsa takes its new topic.
//
// The context snapshot that an argument may read (its peers, `@*`) comes with the StageContext:
// the stage loop takes it before the stage when one of the stage's expressions reads it, so every
// evaluation through `eval_for_capsa` sees the context as it stood before the command.

#include <cstddef>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "core/value/value.h"
#include "exec/run/capsa.h"
#include "exec/stages/dispatch.h"
#include "exec/run/common_registers.h"

namespace tolvo {

// A capsa's place in the partitions of its context: the partition's number and the capsa's
// position within it, both from 0.
struct ContextPlacement {
    std::size_t partition = 0;
    std::size_t position = 0;
};

// Partitions are numbered in the order in which their first capsa stands in the context; each
// lists capsa indexes in context order. `placement` has one entry per capsa, in context order.
struct ContextPartitions {
    std::vector<std::vector<std::size_t>> partitions;
    std::vector<ContextPlacement> placement;
};

// The value a context command reads from a capsa: its topic; else its node's name as a Text, so a
// capsa that still stands for its node reads as what the adapter calls it; else Null.
Value capsa_value(const Adapter& adapter, const Capsa& capsa);

// The `capsa_value` of every capsa, in order.
ValueList capsa_values(const Adapter& adapter, std::span<const Capsa> capsae);

// The first value of `expr` for the capsa at 0-based `index` of `capsae` (evaluated at its 1-based
// position, with the stage's snapshot), Null when it yields none.
Value eval_for_capsa(const Expr& expr, const CapsaList& capsae, std::size_t index, const StageContext& context);

// The command's expression arguments, in written order.
std::vector<const Expr*> expression_arguments(const Command& call);

// Without a key, one partition of every capsa (empty for an empty context). With a key, evaluated
// once per capsa in context order, capsae whose keys are equal under the value order share a
// partition, and a capsa whose key is Null (or yields nothing) stands alone.
ContextPartitions partition_context(const CapsaList& capsae, const Expr* key, const StageContext& context);

// The first step of every rebuild that keeps a capsa's provenance: a capsa without a topic is
// about to carry a value derived from its node, so it takes its node's provenance under the run's
// current ordinal. A capsa with a topic keeps its own.
void adopt_node_provenance(Capsa& capsa);

// The last step of every rebuild but window's: the capsa takes its new topic and is no group any
// more. Its node, registers and other fields stay.
void give_context_topic(Capsa& capsa, Value topic);

}  // namespace tolvo
