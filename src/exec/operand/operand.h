#pragma once

// The operand evaluator: the values of the expressions a query writes inside step brackets,
// filters, joins, command arguments, pushes and literals, the predicate evaluator with its
// some-pair rule, the capture groups of a filter's regular-expression comparison, the nodes an
// operand designates, record field lists and the fold of a nested query into one value.
//
// An operand never fails to its caller: a failure is recorded on the run frame and the operand
// yields one Null. Provenance is gathered by the caller's collector on the run frame.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "core/time/unit_reader.h"
#include "core/value/value.h"
#include "exec/run/capsa.h"
#include "exec/run/provenance.h"
#include "exec/navigate/step_results.h"

namespace tolvo {

// The per-query matching state of the per-query driver; the evaluator only hands it on.
struct QueryState;

// The nodes a join binds while its condition is evaluated, one optional node per joined
// expression, in order.
using BoundNodes = std::span<const std::optional<NodeId>>;

// What an operand sees of its capsa and surroundings: borrowed parts only, copied for each
// nested evaluation.
struct OperandScope {
    std::optional<std::uint64_t> ordinal;  // the capsa's 1-based position in its stage
    std::optional<NodeId> node;            // absent in a scope that belongs to no capsa
    std::span<const RegisterEntry> registers;
    std::span<const std::string> captures;
    std::span<const NamedCapture> named_captures;
    std::span<const MarkEntry> marks;
    BoundNodes bound_nodes;
    std::span<const Capsa> members;
    std::span<const ArrivedEdge> edges;
    const Value* topic = nullptr;
    const Provenance* provenance = nullptr;
    // The edge under test while a walk tests a candidate that arrived by an edge.
    const ArrivedEdge* edge = nullptr;
    // The capsae of the stage, with the index of their nodes built on first use.
    std::span<const Capsa> peers;
    bool has_peers = false;
    CapsaNodeIndex* peer_index = nullptr;
    const OperandScope* outer = nullptr;
};

// A scope lending a capsa's node, lists, topic and provenance.
OperandScope scope_of_capsa(const Capsa& capsa, std::optional<std::uint64_t> ordinal = std::nullopt);

// The final capsae of a nested run and whether its pipeline ended in scalar mode.
struct QueryOutcome {
    CapsaList capsae;
    bool scalar_mode = false;
};

// What the evaluator needs of the layers above it: the per-query driver and the stage runner,
// for nested queries and pipes inside operands. The running query installs them for the thread
// (OperandServicesScope); without them a nested query yields nothing.
class OperandServices {
public:
    virtual QueryOutcome run_query(const Query& query, const Adapter& adapter, NodeId start,
                                   QueryState* query_state, const OperandScope* scope) const = 0;
    virtual CapsaList run_command(const Stage& stage, CapsaList stream, const Adapter& adapter,
                                  QueryState* query_state, const OperandScope& scope) const = 0;

protected:
    // Never deleted through this interface; a trivial destructor lets the driver's services be
    // a constant that no static initialiser sets up.
    ~OperandServices() = default;
};

// The services of the thread's running query, or null.
const OperandServices* operand_services();

class OperandServicesScope {
public:
    explicit OperandServicesScope(const OperandServices& services);
    OperandServicesScope(const OperandServicesScope&) = delete;
    OperandServicesScope& operator=(const OperandServicesScope&) = delete;
    ~OperandServicesScope();

private:
    const OperandServices* saved_;
};

// Operands nest at most this deep in one evaluation (nested queries included); deeper ones
// fail the run instead of exhausting the native stack.
inline constexpr std::size_t kMaxOperandDepth = 200;

// The unit reader of the adapter: its `parse_unit`.
UnitReader adapter_unit_reader(const Adapter& adapter);

ValueList eval_operand(const Adapter& adapter, NodeId node, const Expr& expr, QueryState* query_state,
                       BoundNodes bound_nodes, OperandScope scope);
// Null for no value, the value for one, a List of all for several.
Value eval_operand_value(const Adapter& adapter, NodeId node, const Expr& expr, QueryState* query_state,
                         BoundNodes bound_nodes, OperandScope scope);
// The first value, Null for none.
Value eval_operand_first(const Adapter& adapter, NodeId node, const Expr& expr, QueryState* query_state,
                         BoundNodes bound_nodes, OperandScope scope);

// Whether an operand yields at most one value, which `eval_single_operand` reads without
// building a list: a literal, `::key` / `.` at the current node outside a group, or a reference
// followed from there (`::p-->::q`).
bool is_single_operand(const Expr& expr, const OperandScope& scope);
// The value of such an operand, none when it yields none, as `eval_operand` would give it
// (provenance and depth failures included).
std::optional<Value> eval_single_operand(const Adapter& adapter, NodeId node, const Expr& expr,
                                         const OperandScope& scope);

// The value of an operand that reads a field of the current node (`::name`, `:@key`), as
// `eval_operand_value` gives it, read without noting the node for provenance (its provenance is
// that one node); none for every other operand.
std::optional<Value> eval_current_field(const Adapter& adapter, NodeId node, const Expr& expr,
                                        const OperandScope& scope);
// The projection such an operand reads, none for every other operand. What it reads is then
// `read_node_field`'s value, in any scope with the same members and at the same nesting depth.
const Projection* current_field_projection(const Expr& expr, const OperandScope& scope);
// The same value written into `place`; false, with `place` untouched, for every other operand.
bool read_current_field(const Adapter& adapter, NodeId node, const Expr& expr, const OperandScope& scope,
                        Value& place);

// The number a single operand that reads a property of the current node (`::price`) gives, as
// the adapter reads it (see `Adapter::property_number`): what a comparison with a number makes of
// `eval_single_operand`'s value. None for other operands and for values that read as no number;
// the caller then evaluates the operand as usual.
std::optional<Value> eval_single_number(const Adapter& adapter, NodeId node, const Expr& expr,
                                        const OperandScope& scope);

// The truth of a condition for one node by the some-pair rule. It never fails.
bool eval_predicate(const Adapter& adapter, NodeId node, const Condition& predicate, QueryState* query_state,
                    BoundNodes bound_nodes, OperandScope scope);

// A condition that compares a property of the node itself with a number literal by equality or
// order (`::price > 50`), made ready once for many nodes: for a node whose property the adapter
// reads as a number, the truth `eval_predicate` gives it, decided as `eval_predicate` decides it
// but without its per-node set-up; none for any other node, which `eval_predicate` then decides.
class NumberTest {
public:
    // None for a condition of another form.
    static std::optional<NumberTest> of(const Condition& condition, const Adapter& adapter);
    std::optional<bool> holds(NodeId node) const;

private:
    NumberTest(const Adapter& adapter, const CompareCond& compare, const Value& literal);
    const Adapter& adapter_;
    const CompareCond& compare_;
    const Value& literal_;
    UnitReader reader_;
};

// The groups of the first match of a filter's regular-expression comparison (group 0 left out;
// a group that took no part gives the empty text).
struct PatternCaptures {
    std::vector<std::string> captures;
    std::vector<NamedCapture> named_captures;
};

// The capture groups a filter's predicate supplies to a capsa it kept. Only the comparisons the
// predicate's own decision evaluated count: a side of `||` or `&&` that was skipped supplies
// nothing and is not evaluated here either.
std::optional<PatternCaptures> predicate_captures(const Condition& predicate, const Adapter& adapter, NodeId node,
                                                  QueryState* query_state, OperandScope scope);

// The nodes a path, outer or context operand designates; empty for every other operand.
std::vector<NodeId> operand_nodes(const Adapter& adapter, NodeId node, const Expr& expr, QueryState* query_state,
                                  BoundNodes bound_nodes, OperandScope scope);

// The nodes a path reaches from its anchor, with the scope's topic bound during the walk.
std::vector<NodeId> path_operand_nodes(const Adapter& adapter, NodeId node, std::span<const PathItem> steps,
                                       const PathAnchor& anchor, QueryState* query_state, BoundNodes bound_nodes,
                                       const OperandScope& scope);

// One field of an evaluated field list.
struct FieldEntry {
    std::string name;
    Value value;
    Provenance provenance;
};

// The fields of a record field list for one capsa, or the message of the first failure. Without
// `provenance` the fields' provenances are left empty and what their evaluation notes goes to the
// caller's collector.
std::expected<std::vector<FieldEntry>, std::string> eval_record_fields(std::span<const CommandArg> fields,
                                                                      const Adapter& adapter, NodeId node,
                                                                      QueryState* query_state,
                                                                      const OperandScope& scope,
                                                                      bool provenance = true);
// The fields without their provenances, made into a record as `eval_record_fields` would list
// them; `merged`, a name given again takes the first one's place with the last one's value. The
// record is written over `record`, whose entries (and storage) are reused; after a failure it
// holds the fields made before it.
std::expected<void, std::string> eval_record_into(std::span<const CommandArg> fields, const Adapter& adapter,
                                                  NodeId node, QueryState* query_state, const OperandScope& scope,
                                                  bool merged, Record& record);

// A record whose every field reads a field of the current node under a name no other field
// gives, prepared once for the nodes of one stage: each record then only reads its fields,
// without judging each field's operand again. None for any other field list, which goes the
// general road.
struct CurrentFieldsRecord {
    std::vector<std::pair<std::string, const Projection*>> fields;
};
std::optional<CurrentFieldsRecord> current_fields_record(std::span<const CommandArg> fields,
                                                         const OperandScope& scope);
// The record `eval_record_into` makes of those fields for `node`, written over `record` alike.
void current_fields_into(const CurrentFieldsRecord& plan, const Adapter& adapter, NodeId node, Record& record);

// A nested query folded into one value: its values in scalar mode (one value itself, several as
// a List), the number of its capsae in node mode.
std::pair<Value, Provenance> eval_subquery_value(const Query& query, const Adapter& adapter, NodeId start,
                                                 QueryState* query_state, const OperandScope& scope);

}  // namespace tolvo
