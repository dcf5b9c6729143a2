// Expressions, path elements, conditions, predicates and projections as
// nodes. Left-deep chains ('a + b + c', '||', '&&') are walked down their
// left spine with a list of pending right operands, so a long chain costs
// no native stack.
#include <limits>

#include "core/reflect/builders.h"
#include "core/syntax/unparse.h"

namespace tolvo {

namespace {

Value reflect_expr_text(std::string_view t) { return Value::make_text(t); }

Value count_value(std::uint64_t n) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return Value::make_int(static_cast<std::int64_t>(n > kMax ? kMax : n));
}

std::string_view reach_suffix(Reach reach) {
    switch (reach) {
        case Reach::None: return {};
        case Reach::Question: return "?";
        case Reach::Bang: return "!";
    }
    return {};
}

bool axis_takes_reach(AxisKind kind) {
    return kind == AxisKind::Descendant || kind == AxisKind::Ancestor || kind == AxisKind::FollowingSiblings ||
           kind == AxisKind::PrecedingSiblings;
}

std::string_view matcher_kind_word(MatcherKind kind) {
    switch (kind) {
        case MatcherKind::Name: return "name";
        case MatcherKind::Glob: return "glob";
        case MatcherKind::Regex: return "regex";
        case MatcherKind::Any: return "any";
        case MatcherKind::Dot: return "dot";
    }
    return {};
}

std::string matcher_text(const Matcher& matcher) {
    switch (matcher.kind) {
        case MatcherKind::Name:
        case MatcherKind::Glob:
        case MatcherKind::Regex: return matcher.text;
        case MatcherKind::Any: return "*";
        case MatcherKind::Dot: return ".";
    }
    return {};
}

std::string scope_text(const std::vector<PathItem>& scope) {
    std::string out;
    for (const PathItem& item : scope) out += unparse_step(item);
    return out;
}

PropertyList step_properties(const Step& step) {
    const Axis& axis = step.axis;
    std::string axis_text(axis_spelling(axis.kind));
    if (axis_takes_reach(axis.kind)) axis_text += reach_suffix(axis.reach);
    PropertyList properties;
    properties.emplace_back("axis", reflect_expr_text(axis_text));
    const bool labels = !step.alts.empty();
    properties.emplace_back("matcher", reflect_expr_text(labels ? unparse_label_selection(step.alts) : matcher_text(step.matcher)));
    properties.emplace_back("matcher-kind", reflect_expr_text(labels ? "labels" : matcher_kind_word(step.matcher.kind)));
    properties.emplace_back("leaf", Value::make_bool(step.leaf));
    switch (axis.kind) {
        case AxisKind::Resolve:
            if (axis.property) properties.emplace_back("property", reflect_expr_text(*axis.property));
            if (axis.label) properties.emplace_back("label", reflect_expr_text(*axis.label));
            break;
        case AxisKind::ReverseResolve:
            if (axis.property_any)
                properties.emplace_back("property", reflect_expr_text("*"));
            else if (axis.property)
                properties.emplace_back("property", reflect_expr_text(*axis.property));
            if (axis.label) properties.emplace_back("label", reflect_expr_text(*axis.label));
            if (axis.scope) properties.emplace_back("scope", reflect_expr_text(scope_text(*axis.scope)));
            break;
        case AxisKind::ValueMatch:
            properties.emplace_back("property", reflect_expr_text(axis.property.value_or("")));
            properties.emplace_back("target", reflect_expr_text(axis.target));
            if (axis.scope) properties.emplace_back("scope", reflect_expr_text(scope_text(*axis.scope)));
            break;
        default: break;
    }
    return properties;
}

void reflect_step(TolvoTree& tree, const Step& step, NodeId parent) {
    const NodeId node = tree.add_node("step", step_properties(step), parent);
    for (const std::vector<std::string>& group : step.traits) {
        ValueList alts;
        alts.reserve(group.size());
        for (const std::string& name : group) alts.push_back(reflect_expr_text(name));
        tree.add_node("trait", {{"alts", Value::make_list(std::move(alts))}}, node);
    }
    for (const Predicate& predicate : step.predicates) reflect_predicate(tree, predicate, node);
}

void reflect_group(TolvoTree& tree, const PathGroup& group, NodeId parent) {
    PropertyList properties{{"min", count_value(group.quantifier.min)}};
    if (group.quantifier.max) properties.emplace_back("max", count_value(*group.quantifier.max));
    if (group.reach != Reach::None) properties.emplace_back("reach", reflect_expr_text(reach_suffix(group.reach)));
    const NodeId node = tree.add_node("group", std::move(properties), parent);
    for (const std::vector<PathItem>& alternative : group.alternatives) {
        const NodeId alt = tree.add_node("alt", {}, node);
        for (const PathItem& item : alternative) reflect_path_element(tree, item, alt);
    }
    for (const Predicate& predicate : group.predicates) reflect_predicate(tree, predicate, node);
}

// A path's anchor properties, its elements and its projection.
void reflect_path_node(TolvoTree& tree, const Branch& branch, NodeId parent) {
    const NodeId node = tree.add_node("path", anchor_properties(branch.anchor), parent);
    for (const PathItem& item : branch.steps) reflect_path_element(tree, item, node);
    if (branch.projection) reflect_projection(tree, *branch.projection, node);
}

void reflect_optional_projection(TolvoTree& tree, std::string_view kind, const std::optional<Projection>& projection,
                                 NodeId parent) {
    const NodeId node = tree.add_node(std::string(kind), {}, parent);
    if (projection) reflect_projection(tree, *projection, node);
}

void reflect_arith_chain(TolvoTree& tree, const Expr& expr, NodeId parent) {
    std::vector<std::pair<NodeId, const Expr*>> pending;
    const Expr* at = &expr;
    while (const ArithExpr* arith = at->as<ArithExpr>()) {
        const NodeId node = tree.add_node("arith", {{"op", reflect_expr_text(arith_op_spelling(arith->op))}}, parent);
        if (arith->right) pending.emplace_back(node, arith->right.get());
        parent = node;
        if (!arith->left) {
            at = nullptr;
            break;
        }
        at = arith->left.get();
    }
    if (at) reflect_expr(tree, *at, parent);
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) reflect_expr(tree, *it->second, it->first);
}

