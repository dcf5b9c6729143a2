#include "core/syntax/tree_walk.h"

namespace tolvo {

void TreeWalk::walk(Query& q) {
  for (Query& joined : q.correlations) walk(joined);
  for (Branch& b : q.branches) walk(b);
  walk(q.stages);
}

void TreeWalk::walk(Branch& b) {
  if (b.anchor.node) walk(*b.anchor.node);
  walk_items(b.steps);
}

void TreeWalk::walk_items(std::vector<PathItem>& items) {
  for (PathItem& item : items) walk(item);
}

void TreeWalk::walk_fields(std::vector<RowField>& fields) {
  for (RowField& f : fields) walk(f.value);
}

void TreeWalk::walk(PathItem& item) {
  if (!on_item(item)) return;
  if (Step* s = item.as<Step>()) {
    for (Predicate& p : s->predicates) walk(p);
    if (s->axis.scope) walk_items(*s->axis.scope);
  } else if (PathGroup* g = item.as<PathGroup>()) {
    for (auto& alt : g->alternatives) walk_items(alt);
    for (Predicate& p : g->predicates) walk(p);
  } else if (PatternPush* push = item.as<PatternPush>()) {
    if (Box<Query>* q = std::get_if<Box<Query>>(&push->body))
      walk(**q);
    else
      walk(*std::get<Box<Expr>>(push->body));
  }
}

void TreeWalk::walk(Predicate& p) {
  if (Condition* c = p.condition()) walk(*c);
}

void TreeWalk::walk(Condition& c) {
  if (OrCond* o = c.as<OrCond>()) {
    walk(*o->left);
    walk(*o->right);
  } else if (AndCond* a = c.as<AndCond>()) {
    walk(*a->left);
    walk(*a->right);
  } else if (NotCond* n = c.as<NotCond>()) {
    walk(*n->inner);
  } else if (CompareCond* cmp = c.as<CompareCond>()) {
    walk(cmp->left);
    walk(cmp->right);
  } else if (ValueCond* v = c.as<ValueCond>()) {
    walk(v->expr);
  }
}

void TreeWalk::walk(Command& c) {
  for (CommandArg& a : c.args) {
    if (ArgExpr* e = a.as<ArgExpr>()) walk(e->expr);
    if (ArgOption* o = a.as<ArgOption>(); o && o->value) walk(*o->value);
    if (ArgPairwise* pw = a.as<ArgPairwise>()) {
      walk(pw->names);
      walk(pw->values);
    }
  }
}

void TreeWalk::walk(std::vector<Stage>& stages) {
  for (Stage& s : stages) walk(s);
}

void TreeWalk::walk(Stage& s) {
  if (!on_stage(s)) return;
  switch (s.kind()) {
    case StageKind::Cmd: walk(s.as<CmdStage>()->command); break;
    case StageKind::Agg: walk(s.as<AggStage>()->command); break;
    case StageKind::AggRecord: walk(s.as<AggRecordStage>()->record); break;
    case StageKind::RecordWith: walk(s.as<RecordWithStage>()->record); break;
    case StageKind::RecordPush: walk(s.as<RecordPushStage>()->record); break;
    case StageKind::Subcontext: walk(*s.as<SubcontextStage>()->query); break;
    case StageKind::Expr: walk(s.as<ExprStage>()->expr); break;
    case StageKind::ExprPush: walk(s.as<ExprPushStage>()->expr); break;
    case StageKind::AggPush: walk(s.as<AggPushStage>()->expr); break;
    case StageKind::Select: walk(s.as<SelectStage>()->predicate); break;
    case StageKind::Filter: walk(s.as<FilterStage>()->condition); break;
    case StageKind::Nav: walk(s.as<NavStage>()->branch); break;
    case StageKind::Append: walk(*s.as<AppendStage>()->stage); break;
    case StageKind::AppendRecord: walk_fields(s.as<AppendRecordStage>()->fields); break;
    case StageKind::Map: walk(*s.as<MapStage>()->stage); break;
    case StageKind::Repeat: walk(*s.as<RepeatStage>()->stage); break;
    case StageKind::Push: case StageKind::AggRecall: case StageKind::Recall:
    case StageKind::Spread: case StageKind::FieldsPush:
      break;
  }
}

void TreeWalk::walk(Expr& e) {
  if (!on_expr(e)) return;
  switch (e.kind()) {
    case ExprKind::Path: walk(e.as<PathExpr>()->branch); break;
    case ExprKind::Arith:
      walk(*e.as<ArithExpr>()->left);
      walk(*e.as<ArithExpr>()->right);
      break;
    case ExprKind::Neg: walk(*e.as<NegExpr>()->operand); break;
    case ExprKind::Parens: walk(*e.as<ParensExpr>()->condition); break;
    case ExprKind::Field: walk(*e.as<FieldExpr>()->base); break;
    case ExprKind::ValueMeta: walk(*e.as<ValueMetaExpr>()->base); break;
    case ExprKind::PeerReg: walk(*e.as<PeerRegExpr>()->base); break;
    case ExprKind::List:
      for (Expr& item : e.as<ListExpr>()->items) walk(item);
      break;
    case ExprKind::Table:
      for (TableRow& row : e.as<TableExpr>()->rows) {
        for (Expr& item : row.items) walk(item);
        walk_fields(row.fields);
      }
      break;
    case ExprKind::RecordArray:
      for (auto& row : e.as<RecordArrayExpr>()->rows) walk_fields(row);
      break;
    case ExprKind::Range: {
      RangeExpr& r = *e.as<RangeExpr>();
      walk(*r.start);
      walk(*r.end);
      if (r.step) walk(**r.step);
      break;
    }
    case ExprKind::Index: walk(*e.as<IndexExpr>()->base); break;
    case ExprKind::Outer: walk(*e.as<OuterExpr>()->branch); break;
    case ExprKind::Piped:
      walk(*e.as<PipedExpr>()->head);
      walk(e.as<PipedExpr>()->stages);
      break;
    case ExprKind::Cond: {
      CondExpr& c = *e.as<CondExpr>();
      walk(*c.condition);
      walk(*c.then);
      walk(*c.otherwise);
      break;
    }
    case ExprKind::Coalesce:
      walk(*e.as<CoalesceExpr>()->left);
      walk(*e.as<CoalesceExpr>()->right);
      break;
    case ExprKind::Interp:
      for (InterpPiece& piece : e.as<InterpExpr>()->pieces) {
        if (piece.expr) walk(*piece.expr);
        if (piece.fallback) walk(*piece.fallback);
      }
      break;
    case ExprKind::Match: {
      MatchExpr& m = *e.as<MatchExpr>();
      walk(*m.subject);
      for (MatchArm& arm : m.arms) {
        walk(arm.key);
        walk(arm.result);
      }
      walk(*m.otherwise);
      break;
    }
    case ExprKind::Context:
      walk_items(e.as<ContextExpr>()->steps);
      break;
    default:
      break;
  }
}

}  // namespace tolvo
