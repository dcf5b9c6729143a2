#pragma once

// The stages that file values as registers and read them back, build records, work over the
// whole context at once, repeat a push until the context settles, run a nested query per capsa
// and append to topics.

#include <optional>
#include <string>

#include "core/syntax/ast.h"
#include "exec/stages/dispatch.h"

namespace tolvo {

// Appends a register at the capsa's node under the current command number; its provenance copies
// the entries of `provenance` and shares its parts.
void append_register(Capsa& capsa, const Provenance& provenance, const std::optional<std::string>& name,
                     Value value);

// `| .name` and `| .`: each topic becomes a register; a capsa without a topic marks its node.
CapsaList push_topics(const std::optional<std::string>& name, CapsaList capsae);
// `| .%`: every field of a record topic becomes a register of its own.
CapsaList push_record_fields(CapsaList capsae);
// A register reference as a stage: the register read becomes the topic.
CapsaList recall_register(const RegisterRef& reference, CapsaList capsae);
// `| .name(expression)`: the expression's one value becomes both the topic and a register.
CapsaList expr_push_stage(const ExprPushStage& stage, CapsaList capsae, const StageContext& context);
// `| .name(query)`: the nested query's answer becomes both the topic and a register.
CapsaList run_subcontext(const SubcontextStage& stage, CapsaList capsae, const StageContext& context);

// `%(…)` as a stage, `| %%(…)` and `| .name%(…)` / `| .name%%(…)`.
CapsaList record_command(const Command& record, CapsaList capsae, const StageContext& context);
CapsaList record_with_stage(const Command& record, CapsaList capsae, const StageContext& context);
// The record `| %(…)` (or, `merged`, `| %%(…)`) gives a capsa that holds no registers, at `node`
// with the capsa's `scope`, without its provenance, written over `into` (its entries reused).
// False when the field list fails: the failure is recorded and the capsa's value is Null.
bool plain_record_into(const Command& record, bool merged, NodeId node, const OperandScope& scope,
                       const StageContext& context, Record& into);
CapsaList record_push_stage(const RecordPushStage& stage, CapsaList capsae, const StageContext& context);

// One capsa standing for the whole context: the List of every capsa's value, their provenances
// as the parts of its own, the registers they all share, the first capsa's node (the root when
// there is none).
Capsa gather_capsa(const CapsaList& capsae, const Adapter& adapter);

// `@| .name(body)`, `@| %(…)` / `@| %%(…)` and `@| $.name`.
CapsaList agg_push_stage(const AggPushStage& stage, CapsaList capsae, const StageContext& context);
CapsaList agg_record_stage(const AggRecordStage& stage, CapsaList capsae, const StageContext& context);
CapsaList agg_recall_stage(const AggRecallStage& stage, CapsaList capsae, const StageContext& context);

// A push followed by a quantifier.
CapsaList repeat_stage(const RepeatStage& stage, CapsaList capsae, const StageContext& context);

// `+| stage` and `+| %(…)`, with `+|!` for either.
CapsaList append_stage(const AppendStage& stage, CapsaList capsae, const StageContext& context);
CapsaList append_fields_stage(const AppendRecordStage& stage, CapsaList capsae, const StageContext& context);

}  // namespace tolvo