void reflect_interp_piece(TolvoTree& tree, const InterpPiece& piece, NodeId parent) {
    switch (piece.kind) {
        case InterpPieceKind::Text:
            tree.add_node("literal", {{"value", reflect_expr_text(piece.text)}, {"type", reflect_expr_text("reflect_expr_text")}}, parent);
            return;
        case InterpPieceKind::Value:
            if (piece.expr) reflect_expr(tree, *piece.expr, parent);
            return;
        case InterpPieceKind::Strict: {
            PropertyList properties;
            if (piece.message) properties.emplace_back("message", reflect_expr_text(*piece.message));
            const NodeId node = tree.add_node("strict", std::move(properties), parent);
            if (piece.expr) reflect_expr(tree, *piece.expr, node);
            return;
        }
        case InterpPieceKind::Default: {
            const NodeId node = tree.add_node("default", {}, parent);
            if (piece.expr) reflect_expr(tree, *piece.expr, node);
            if (piece.fallback) reflect_expr(tree, *piece.fallback, node);
            return;
        }
    }
}

}  // namespace

std::string register_ref_text(const RegisterRef& reg) {
    switch (reg.form) {
        case RegisterForm::Newest: return "$.";
        case RegisterForm::Position: return "$." + std::to_string(reg.position);
        case RegisterForm::Named: return "$." + reg.name;
        case RegisterForm::Values: return "@.";
        case RegisterForm::Fields: return "%.";
        case RegisterForm::AllFields: return "%%.";
    }
    return "$.";
}

void reflect_projection(TolvoTree& tree, const Projection& projection, NodeId parent) {
    std::string_view kind = "property";
    if (projection.kind == ProjectionKind::CoreMeta) kind = "core";
    if (projection.kind == ProjectionKind::AdapterMeta) kind = "adapter";
    PropertyList properties{{"kind", reflect_expr_text(kind)}};
    if (projection.key) properties.emplace_back("key", reflect_expr_text(*projection.key));
    tree.add_node("projection", std::move(properties), parent);
}

void reflect_predicate(TolvoTree& tree, const Predicate& predicate, NodeId parent) {
    switch (predicate.kind()) {
        case PredicateKind::Position:
            tree.add_node("predicate",
                          {{"kind", reflect_expr_text("index")}, {"value", Value::make_int(std::get<std::int64_t>(predicate.node))}},
                          parent);
            return;
        case PredicateKind::Slice: {
            const PredicateSlice& slice = std::get<PredicateSlice>(predicate.node);
            PropertyList properties{{"kind", reflect_expr_text("range")}};
            if (slice.start) properties.emplace_back("from", Value::make_int(*slice.start));
            if (slice.end) properties.emplace_back("to", Value::make_int(*slice.end));
            tree.add_node("predicate", std::move(properties), parent);
            return;
        }
        case PredicateKind::Condition: {
            const NodeId node = tree.add_node("predicate", {{"kind", reflect_expr_text("expr")}}, parent);
            reflect_condition(tree, *predicate.condition(), node);
            return;
        }
    }
}

