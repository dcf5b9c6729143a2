#include "core/adapter/step_offer.h"

namespace tolvo {

std::optional<PropertyComparison> property_comparison(const Predicate& predicate) {
    const Condition* condition = predicate.condition();
    const CompareCond* compare = condition ? condition->as<CompareCond>() : nullptr;
    if (!compare) return std::nullopt;
    const PathExpr* left = compare->left.as<PathExpr>();
    const LiteralExpr* right = compare->right.as<LiteralExpr>();
    if (!left || !right) return std::nullopt;
    const Branch& branch = left->branch;
    if (branch.anchor.kind != AnchorKind::Root || !branch.steps.empty() || !branch.projection ||
        branch.projection->kind != ProjectionKind::Property || !branch.projection->key)
        return std::nullopt;
    return PropertyComparison{*branch.projection->key, compare->op, &right->value};
}

std::optional<std::pair<std::string_view, const Value*>> plain_text_literal(const Predicate& predicate) {
    std::optional<PropertyComparison> c = property_comparison(predicate);
    if (!c || c->op != CompareOp::Eq || !c->value->is_text()) return std::nullopt;
    return std::pair<std::string_view, const Value*>{c->property, c->value};
}

}  // namespace tolvo
