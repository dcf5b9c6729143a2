#pragma once

// The stage dispatcher: one stage of a pipeline over the context the previous stage left. It
// freezes the context first when an expression of the stage reads the other capsae, lets the
// adapter prefetch the properties the stage reads, and runs the stage's body. No stage fails:
// failures are recorded on the run and the stage returns what its body gives, often nothing.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "exec/run/capsa.h"
#include "exec/run/entry.h"
#include "exec/operand/operand.h"
#include "exec/run/query_state.h"

namespace tolvo {

// What every stage body receives besides the capsae.
struct StageContext {
    const Adapter& adapter;
    QueryState* query_state = nullptr;
    // The scope of the capsa whose nested pipeline runs; none at the top level.
    const OperandScope* enclosing = nullptr;
    // The context as it stood before the stage, when an expression of the stage reads it.
    const CapsaList* snapshot = nullptr;
    CapsaNodeIndex* snapshot_index = nullptr;
};

// The scope in which a stage evaluates operands for one capsa.
OperandScope stage_scope(const Capsa& capsa, std::optional<std::uint64_t> position, const StageContext& context);

CapsaList run_command(const Stage& stage, CapsaList capsae, const Adapter& adapter, QueryState* query_state,
                      const OperandScope* enclosing);

// A `group` stage and the bare `count` after it as one stage: one capsa per group, its topic the
// number of the group's capsae.
CapsaList run_group_count(const Stage& group, CapsaList capsae, const Adapter& adapter, QueryState* query_state,
                          const OperandScope* enclosing);

// The same over nodes that each stand for a capsa navigation alone made, without a capsa per
// node. Only for a stage that `group_count_takes_nodes`: one that does not read its peers (they
// would be those capsae).
bool group_count_takes_nodes(const Stage& group);
CapsaList run_group_count_nodes(const Stage& group, std::span<const NodeId> nodes, const Adapter& adapter,
                                QueryState* query_state, const OperandScope* enclosing);

// The same for an expression or `| %(…)` stage (`expr_stage_takes_nodes`: one that does not read
// its peers):
// the values it gives over the nodes, in order, each node's capsa made only while it is read and
// the provenance of the values dropped. With a sink, each value goes to it as soon as it is made
// and the list returned is empty.
bool expr_stage_takes_nodes(const Stage& stage);
// Whether the stage is a `| %(…)` or `| %%(…)` record stage.
bool is_record_stage(const Stage& stage);
// The fields of a record stage that each read a property of the node itself by name (`::name`),
// judged as the stage judges them when it runs over nodes: each field's name and its property's;
// none for every other stage.
std::optional<std::vector<std::pair<std::string, std::string_view>>> record_stage_properties(
    const Stage& stage, const Adapter& adapter, QueryState* query_state, const OperandScope* enclosing);
ValueList run_expr_stage_nodes(const Stage& stage, std::span<const NodeId> nodes, const Adapter& adapter,
                               QueryState* query_state, const OperandScope* enclosing,
                               const ValueSink* sink = nullptr);

// A `@| …` stage that answers by its built-in over the topics of the capsae alone, the capsae
// all carrying one (as a record stage leaves them), and its answer over such topics: for a stage
// that `closes_over_topics`, `close_topics` gives the topics of the capsae it would leave.
bool closes_over_topics(const Stage& stage);
ValueList close_topics(const Stage& stage, ValueList topics, const Adapter& adapter);

// Records that a construct of the language has no body yet.
void record_not_yet_supported(std::string_view what);

// The bodies the dispatcher chooses from.
CapsaList navigate_capsae(const Branch& branch, CapsaList capsae, const StageContext& context);
CapsaList filter_capsae(const Condition& predicate, CapsaList capsae, const StageContext& context);
CapsaList evaluate_expr_stage(const Expr& expr, CapsaList capsae, const StageContext& context);
CapsaList map_topic_elements(const Stage& inner, CapsaList capsae, const StageContext& context);
CapsaList run_command_stage(const Command& call, bool whole_context, CapsaList capsae, const StageContext& context);

}  // namespace tolvo