void reflect_condition(TolvoTree& tree, const Condition& condition, NodeId parent) {
    std::vector<std::pair<NodeId, const Condition*>> pending;
    const Condition* at = &condition;
    while (at) {
        if (const OrCond* o = at->as<OrCond>()) {
            const NodeId node = tree.add_node("or", {}, parent);
            if (o->right) pending.emplace_back(node, o->right.get());
            parent = node;
            at = o->left.get();
        } else if (const AndCond* a = at->as<AndCond>()) {
            const NodeId node = tree.add_node("and", {}, parent);
            if (a->right) pending.emplace_back(node, a->right.get());
            parent = node;
            at = a->left.get();
        } else if (const NotCond* n = at->as<NotCond>()) {
            parent = tree.add_node("not", {}, parent);
            at = n->inner.get();
        } else {
            break;
        }
    }
    if (at) {
        if (const CompareCond* c = at->as<CompareCond>()) {
            const NodeId node = tree.add_node("compare", {{"op", reflect_expr_text(compare_op_spelling(c->op))}}, parent);
            reflect_expr(tree, c->left, node);
            reflect_expr(tree, c->right, node);
        } else if (const ValueCond* v = at->as<ValueCond>()) {
            reflect_expr(tree, v->expr, parent);
        }
    }
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) reflect_condition(tree, *it->second, it->first);
}

void reflect_path_element(TolvoTree& tree, const PathItem& item, NodeId parent) {
    switch (item.kind()) {
        case PathItemKind::Step: reflect_step(tree, *item.as<Step>(), parent); return;
        case PathItemKind::Mark: {
            PropertyList properties;
            if (const std::optional<std::string>& name = item.as<Mark>()->name) properties.emplace_back("name", reflect_expr_text(*name));
            tree.add_node("mark", std::move(properties), parent);
            return;
        }
        case PathItemKind::Group: reflect_group(tree, *item.as<PathGroup>(), parent); return;
        case PathItemKind::Push: {
            const PatternPush& push = *item.as<PatternPush>();
            PropertyList properties;
            if (push.name) properties.emplace_back("name", reflect_expr_text(*push.name));
            if (const Box<Expr>* expr = std::get_if<Box<Expr>>(&push.body)) {
                const NodeId node = tree.add_node("expr-push", std::move(properties), parent);
                if (*expr) reflect_expr(tree, **expr, node);
            } else {
                const NodeId node = tree.add_node("subcontext", std::move(properties), parent);
                const Box<Query>& query = std::get<Box<Query>>(push.body);
                if (query) reflect_query(tree, *query, node);
            }
            return;
        }
    }
}

