#include "core/syntax/visitor.h"

namespace tolvo {

void QueryVisitor::visit_query(const Query& query) { walk_query(*this, query); }
void QueryVisitor::visit_stage(const Stage& stage) { walk_stage(*this, stage); }
void QueryVisitor::visit_expr(const Expr& expr) { walk_expr(*this, expr); }
void QueryVisitor::visit_path_element(const PathItem& item) { walk_path_element(*this, item); }
void QueryVisitor::visit_condition(const Condition& condition) { walk_condition(*this, condition); }

namespace {

void visit_branch(QueryVisitor& visitor, const Branch& branch) {
    if (branch.anchor.kind == AnchorKind::NodeId && branch.anchor.node) visitor.visit_expr(*branch.anchor.node);
    for (const PathItem& item : branch.steps) visitor.visit_path_element(item);
}

void visit_predicates(QueryVisitor& visitor, const std::vector<Predicate>& predicates) {
    for (const Predicate& predicate : predicates)
        if (const Condition* condition = predicate.condition()) visitor.visit_condition(*condition);
}

void visit_args(QueryVisitor& visitor, const std::vector<CommandArg>& args) {
    for (const CommandArg& arg : args) {
        if (const ArgExpr* e = arg.as<ArgExpr>()) {
            visitor.visit_expr(e->expr);
        } else if (const ArgOption* o = arg.as<ArgOption>(); o && o->value) {
            visitor.visit_expr(*o->value);
        } else if (const ArgPairwise* p = arg.as<ArgPairwise>()) {
            visitor.visit_expr(p->names);
            visitor.visit_expr(p->values);
        }
    }
}

void visit_fields(QueryVisitor& visitor, const std::vector<RowField>& fields) {
    for (const RowField& field : fields) visitor.visit_expr(field.value);
}

}  // namespace

void walk_query(QueryVisitor& visitor, const Query& query) {
    for (const Query& correlated : query.correlations) visitor.visit_query(correlated);
    for (const Branch& branch : query.branches) visit_branch(visitor, branch);
    for (const Stage& stage : query.stages) visitor.visit_stage(stage);
}

void walk_stage(QueryVisitor& visitor, const Stage& stage) {
    switch (stage.kind()) {
    case StageKind::Cmd: return visit_args(visitor, stage.as<CmdStage>()->command.args);
    case StageKind::Agg: return visit_args(visitor, stage.as<AggStage>()->command.args);
    case StageKind::AggRecord: return visit_args(visitor, stage.as<AggRecordStage>()->record.args);
    case StageKind::RecordWith: return visit_args(visitor, stage.as<RecordWithStage>()->record.args);
    case StageKind::RecordPush: return visit_args(visitor, stage.as<RecordPushStage>()->record.args);
    case StageKind::Subcontext: return visitor.visit_query(*stage.as<SubcontextStage>()->query);
    case StageKind::Expr: return visitor.visit_expr(stage.as<ExprStage>()->expr);
    case StageKind::ExprPush: return visitor.visit_expr(stage.as<ExprPushStage>()->expr);
    case StageKind::AggPush: return visitor.visit_expr(stage.as<AggPushStage>()->expr);
    case StageKind::Select:
        if (const Condition* condition = stage.as<SelectStage>()->predicate.condition())
            visitor.visit_condition(*condition);
        return;
    case StageKind::Filter: return visitor.visit_condition(stage.as<FilterStage>()->condition);
    case StageKind::Nav: return visit_branch(visitor, stage.as<NavStage>()->branch);
    case StageKind::Append: return visitor.visit_stage(*stage.as<AppendStage>()->stage);
    case StageKind::AppendRecord: return visit_fields(visitor, stage.as<AppendRecordStage>()->fields);
    case StageKind::Map: return visitor.visit_stage(*stage.as<MapStage>()->stage);
    case StageKind::Repeat: return visitor.visit_stage(*stage.as<RepeatStage>()->stage);
    case StageKind::Push:
    case StageKind::AggRecall:
    case StageKind::Recall:
    case StageKind::Spread:
    case StageKind::FieldsPush:
        return;
    }
}

void walk_path_element(QueryVisitor& visitor, const PathItem& item) {
    if (const Step* step = item.as<Step>()) return visit_predicates(visitor, step->predicates);
    if (const PathGroup* group = item.as<PathGroup>()) {
        for (const auto& alternative : group->alternatives)
            for (const PathItem& inner : alternative) visitor.visit_path_element(inner);
        return visit_predicates(visitor, group->predicates);
    }
    if (const PatternPush* push = item.as<PatternPush>()) {
        if (const Box<Query>* query = std::get_if<Box<Query>>(&push->body)) return visitor.visit_query(**query);
        return visitor.visit_expr(*std::get<Box<Expr>>(push->body));
    }
}

void walk_condition(QueryVisitor& visitor, const Condition& condition) {
    switch (condition.kind()) {
    case ConditionKind::Or:
        visitor.visit_condition(*condition.as<OrCond>()->left);
        return visitor.visit_condition(*condition.as<OrCond>()->right);
    case ConditionKind::And:
        visitor.visit_condition(*condition.as<AndCond>()->left);
        return visitor.visit_condition(*condition.as<AndCond>()->right);
    case ConditionKind::Not: return visitor.visit_condition(*condition.as<NotCond>()->inner);
    case ConditionKind::Compare:
        visitor.visit_expr(condition.as<CompareCond>()->left);
        return visitor.visit_expr(condition.as<CompareCond>()->right);
    case ConditionKind::Value: return visitor.visit_expr(condition.as<ValueCond>()->expr);
    }
}

void walk_expr(QueryVisitor& visitor, const Expr& expr) {
    switch (expr.kind()) {
    case ExprKind::Path: return visit_branch(visitor, expr.as<PathExpr>()->branch);
    case ExprKind::Arith:
        visitor.visit_expr(*expr.as<ArithExpr>()->left);
        return visitor.visit_expr(*expr.as<ArithExpr>()->right);
    case ExprKind::Coalesce:
        visitor.visit_expr(*expr.as<CoalesceExpr>()->left);
        return visitor.visit_expr(*expr.as<CoalesceExpr>()->right);
    case ExprKind::Neg: return visitor.visit_expr(*expr.as<NegExpr>()->operand);
    case ExprKind::Outer:
        if (const Box<Branch>& branch = expr.as<OuterExpr>()->branch) visit_branch(visitor, *branch);
        return;
    case ExprKind::Parens: return visitor.visit_condition(*expr.as<ParensExpr>()->condition);
    case ExprKind::Field: return visitor.visit_expr(*expr.as<FieldExpr>()->base);
    case ExprKind::ValueMeta: return visitor.visit_expr(*expr.as<ValueMetaExpr>()->base);
    case ExprKind::PeerReg: return visitor.visit_expr(*expr.as<PeerRegExpr>()->base);
    case ExprKind::List:
        for (const Expr& item : expr.as<ListExpr>()->items) visitor.visit_expr(item);
        return;
    case ExprKind::Table:
        for (const TableRow& row : expr.as<TableExpr>()->rows) {
            for (const Expr& item : row.items) visitor.visit_expr(item);
            visit_fields(visitor, row.fields);
        }
        return;
    case ExprKind::RecordArray:
        for (const auto& row : expr.as<RecordArrayExpr>()->rows) visit_fields(visitor, row);
        return;
    case ExprKind::Range: {
        const RangeExpr& range = *expr.as<RangeExpr>();
        visitor.visit_expr(*range.start);
        visitor.visit_expr(*range.end);
        if (range.step) visitor.visit_expr(**range.step);
        return;
    }
    case ExprKind::Index: return visitor.visit_expr(*expr.as<IndexExpr>()->base);
    case ExprKind::Piped: {
        const PipedExpr& piped = *expr.as<PipedExpr>();
        visitor.visit_expr(*piped.head);
        for (const Stage& stage : piped.stages) visitor.visit_stage(stage);
        return;
    }
    case ExprKind::Cond: {
        const CondExpr& cond = *expr.as<CondExpr>();
        visitor.visit_condition(*cond.condition);
        visitor.visit_expr(*cond.then);
        return visitor.visit_expr(*cond.otherwise);
    }
    case ExprKind::Interp:
        for (const InterpPiece& piece : expr.as<InterpExpr>()->pieces) {
            if (piece.expr) visitor.visit_expr(*piece.expr);
            if (piece.fallback) visitor.visit_expr(*piece.fallback);
        }
        return;
    case ExprKind::Match: {
        const MatchExpr& match = *expr.as<MatchExpr>();
        visitor.visit_expr(*match.subject);
        for (const MatchArm& arm : match.arms) {
            visitor.visit_expr(arm.key);
            visitor.visit_expr(arm.result);
        }
        return visitor.visit_expr(*match.otherwise);
    }
    case ExprKind::Context:
        for (const PathItem& item : expr.as<ContextExpr>()->steps) visitor.visit_path_element(item);
        return;
    case ExprKind::Pattern:
    case ExprKind::Literal:
    case ExprKind::Recall:
    case ExprKind::Topic:
    case ExprKind::Captures:
    case ExprKind::Ordinal:
    case ExprKind::Param:
    case ExprKind::Capture:
    case ExprKind::Edge:
    case ExprKind::Capsae:
    case ExprKind::Seed:
    case ExprKind::Now:
    case ExprKind::Edges:
        return;
    }
}

namespace {

// The command of a "cmd" or "agg" stage, with whether it is an aggregate.
const Command* stage_command(const Stage& stage, bool& aggregate) {
    if (const CmdStage* cmd = stage.as<CmdStage>()) {
        aggregate = false;
        return &cmd->command;
    }
    if (const AggStage* agg = stage.as<AggStage>()) {
        aggregate = true;
        return &agg->command;
    }
    return nullptr;
}

bool is_environment_name(const std::string& name) {
    const std::size_t colon = name.find(':');
    return colon != std::string::npos && colon != 0 && colon + 1 != name.size();
}

class EnvironmentCommands final : public QueryVisitor {
public:
    void visit_stage(const Stage& stage) override {
        bool aggregate = false;
        if (const Command* command = stage_command(stage, aggregate); command && is_environment_name(command->name))
            found.push_back({command->name, command->args, aggregate});
        walk_stage(*this, stage);
    }
    std::vector<EnvironmentCommandUse> found;
};

class ShellCommand final : public QueryVisitor {
public:
    void visit_stage(const Stage& stage) override {
        bool aggregate = false;
        if (const Command* command = stage_command(stage, aggregate); command && command->name == "sh") found = true;
        walk_stage(*this, stage);
    }
    bool found = false;
};

}  // namespace

std::vector<EnvironmentCommandUse> collect_environment_commands(const Query& query) {
    EnvironmentCommands walk;
    walk_query(walk, query);
    return std::move(walk.found);
}

bool uses_sh_command(const Query& query) {
    ShellCommand walk;
    walk_query(walk, query);
    return walk.found;
}

}  // namespace tolvo
