// Walks over the finished tree that the parser's checks need: which
// expressions read the capsa and which name a joined expression.
#include <algorithm>
#include <functional>

#include "core/syntax/parse/internal.h"

namespace tolvo {

namespace {

// Calls `fn` on every expression that stands directly in the node (through
// conditions, predicates, path items, stages and commands, but not inside
// another expression); true as soon as `fn` answers true.
using ExprFn = std::function<bool(const Expr&)>;

bool in_query(const Query& q, const ExprFn& fn);
bool in_item(const PathItem& item, const ExprFn& fn);
bool in_stage(const Stage& s, const ExprFn& fn);

bool in_condition(const Condition& c, const ExprFn& fn) {
  switch (c.kind()) {
    case ConditionKind::Or:
      return in_condition(*c.as<OrCond>()->left, fn) || in_condition(*c.as<OrCond>()->right, fn);
    case ConditionKind::And:
      return in_condition(*c.as<AndCond>()->left, fn) || in_condition(*c.as<AndCond>()->right, fn);
    case ConditionKind::Not: return in_condition(*c.as<NotCond>()->inner, fn);
    case ConditionKind::Compare:
      return fn(c.as<CompareCond>()->left) || fn(c.as<CompareCond>()->right);
    case ConditionKind::Value: return fn(c.as<ValueCond>()->expr);
  }
  return false;
}

bool in_predicate(const Predicate& p, const ExprFn& fn) {
  const Condition* c = p.condition();
  return c && in_condition(*c, fn);
}

bool in_items(const std::vector<PathItem>& items, const ExprFn& fn) {
  return std::any_of(items.begin(), items.end(), [&](const PathItem& i) { return in_item(i, fn); });
}

bool in_branch(const Branch& b, const ExprFn& fn) {
  if (b.anchor.node && fn(*b.anchor.node)) return true;
  return in_items(b.steps, fn);
}

bool in_item(const PathItem& item, const ExprFn& fn) {
  if (const Step* s = item.as<Step>()) {
    for (const Predicate& p : s->predicates)
      if (in_predicate(p, fn)) return true;
    return s->axis.scope && in_items(*s->axis.scope, fn);
  }
  if (const PathGroup* g = item.as<PathGroup>()) {
    for (const auto& alt : g->alternatives)
      if (in_items(alt, fn)) return true;
    for (const Predicate& p : g->predicates)
      if (in_predicate(p, fn)) return true;
    return false;
  }
  if (const PatternPush* push = item.as<PatternPush>()) {
    if (const Box<Query>* q = std::get_if<Box<Query>>(&push->body)) return in_query(**q, fn);
    return fn(*std::get<Box<Expr>>(push->body));
  }
  return false;
}

bool in_args(const std::vector<CommandArg>& args, const ExprFn& fn) {
  for (const CommandArg& a : args) {
    if (const ArgExpr* e = a.as<ArgExpr>(); e && fn(e->expr)) return true;
    if (const ArgOption* o = a.as<ArgOption>(); o && o->value && fn(*o->value)) return true;
    if (const ArgPairwise* pw = a.as<ArgPairwise>(); pw && (fn(pw->names) || fn(pw->values)))
      return true;
  }
  return false;
}

bool in_stage(const Stage& s, const ExprFn& fn) {
  switch (s.kind()) {
    case StageKind::Cmd: return in_args(s.as<CmdStage>()->command.args, fn);
    case StageKind::Agg: return in_args(s.as<AggStage>()->command.args, fn);
    case StageKind::AggRecord: return in_args(s.as<AggRecordStage>()->record.args, fn);
    case StageKind::RecordWith: return in_args(s.as<RecordWithStage>()->record.args, fn);
    case StageKind::RecordPush: return in_args(s.as<RecordPushStage>()->record.args, fn);
    case StageKind::Subcontext: return in_query(*s.as<SubcontextStage>()->query, fn);
    case StageKind::Expr: return fn(s.as<ExprStage>()->expr);
    case StageKind::ExprPush: return fn(s.as<ExprPushStage>()->expr);
    case StageKind::AggPush: return fn(s.as<AggPushStage>()->expr);
    case StageKind::Select: return in_predicate(s.as<SelectStage>()->predicate, fn);
    case StageKind::Filter: return in_condition(s.as<FilterStage>()->condition, fn);
    case StageKind::Nav: return in_branch(s.as<NavStage>()->branch, fn);
    case StageKind::Append: return in_stage(*s.as<AppendStage>()->stage, fn);
    case StageKind::AppendRecord:
      for (const RowField& f : s.as<AppendRecordStage>()->fields)
        if (fn(f.value)) return true;
      return false;
    case StageKind::Map: return in_stage(*s.as<MapStage>()->stage, fn);
    case StageKind::Repeat: return in_stage(*s.as<RepeatStage>()->stage, fn);
    default: return false;
  }
}

bool in_query(const Query& q, const ExprFn& fn) {
  for (const Query& j : q.correlations)
    if (in_query(j, fn)) return true;
  for (const Branch& b : q.branches)
    if (in_branch(b, fn)) return true;
  for (const Stage& s : q.stages)
    if (in_stage(s, fn)) return true;
  return false;
}

// The direct sub-expressions of an expression.
bool in_expr(const Expr& e, const ExprFn& fn) {
  switch (e.kind()) {
    case ExprKind::Path: return in_branch(e.as<PathExpr>()->branch, fn);
    case ExprKind::Arith: return fn(*e.as<ArithExpr>()->left) || fn(*e.as<ArithExpr>()->right);
    case ExprKind::Neg: return fn(*e.as<NegExpr>()->operand);
    case ExprKind::Parens: return in_condition(*e.as<ParensExpr>()->condition, fn);
    case ExprKind::Field: return fn(*e.as<FieldExpr>()->base);
    case ExprKind::ValueMeta: return fn(*e.as<ValueMetaExpr>()->base);
    case ExprKind::PeerReg: return fn(*e.as<PeerRegExpr>()->base);
    case ExprKind::List:
      return std::any_of(e.as<ListExpr>()->items.begin(), e.as<ListExpr>()->items.end(), fn);
    case ExprKind::Table:
      for (const TableRow& row : e.as<TableExpr>()->rows) {
        for (const Expr& item : row.items)
          if (fn(item)) return true;
        for (const RowField& f : row.fields)
          if (fn(f.value)) return true;
      }
      return false;
    case ExprKind::RecordArray:
      for (const auto& row : e.as<RecordArrayExpr>()->rows)
        for (const RowField& f : row)
          if (fn(f.value)) return true;
      return false;
    case ExprKind::Range: {
      const RangeExpr& r = *e.as<RangeExpr>();
      return fn(*r.start) || fn(*r.end) || (r.step && fn(**r.step));
    }
    case ExprKind::Index: return fn(*e.as<IndexExpr>()->base);
    case ExprKind::Outer: return in_branch(*e.as<OuterExpr>()->branch, fn);
    case ExprKind::Piped: {
      const PipedExpr& p = *e.as<PipedExpr>();
      if (fn(*p.head)) return true;
      for (const Stage& s : p.stages)
        if (in_stage(s, fn)) return true;
      return false;
    }
    case ExprKind::Cond: {
      const CondExpr& c = *e.as<CondExpr>();
      return in_condition(*c.condition, fn) || fn(*c.then) || fn(*c.otherwise);
    }
    case ExprKind::Coalesce:
      return fn(*e.as<CoalesceExpr>()->left) || fn(*e.as<CoalesceExpr>()->right);
    case ExprKind::Interp:
      for (const InterpPiece& piece : e.as<InterpExpr>()->pieces) {
        if (piece.expr && fn(*piece.expr)) return true;
        if (piece.fallback && fn(*piece.fallback)) return true;
      }
      return false;
    case ExprKind::Match: {
      const MatchExpr& m = *e.as<MatchExpr>();
      if (fn(*m.subject) || fn(*m.otherwise)) return true;
      for (const MatchArm& arm : m.arms)
        if (fn(arm.key) || fn(arm.result)) return true;
      return false;
    }
    case ExprKind::Context: return in_items(e.as<ContextExpr>()->steps, fn);
    default: return false;
  }
}

std::uint64_t max_ref(const Expr& e) {
  std::uint64_t best = 0;
  if (const ContextExpr* c = e.as<ContextExpr>(); c && c->kind == ContextKind::Bound)
    best = c->number;
  in_expr(e, [&](const Expr& child) {
    best = std::max(best, max_ref(child));
    return false;
  });
  return best;
}

template <class Walk>
std::uint64_t max_ref_via(Walk walk) {
  std::uint64_t best = 0;
  walk([&](const Expr& e) {
    best = std::max(best, max_ref(e));
    return false;
  });
  return best;
}

bool anchored_at_capsa(const Branch& b) {
  AnchorKind k = b.anchor.kind;
  return k == AnchorKind::MarkName || k == AnchorKind::MarkNumber || k == AnchorKind::MarkNewest ||
         k == AnchorKind::Capsa || k == AnchorKind::CapsaNamed;
}

}  // namespace

bool expr_reads_capsa(const Expr& e) {
  switch (e.kind()) {
    case ExprKind::Recall: case ExprKind::Topic: case ExprKind::Captures: case ExprKind::Ordinal:
    case ExprKind::Capture: case ExprKind::Outer:
      return true;
    case ExprKind::Path:
      if (anchored_at_capsa(e.as<PathExpr>()->branch)) return true;
      break;
    default: break;
  }
  return in_expr(e, [](const Expr& child) { return expr_reads_capsa(child); });
}

std::uint64_t max_context_ref_in_item(const PathItem& item) {
  return max_ref_via([&](const ExprFn& fn) { return in_item(item, fn); });
}
std::uint64_t max_context_ref_in_predicate(const Predicate& predicate) {
  return max_ref_via([&](const ExprFn& fn) { return in_predicate(predicate, fn); });
}
std::uint64_t max_context_ref_in_stage(const Stage& stage) {
  return max_ref_via([&](const ExprFn& fn) { return in_stage(stage, fn); });
}
bool item_reads_capsa(const PathItem& item) {
  return in_item(item, [](const Expr& e) { return expr_reads_capsa(e); });
}
bool predicate_reads_capsa(const Predicate& predicate) {
  return in_predicate(predicate, [](const Expr& e) { return expr_reads_capsa(e); });
}

}  // namespace tolvo