void reflect_expr(TolvoTree& tree, const Expr& expr, NodeId parent) {
    const std::string kind(expr_kind_word(expr.kind()));
    auto leaf = [&](PropertyList properties = {}) { return tree.add_node(kind, std::move(properties), parent); };
    auto under = [&](const Box<Expr>& inner, NodeId node) {
        if (inner) reflect_expr(tree, *inner, node);
    };
    switch (expr.kind()) {
        case ExprKind::Pattern: {
            const NodeId node = leaf({{"form", reflect_expr_text(unparse_expr(expr))}});
            for (const PatternSegment& segment : expr.as<PatternExpr>()->segments) {
                if (segment.star)
                    tree.add_node("star", {}, node);
                else
                    tree.add_node("literal", {{"value", reflect_expr_text(segment.text)}, {"type", reflect_expr_text("reflect_expr_text")}}, node);
            }
            return;
        }
        case ExprKind::Path: {
            const Branch& branch = expr.as<PathExpr>()->branch;
            const NodeId node = leaf(anchor_properties(branch.anchor));
            for (const PathItem& item : branch.steps) reflect_path_element(tree, item, node);
            if (branch.projection) reflect_projection(tree, *branch.projection, node);
            return;
        }
        case ExprKind::Literal: {
            const Value& value = expr.as<LiteralExpr>()->value;
            leaf({{"value", value}, {"type", reflect_expr_text(value_type_name(value))}});
            return;
        }
        case ExprKind::Arith: reflect_arith_chain(tree, expr, parent); return;
        case ExprKind::Neg: under(expr.as<NegExpr>()->operand, leaf()); return;
        case ExprKind::Parens: {
            const NodeId node = leaf();
            if (const Box<Condition>& condition = expr.as<ParensExpr>()->condition)
                reflect_condition(tree, *condition, node);
            return;
        }
        case ExprKind::Recall: leaf({{"ref", reflect_expr_text(register_ref_text(expr.as<RecallExpr>()->reg))}}); return;
        case ExprKind::Field: {
            const FieldExpr& field = *expr.as<FieldExpr>();
            under(field.base, leaf({{"name", reflect_expr_text(field.name)}}));
            return;
        }
        case ExprKind::ValueMeta: {
            const ValueMetaExpr& meta = *expr.as<ValueMetaExpr>();
            under(meta.base, leaf({{"key", reflect_expr_text(meta.key)}}));
            return;
        }
        case ExprKind::PeerReg: {
            const PeerRegExpr& peer = *expr.as<PeerRegExpr>();
            under(peer.base, leaf({{"ref", reflect_expr_text(register_ref_text(peer.reg))}}));
            return;
        }
        case ExprKind::List: {
            const NodeId node = leaf();
            for (const Expr& item : expr.as<ListExpr>()->items) reflect_expr(tree, item, node);
            return;
        }
        case ExprKind::Table: {
            const NodeId node = leaf();
            for (const TableRow& row : expr.as<TableExpr>()->rows) {
                for (const Expr& item : row.items) reflect_expr(tree, item, node);
                for (const RowField& field : row.fields) reflect_expr(tree, field.value, node);
            }
            return;
        }
        case ExprKind::RecordArray: {
            const NodeId node = leaf();
            for (const std::vector<RowField>& row : expr.as<RecordArrayExpr>()->rows)
                for (const RowField& field : row) reflect_expr(tree, field.value, node);
            return;
        }
        case ExprKind::Range: {
            const RangeExpr& range = *expr.as<RangeExpr>();
            const NodeId node = leaf();
            under(range.start, node);
            under(range.end, node);
            if (range.step) under(*range.step, node);
            return;
        }
        case ExprKind::Index: under(expr.as<IndexExpr>()->base, leaf()); return;
        case ExprKind::Param: leaf({{"name", reflect_expr_text(expr.as<ParamExpr>()->name)}}); return;
        case ExprKind::Capture: leaf({{"group", count_value(expr.as<CaptureExpr>()->number)}}); return;
        case ExprKind::Outer: {
            const NodeId node = leaf();
            if (const Box<Branch>& branch = expr.as<OuterExpr>()->branch) reflect_path_node(tree, *branch, node);
            return;
        }
        case ExprKind::Edge: reflect_optional_projection(tree, kind, expr.as<EdgeExpr>()->projection, parent); return;
        case ExprKind::Capsae:
            reflect_optional_projection(tree, kind, expr.as<CapsaeExpr>()->projection, parent);
            return;
        case ExprKind::Edges: reflect_optional_projection(tree, kind, expr.as<EdgesExpr>()->projection, parent); return;
        case ExprKind::Piped: {
            const PipedExpr& piped = *expr.as<PipedExpr>();
            const NodeId node = leaf();
            under(piped.head, node);
            for (const Stage& stage : piped.stages) reflect_stage(tree, stage, node);
            return;
        }
        case ExprKind::Cond: {
            const CondExpr& cond = *expr.as<CondExpr>();
            const NodeId node = leaf();
            if (cond.condition) reflect_condition(tree, *cond.condition, node);
            under(cond.then, node);
            under(cond.otherwise, node);
            return;
        }
        case ExprKind::Coalesce: {
            const CoalesceExpr& coalesce = *expr.as<CoalesceExpr>();
            const NodeId node = leaf();
            under(coalesce.left, node);
            under(coalesce.right, node);
            return;
        }
        case ExprKind::Interp: {
            const NodeId node = leaf();
            for (const InterpPiece& piece : expr.as<InterpExpr>()->pieces) reflect_interp_piece(tree, piece, node);
            return;
        }
        case ExprKind::Match: {
            const MatchExpr& match = *expr.as<MatchExpr>();
            const NodeId node = leaf();
            under(match.subject, node);
            for (const MatchArm& arm : match.arms) {
                PropertyList properties;
                if (arm.regex) properties.emplace_back("regex", Value::make_bool(true));
                const NodeId when = tree.add_node("when", std::move(properties), node);
                reflect_expr(tree, arm.key, when);
                reflect_expr(tree, arm.result, when);
            }
            under(match.otherwise, node);
            return;
        }
        case ExprKind::Context: {
            const ContextExpr& context = *expr.as<ContextExpr>();
            PropertyList properties;
            if (context.kind == ContextKind::Bound) properties.emplace_back("index", count_value(context.number));
            const NodeId node = leaf(std::move(properties));
            for (const PathItem& item : context.steps) reflect_path_element(tree, item, node);
            if (context.projection) reflect_projection(tree, *context.projection, node);
            return;
        }
        case ExprKind::Topic:
        case ExprKind::Captures:
        case ExprKind::Ordinal:
        case ExprKind::Seed:
        case ExprKind::Now: leaf(); return;
    }
    leaf();
}

}  // namespace tolvo
