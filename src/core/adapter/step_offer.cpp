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

std::optional<std::uint8_t> step_test_operator(CompareOp op) {
    switch (op) {
    case CompareOp::Eq: return 0;
    case CompareOp::Ne: return 1;
    case CompareOp::Lt: return 2;
    case CompareOp::Le: return 3;
    case CompareOp::Gt: return 4;
    case CompareOp::Ge: return 5;
    case CompareOp::Contains: return 6;
    case CompareOp::Match:
    case CompareOp::NotMatch: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<StepValueTest> offered_test(const Predicate& predicate) {
    std::optional<PropertyComparison> c = property_comparison(predicate);
    if (!c || c->value->is_null() || c->value->is_list()) return std::nullopt;
    std::optional<std::uint8_t> op = step_test_operator(c->op);
    if (!op) return std::nullopt;
    return StepValueTest{static_cast<std::uint8_t>(*op == 0 ? 0 : 1), c->property, c->value, *op};
}

std::optional<StepValueTest> offered_count_test(const Predicate& predicate) {
    if (std::optional<StepValueTest> direct = offered_test(predicate)) return direct;
    const Condition* condition = predicate.condition();
    const CompareCond* compare = condition ? condition->as<CompareCond>() : nullptr;
    const PathExpr* left = compare ? compare->left.as<PathExpr>() : nullptr;
    const LiteralExpr* right = compare ? compare->right.as<LiteralExpr>() : nullptr;
    if (!left || !right || right->value.is_null() || right->value.is_list()) return std::nullopt;
    const Branch& branch = left->branch;
    if (branch.anchor.kind != AnchorKind::Root || branch.steps.size() != 1 || !branch.projection ||
        branch.projection->kind != ProjectionKind::Property || !branch.projection->key)
        return std::nullopt;
    const Step* step = branch.steps.front().as<Step>();
    if (!step || step->axis.kind != AxisKind::Resolve || !step->axis.property || step->axis.label ||
        !step->traits.empty() || step->leaf || !step->predicates.empty())
        return std::nullopt;
    std::optional<std::uint8_t> op = step_test_operator(compare->op);
    if (!op) return std::nullopt;
    return StepValueTest{static_cast<std::uint8_t>(*op == 0 ? 0 : 1), *step->axis.property, &right->value, *op,
                         *branch.projection->key};
}

std::optional<bool> offered_test_holds(const StepValueTest& test, const Value& value) {
    if (!test.value || !is_plain_kind(value) || !is_plain_kind(*test.value)) return std::nullopt;
    const std::uint8_t op = test.form == 0 ? 0 : test.op;
    if (op > 5) return std::nullopt;
    return holds(op, judge_plain(value, *test.value));
}

}  // namespace tolvo
