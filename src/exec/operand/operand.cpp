#include "exec/operand/operand.h"

#include <string>

#include "core/text/name_pattern.h"
#include "core/syntax/unparse.h"
#include "core/value/read.h"
#include "core/value/text.h"
#include "exec/operand/arithmetic.h"
#include "exec/operand/collection_arith.h"
#include "exec/operand/compare.h"
#include "exec/operand/arms.h"
#include "exec/navigate/path_driver.h"
#include "exec/run/provenance_scope.h"
#include "exec/operand/registers.h"
#include "exec/run/frame.h"
#include "exec/operand/value_index.h"

namespace tolvo {

namespace {

thread_local const OperandServices* t_services = nullptr;
thread_local std::size_t t_depth = 0;

// Counts one level of operand nesting; past the bound the evaluation fails the run.
class DepthGuard {
public:
    DepthGuard() : ok_(++t_depth <= kMaxOperandDepth) {
        if (!ok_)
            record_run_error("the expression nests more than " + std::to_string(kMaxOperandDepth) +
                             " levels deep; write it in smaller parts");
    }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    ~DepthGuard() { --t_depth; }
    bool ok() const { return ok_; }

private:
    bool ok_;
};

ValueList eval_arith_arm(const OperandCall& call, const ArithExpr& expr) {
    const UnitReader reader = adapter_unit_reader(call.adapter);
    Value a = coerce_for_comparison(*expr.left, call.first(*expr.left), reader);
    Value b = coerce_for_comparison(*expr.right, call.first(*expr.right), reader);
    std::expected<Value, std::string> result = eval_arith(expr.op, a, b, reader);
    if (!result) {
        record_run_error(std::move(result.error()));
        return one(Value());
    }
    return one(std::move(*result));
}

ValueList eval_neg_arm(const OperandCall& call, const NegExpr& expr) {
    std::optional<Value> n = value_to_number(call.first(*expr.operand));
    if (!n) return one(Value());
    if (n->is_int()) {
        const std::int64_t x = n->as_int();
        if (x == INT64_MIN) return one(Value::make_float(9223372036854775808.0));
        return one(Value::make_int(-x));
    }
    return one(Value::make_float(-n->as_float()));
}

ValueList eval_parens_arm(const OperandCall& call, const ParensExpr& expr) {
    const bool holds = shield_provenance([&] {
        return eval_predicate(call.adapter, call.node, *expr.condition, call.query_state, call.bound_nodes, call.scope);
    });
    return one(Value::make_bool(holds));
}

ValueList eval_recall_arm(const OperandCall& call, const RecallExpr& expr) {
    prov_merge_into_collector(read_register_origin(call.scope.registers, expr.reg));
    return one(read_register(call.scope.registers, expr.reg));
}

ValueList eval_topic_arm(const OperandCall& call) {
    if (call.scope.provenance) prov_merge_into_collector(*call.scope.provenance);
    if (call.scope.topic) return one(*call.scope.topic);
    if (std::optional<Value> bound = bound_value()) return one(std::move(*bound));
    return one(Value());
}

ValueList eval_captures_arm(const OperandCall& call) {
    Record fields;
    for (const NamedCapture& capture : call.scope.named_captures)
        fields.push_back(RecordEntry{capture.name, Value::make_text(capture.text)});
    return one(Value::make_record(std::move(fields)));
}

ValueList eval_index_arm(const OperandCall& call, const IndexExpr& expr) {
    std::expected<Value, std::string> result = eval_index(call.value(*expr.base), expr.first, expr.second);
    if (!result) {
        record_run_error(std::move(result.error()));
        return one(Value());
    }
    return one(std::move(*result));
}

ValueList eval_capture_arm(const OperandCall& call, const CaptureExpr& expr) {
    if (expr.number >= 1 && expr.number <= call.scope.captures.size())
        return one(Value::make_text(call.scope.captures[expr.number - 1]));
    return one(Value());
}

// The edge under test: its label, or a property of the link it stands for.
ValueList eval_edge_arm(const OperandCall& call, const EdgeExpr& expr) {
    const ArrivedEdge* edge = call.scope.edge;
    if (!edge) return one(Value());
    if (!expr.projection || !expr.projection->key) return one(Value::make_text(edge->label));
    if (expr.projection->kind != ProjectionKind::Property) return one(Value());
    std::optional<Value> property =
        call.adapter.link_property(edge->source, edge->label, edge->target, *expr.projection->key);
    return one(property ? std::move(*property) : Value());
}

ValueList eval_edges_arm(const OperandCall& call, const EdgesExpr& expr) {
    ValueList out;
    out.reserve(call.scope.edges.size());
    for (const ArrivedEdge& edge : call.scope.edges) {
        if (!expr.projection || (expr.projection->kind == ProjectionKind::Property && !expr.projection->key)) {
            out.push_back(Value::make_text(edge.label));
        } else if (expr.projection->kind == ProjectionKind::Property) {
            std::optional<Value> property =
                call.adapter.link_property(edge.source, edge.label, edge.target, *expr.projection->key);
            out.push_back(property ? std::move(*property) : Value());
        } else {
            out.push_back(Value());
        }
    }
    return one(make_list_value(std::move(out)));
}

ValueList eval_capsae_arm(const OperandCall& call, const CapsaeExpr& expr) {
    if (!call.scope.has_peers) return one(Value());
    ValueList out;
    out.reserve(call.scope.peers.size());
    for (const Capsa& capsa : call.scope.peers) {
        if (expr.projection) {
            prov_note_node(capsa.node);
            out.push_back(node_field_value(call.adapter, capsa.node, *expr.projection));
        } else if (capsa.topic) {
            prov_merge_into_collector(capsa.provenance);
            out.push_back(*capsa.topic);
        } else {
            prov_note_node(capsa.node);
            std::optional<std::string> name = call.adapter.name(capsa.node);
            out.push_back(name ? Value::make_text(std::move(*name)) : Value());
        }
    }
    return one(make_list_value(std::move(out)));
}

ValueList eval_now_arm() {
    std::optional<RunInstant> now = run_now();
    if (!now) return one(Value());
    return one(Value::make_instant(Instant{now->seconds, now->nanos, std::int16_t{0}}));
}

ValueList eval_cond_arm(const OperandCall& call, const CondExpr& expr) {
    const bool holds = shield_provenance([&] {
        return eval_predicate(call.adapter, call.node, *expr.condition, call.query_state, call.bound_nodes, call.scope);
    });
    return call.eval(holds ? *expr.then : *expr.otherwise);
}

ValueList eval_coalesce_arm(const OperandCall& call, const CoalesceExpr& expr) {
    Value left = call.value(*expr.left);
    if (!left.is_null()) return one(std::move(left));
    return call.eval(*expr.right);
}

ValueList eval_match_arm(const OperandCall& call, const MatchExpr& expr) {
    const Value subject = shield_provenance([&] { return call.first(*expr.subject); });
    const UnitReader reader = adapter_unit_reader(call.adapter);
    for (const MatchArm& arm : expr.arms) {
        const bool matched = shield_provenance([&] {
            Value key = call.first(arm.key);
            return arm.regex ? value_matches_pattern(subject, key, true) : eval_comparison(subject, key, reader);
        });
        if (matched) return call.eval(arm.result);
    }
    return call.eval(*expr.otherwise);
}

ValueList eval_interp_arm(const OperandCall& call, const InterpExpr& expr) {
    std::string text;
    for (const InterpPiece& piece : expr.pieces) {
        switch (piece.kind) {
        case InterpPieceKind::Text: text += piece.text; break;
        case InterpPieceKind::Value: value_display(call.first(*piece.expr), text); break;
        case InterpPieceKind::Default: {
            Value v = call.first(*piece.expr);
            if (v.is_null()) v = call.first(*piece.fallback);
            value_display(v, text);
            break;
        }
        case InterpPieceKind::Strict: {
            Value v = call.first(*piece.expr);
            if (!v.is_null()) {
                value_display(v, text);
            } else if (piece.message) {
                record_run_error(*piece.message);
            } else {
                record_run_error("the strict expansion '${" + unparse_expr(*piece.expr) + ":?}' produced nothing");
            }
            break;
        }
        }
    }
    return one(Value::make_text(std::move(text)));
}

ValueList operand_dispatch(const OperandCall& call, const Expr& expr) {
    switch (expr.kind()) {
    case ExprKind::Pattern: return {};
    case ExprKind::Path: return eval_path_arm(call, expr.as<PathExpr>()->branch);
    case ExprKind::Literal: return one(expr.as<LiteralExpr>()->value);
    case ExprKind::Arith: return eval_arith_arm(call, *expr.as<ArithExpr>());
    case ExprKind::Neg: return eval_neg_arm(call, *expr.as<NegExpr>());
    case ExprKind::Parens: return eval_parens_arm(call, *expr.as<ParensExpr>());
    case ExprKind::Recall: return eval_recall_arm(call, *expr.as<RecallExpr>());
    case ExprKind::Topic:
    case ExprKind::Seed: return eval_topic_arm(call);
    case ExprKind::Field: return eval_field_arm(call, *expr.as<FieldExpr>());
    case ExprKind::ValueMeta: return eval_value_meta_arm(call, *expr.as<ValueMetaExpr>());
    case ExprKind::PeerReg: return eval_peer_reg_arm(call, *expr.as<PeerRegExpr>());
    case ExprKind::Captures: return eval_captures_arm(call);
    case ExprKind::List: return eval_list_arm(call, *expr.as<ListExpr>());
    case ExprKind::Table: return eval_table_arm(call, *expr.as<TableExpr>());
    case ExprKind::RecordArray: return eval_record_array_arm(call, *expr.as<RecordArrayExpr>());
    case ExprKind::Range: return eval_range_arm(call, *expr.as<RangeExpr>());
    case ExprKind::Index: return eval_index_arm(call, *expr.as<IndexExpr>());
    case ExprKind::Ordinal:
        return one(call.scope.ordinal ? Value::make_int(static_cast<std::int64_t>(*call.scope.ordinal)) : Value());
    case ExprKind::Param: return one(Value());
    case ExprKind::Capture: return eval_capture_arm(call, *expr.as<CaptureExpr>());
    case ExprKind::Outer: return eval_outer_arm(call, *expr.as<OuterExpr>());
    case ExprKind::Edge: return eval_edge_arm(call, *expr.as<EdgeExpr>());
    case ExprKind::Capsae: return eval_capsae_arm(call, *expr.as<CapsaeExpr>());
    case ExprKind::Piped: return eval_piped_arm(call, *expr.as<PipedExpr>());
    case ExprKind::Now: return eval_now_arm();
    case ExprKind::Cond: return eval_cond_arm(call, *expr.as<CondExpr>());
    case ExprKind::Coalesce: return eval_coalesce_arm(call, *expr.as<CoalesceExpr>());
    case ExprKind::Edges: return eval_edges_arm(call, *expr.as<EdgesExpr>());
    case ExprKind::Interp: return eval_interp_arm(call, *expr.as<InterpExpr>());
    case ExprKind::Match: return eval_match_arm(call, *expr.as<MatchExpr>());
    case ExprKind::Context: return eval_context_arm(call, *expr.as<ContextExpr>());
    }
    return {};
}

}  // namespace

const OperandServices* operand_services() { return t_services; }

OperandServicesScope::OperandServicesScope(const OperandServices& services) : saved_(t_services) {
    t_services = &services;
}

OperandServicesScope::~OperandServicesScope() { t_services = saved_; }

BoundValueScope::BoundValueScope(const Value* value) {
    if (value) {
        push_bound_value(*value);
        pushed_ = true;
    }
}

BoundValueScope::~BoundValueScope() {
    if (pushed_) pop_bound_value();
}

OperandScope scope_of_capsa(const Capsa& capsa, std::optional<std::uint64_t> ordinal) {
    OperandScope scope;
    scope.ordinal = ordinal;
    scope.node = capsa.node;
    scope.registers = capsa.registers;
    scope.captures = capsa.captures;
    scope.named_captures = capsa.named_captures;
    scope.marks = capsa.marks;
    scope.bound_nodes = capsa.bound_nodes;
    scope.members = capsa.members;
    scope.edges = capsa.edges;
    scope.topic = capsa.topic ? &*capsa.topic : nullptr;
    scope.provenance = &capsa.provenance;
    return scope;
}

UnitReader adapter_unit_reader(const Adapter& adapter) {
    return [&adapter](std::string_view text) { return adapter.parse_unit(text); };
}

ValueList eval_operand(const Adapter& adapter, NodeId node, const Expr& expr, QueryState* query_state,
                       BoundNodes bound_nodes, OperandScope scope) {
    DepthGuard depth;
    if (!depth.ok()) return one(Value());
    const OperandCall call{adapter, node, query_state, bound_nodes, scope};
    return operand_dispatch(call, expr);
}

bool is_single_operand(const Expr& expr, const OperandScope& scope) {
    if (expr.is<LiteralExpr>()) return true;
    const PathExpr* path = expr.as<PathExpr>();
    return path && (is_current_node_read(path->branch, scope) || lone_reference_step(path->branch, scope));
}

std::optional<Value> eval_single_operand(const Adapter& adapter, NodeId node, const Expr& expr,
                                         const OperandScope& scope) {
    DepthGuard depth;
    if (!depth.ok()) return Value();
    if (const LiteralExpr* literal = expr.as<LiteralExpr>()) return literal->value;
    const Branch& branch = expr.as<PathExpr>()->branch;
    if (const Step* step = lone_reference_step(branch, scope)) return read_reference(adapter, node, *step, branch);
    return read_current_node(adapter, node, branch);
}

const Projection* current_field_projection(const Expr& expr, const OperandScope& scope) {
    const PathExpr* path = expr.as<PathExpr>();
    if (!path || !path->branch.projection || !is_current_node_read(path->branch, scope)) return nullptr;
    // At the nesting bound the usual road records the failure.
    if (t_depth >= kMaxOperandDepth) return nullptr;
    return &*path->branch.projection;
}

std::optional<Value> eval_current_field(const Adapter& adapter, NodeId node, const Expr& expr,
                                        const OperandScope& scope) {
    const Projection* projection = current_field_projection(expr, scope);
    if (!projection) return std::nullopt;
    return node_field_value(adapter, node, *projection);
}

bool read_current_field(const Adapter& adapter, NodeId node, const Expr& expr, const OperandScope& scope,
                        Value& place) {
    const Projection* projection = current_field_projection(expr, scope);
    if (!projection) return false;
    read_node_field(adapter, node, *projection, place);
    return true;
}

std::optional<Value> eval_single_number(const Adapter& adapter, NodeId node, const Expr& expr,
                                        const OperandScope& scope) {
    const PathExpr* path = expr.as<PathExpr>();
    if (!path || !is_current_node_read(path->branch, scope)) return std::nullopt;
    const std::optional<Projection>& projection = path->branch.projection;
    if (!projection || projection->kind != ProjectionKind::Property || !projection->key) return std::nullopt;
    // At the nesting bound the usual road records the failure.
    if (t_depth >= kMaxOperandDepth) return std::nullopt;
    std::optional<Value> number = adapter.property_number(node, *projection->key);
    if (number) prov_note_node(node);
    return number;
}

Value eval_operand_value(const Adapter& adapter, NodeId node, const Expr& expr, QueryState* query_state,
                         BoundNodes bound_nodes, OperandScope scope) {
    if (is_single_operand(expr, scope)) return eval_single_operand(adapter, node, expr, scope).value_or(Value());
    ValueList values = eval_operand(adapter, node, expr, query_state, bound_nodes, scope);
    if (values.empty()) return Value();
    if (values.size() == 1) return std::move(values.front());
    return make_list_value(std::move(values));
}

Value eval_operand_first(const Adapter& adapter, NodeId node, const Expr& expr, QueryState* query_state,
                         BoundNodes bound_nodes, OperandScope scope) {
    if (is_single_operand(expr, scope)) return eval_single_operand(adapter, node, expr, scope).value_or(Value());
    ValueList values = eval_operand(adapter, node, expr, query_state, bound_nodes, scope);
    if (values.empty()) return Value();
    return std::move(values.front());
}

}  // namespace tolvo
