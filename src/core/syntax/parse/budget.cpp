// The bound on what fragment and macro invocations copy into one parse: a
// definition records the size of its body, and each invocation is charged
// that size, with its arguments counted at every reference to their
// parameters, before anything is copied.
#include "core/syntax/parse/pipeline_internal.h"
#include "core/syntax/visitor.h"

namespace tolvo {

namespace {

class NodeCount final : public QueryVisitor {
 public:
  explicit NodeCount(const std::vector<std::string>& params)
      : uses(params.size(), 0), params_(params) {}

  std::size_t nodes = 0;
  std::vector<std::size_t> uses;

  void visit_query(const Query& q) override {
    ++nodes;
    walk_query(*this, q);
  }
  void visit_stage(const Stage& s) override {
    ++nodes;
    walk_stage(*this, s);
  }
  void visit_expr(const Expr& e) override {
    ++nodes;
    if (const ParamExpr* param = e.as<ParamExpr>()) {
      auto at = std::find(params_.begin(), params_.end(), param->name);
      if (at != params_.end()) ++uses[static_cast<std::size_t>(at - params_.begin())];
    }
    walk_expr(*this, e);
  }
  void visit_path_element(const PathItem& item) override {
    ++nodes;
    walk_path_element(*this, item);
  }
  void visit_condition(const Condition& c) override {
    ++nodes;
    walk_condition(*this, c);
  }
  void visit_predicates(const std::vector<Predicate>& predicates) {
    for (const Predicate& pr : predicates) {
      ++nodes;
      if (const Condition* c = pr.condition()) visit_condition(*c);
    }
  }

 private:
  const std::vector<std::string>& params_;
};

std::size_t expr_nodes(const Expr& e) {
  NodeCount count({});
  count.visit_expr(e);
  return count.nodes;
}

}  // namespace

void measure_body(Definition& def) {
  NodeCount count(def.params);
  if (const auto* q = std::get_if<QueryFragmentBody>(&def.body)) count.visit_query(q->query);
  if (const auto* s = std::get_if<PipelineFragmentBody>(&def.body))
    for (const Stage& stage : s->stages) count.visit_stage(stage);
  if (const auto* pr = std::get_if<PredicateFragmentBody>(&def.body))
    count.visit_predicates(pr->predicates);
  if (const auto* m = std::get_if<MacroBody>(&def.body)) count.visit_query(m->query);
  def.nodes = count.nodes;
  def.param_uses = std::move(count.uses);
}

Status charge_expansion(Parser& p, const Definition& def, const std::vector<Expr>& args) {
  ExpansionBudget& budget = *p.expansion;
  const std::size_t room = kMaxExpandedNodes - std::min(budget.nodes, kMaxExpandedNodes);
  std::size_t cost = def.nodes;
  const std::size_t bound = std::min(args.size(), def.param_uses.size());
  for (std::size_t i = 0; i < bound && cost <= room; ++i)
    if (def.param_uses[i] > 0) cost += def.param_uses[i] * std::min(expr_nodes(args[i]), room + 1);
  if (cost > room) {
    ++budget.refusals;
    const char* kind = std::holds_alternative<MacroBody>(def.body) ? "macro" : "fragment";
    return fail(std::string(kind) + " '&" + def.name + "' would splice more than " +
                std::to_string(kMaxExpandedNodes) +
                " nodes into the query; invoke it fewer times or nest fewer invocations in its "
                "definition");
  }
  budget.nodes += cost;
  return {};
}

}  // namespace tolvo
