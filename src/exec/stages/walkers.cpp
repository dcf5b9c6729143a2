#include "exec/stages/walkers.h"

#include <algorithm>

#include "core/syntax/visitor.h"

namespace tolvo {

namespace {

class PeerReadSearch final : public QueryVisitor {
public:
    bool found = false;
    void visit_stage(const Stage& stage) override {
        if (!stage.is<SubcontextStage>()) walk_stage(*this, stage);
    }
    void visit_expr(const Expr& expr) override {
        if (expr.is<PeerRegExpr>() || expr.is<CapsaeExpr>()) found = true;
        walk_expr(*this, expr);
    }
};

const std::string* bare_property_name(const Expr& expr) {
    const PathExpr* path = expr.as<PathExpr>();
    if (!path) return nullptr;
    const Branch& branch = path->branch;
    if (branch.anchor.kind != AnchorKind::Root || !branch.steps.empty() || !branch.projection) return nullptr;
    if (branch.projection->kind != ProjectionKind::Property || !branch.projection->key) return nullptr;
    return &*branch.projection->key;
}

class PropertyReadSearch final : public QueryVisitor {
public:
    std::vector<std::string> names;
    void visit_stage(const Stage& stage) override {
        if (!stage.is<SubcontextStage>()) walk_stage(*this, stage);
    }
    void visit_expr(const Expr& expr) override {
        if (const std::string* name = bare_property_name(expr)) {
            if (std::find(names.begin(), names.end(), *name) == names.end()) names.push_back(*name);
            return;
        }
        walk_expr(*this, expr);
    }
};

}  // namespace

bool stage_reads_peers(const Stage& stage) {
    PeerReadSearch search;
    search.visit_stage(stage);
    return search.found;
}

std::vector<std::string> collect_stage_refs(const Stage& stage) {
    PropertyReadSearch search;
    search.visit_stage(stage);
    return search.names;
}

std::optional<JoinKey> predicate_join_key(const Condition& condition) {
    if (const AndCond* both = condition.as<AndCond>()) {
        if (std::optional<JoinKey> left = predicate_join_key(*both->left)) return left;
        return predicate_join_key(*both->right);
    }
    const CompareCond* compare = condition.as<CompareCond>();
    if (!compare || compare->op != CompareOp::Eq) return std::nullopt;
    if (const std::string* name = bare_property_name(compare->left); name && compare->right.is<OuterExpr>())
        return JoinKey{*name, &compare->left, &compare->right};
    if (const std::string* name = bare_property_name(compare->right); name && compare->left.is<OuterExpr>())
        return JoinKey{*name, &compare->right, &compare->left};
    return std::nullopt;
}

}  // namespace tolvo
