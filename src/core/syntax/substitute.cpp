// Arguments into a copy of a definition body: every bound parameter
// reference `$name` becomes a copy of its argument.
#include "core/syntax/parse/pipeline_internal.h"
#include "core/syntax/tree_walk.h"

namespace tolvo {

namespace {

class Substitution final : public TreeWalk {
 public:
  explicit Substitution(const ParamBindings& b) : bindings_(b) {}

 protected:
  bool on_expr(Expr& e) override {
    if (const ParamExpr* param = e.as<ParamExpr>()) {
      auto it = bindings_.by_expression.find(param->name);
      if (it != bindings_.by_expression.end()) e = it->second;
      return false;
    }
    if (InterpExpr* interp = e.as<InterpExpr>()) {
      // Inside an interpolated string an argument stands for its value (a
      // macro's argument for its value or query text). The ':?' and ':-'
      // holes take the same values as plain ones, so that no parameter is
      // left unbound in any hole.
      ParamBindings values{bindings_.by_value, bindings_.by_value};
      Substitution inner(values);
      for (InterpPiece& piece : interp->pieces) {
        if (piece.expr) inner.walk(*piece.expr);
        if (piece.fallback) inner.walk(*piece.fallback);
      }
      return false;
    }
    return true;
  }

 private:
  const ParamBindings& bindings_;
};

}  // namespace

void substitute_params(Query& query, const ParamBindings& bindings) {
  Substitution(bindings).walk(query);
}
void substitute_params(Stage& stage, const ParamBindings& bindings) {
  Substitution(bindings).walk(stage);
}
void substitute_params(PathItem& item, const ParamBindings& bindings) {
  Substitution(bindings).walk(item);
}
void substitute_params(Predicate& predicate, const ParamBindings& bindings) {
  Substitution(bindings).walk(predicate);
}
void substitute_params(Expr& expr, const ParamBindings& bindings) {
  Substitution(bindings).walk(expr);
}

}  // namespace tolvo
