#include "core/adapter/step_offer.h"


namespace tolvo {

namespace {

// The property a bare `::name` reads.
std::optional<std::string_view> property_read(const PathExpr* path) {
    if (!path) return std::nullopt;
    const Branch& branch = path->branch;
    if (branch.anchor.kind != AnchorKind::Root || !branch.steps.empty() || !branch.projection ||
        branch.projection->kind != ProjectionKind::Property || !branch.projection->key)
        return std::nullopt;
    return *branch.projection->key;
}

}  // namespace

std::optional<PropertyComparison> property_comparison(const Predicate& predicate) {
    const Condition* condition = predicate.condition();
    const CompareCond* compare = condition ? condition->as<CompareCond>() : nullptr;
    if (!compare) return std::nullopt;
    const std::optional<std::string_view> property = property_read(compare->left.as<PathExpr>());
    const LiteralExpr* right = compare->right.as<LiteralExpr>();
    if (!property || !right) return std::nullopt;
    return PropertyComparison{*property, compare->op, &right->value};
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

namespace {

// A condition written in parentheses reads as a value condition over it.
const Condition& unwrapped(const Condition& condition) {
    const Condition* at = &condition;
    for (;;) {
        const ValueCond* value = at->as<ValueCond>();
        const ParensExpr* parens = value ? value->expr.as<ParensExpr>() : nullptr;
        if (!parens || !parens->condition) return *at;
        at = parens->condition.get();
    }
}

const Expr& unwrapped(const Expr& expr) {
    const Expr* at = &expr;
    for (;;) {
        const ParensExpr* parens = at->as<ParensExpr>();
        const ValueCond* value = parens && parens->condition ? parens->condition->as<ValueCond>() : nullptr;
        if (!value) return *at;
        at = &value->expr;
    }
}

std::optional<std::string_view> property_read(const Expr& expr) {
    return property_read(unwrapped(expr).as<PathExpr>());
}

// `(::name | json) == (/^"/)`: whether the property's value is a text (its JSON is quoted).
bool is_text_test(const Condition& condition, std::string_view property) {
    const CompareCond* compare = unwrapped(condition).as<CompareCond>();
    if (!compare || compare->op != CompareOp::Match) return false;
    const LiteralExpr* pattern = unwrapped(compare->right).as<LiteralExpr>();
    if (!pattern || !pattern->value.is_text() || pattern->value.as_text() != "^\"") return false;
    const PipedExpr* piped = unwrapped(compare->left).as<PipedExpr>();
    if (!piped || !piped->head || piped->stages.size() != 1 || property_read(*piped->head) != property) return false;
    const CmdStage* stage = piped->stages.front().as<CmdStage>();
    return stage && stage->command.name == "json" && stage->command.args.empty();
}

// `(text test ? B : (::name op number))`, B being what SQL's order answers for a text beside a
// number: the comparison in SQL's order, but for a null, which the executor's "!=" holds for.
std::optional<StepValueTest> sql_ordered(const Condition& condition) {
    const ValueCond* value = unwrapped(condition).as<ValueCond>();
    const CondExpr* chosen = value ? unwrapped(value->expr).as<CondExpr>() : nullptr;
    if (!chosen || !chosen->condition || !chosen->then || !chosen->otherwise) return std::nullopt;
    const LiteralExpr* for_text = unwrapped(*chosen->then).as<LiteralExpr>();
    const ParensExpr* parens = chosen->otherwise->as<ParensExpr>();
    const CompareCond* compare =
        parens && parens->condition ? unwrapped(*parens->condition).as<CompareCond>() : nullptr;
    if (!for_text || !for_text->value.is_bool() || !compare) return std::nullopt;
    const std::optional<std::string_view> property = property_read(compare->left);
    const LiteralExpr* number = compare->right.as<LiteralExpr>();
    const std::optional<std::uint8_t> op = step_test_operator(compare->op);
    if (!property || !number || !(number->value.is_int() || number->value.is_float()) || !op || *op > 5 ||
        !is_text_test(*chosen->condition, *property))
        return std::nullopt;
    const bool text_above = *op == 1 || *op == 4 || *op == 5;
    if (for_text->value.as_bool() != text_above) return std::nullopt;
    return StepValueTest{1, *property, &number->value, static_cast<std::uint8_t>(kSqlOrder + *op)};
}

}  // namespace

std::optional<StepValueTest> offered_test(const Predicate& predicate) {
    std::optional<PropertyComparison> c = property_comparison(predicate);
    if (!c) {
        const Condition* condition = predicate.condition();
        return condition ? sql_ordered_test(*condition) : std::nullopt;
    }
    if (c->value->is_null() || c->value->is_list()) return std::nullopt;
    std::optional<std::uint8_t> op = step_test_operator(c->op);
    if (!op) return std::nullopt;
    return StepValueTest{static_cast<std::uint8_t>(*op == 0 ? 0 : 1), c->property, c->value, *op};
}

std::optional<StepValueTest> sql_ordered_test(const Condition& condition) {
    // "!=" holds for a null, which SQL's does not: the SQL form tests the property there first.
    if (const AndCond* both = unwrapped(condition).as<AndCond>(); both && both->left && both->right) {
        const CompareCond* there = unwrapped(*both->left).as<CompareCond>();
        const LiteralExpr* null = there ? there->right.as<LiteralExpr>() : nullptr;
        std::optional<StepValueTest> test = sql_ordered(*both->right);
        if (!test || test->op != kSqlOrder + 1 || !there || there->op != CompareOp::Ne || !null ||
            !null->value.is_null() || property_read(there->left) != test->property)
            return std::nullopt;
        return test;
    }
    std::optional<StepValueTest> test = sql_ordered(condition);
    if (!test || test->op == kSqlOrder + 1) return std::nullopt;
    return test;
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
    if (test.form != 0 && test.op >= kSqlOrder && test.op <= kSqlOrder + 5) {
        const std::uint8_t op = test.op - kSqlOrder;
        if (value.is_null()) return false;
        if (value.is_text()) return op == 1 || op == 4 || op == 5;
        return holds(op, judge_plain(value, *test.value));
    }
    const std::uint8_t op = test.form == 0 ? 0 : test.op;
    if (op > 5) return std::nullopt;
    return holds(op, judge_plain(value, *test.value));
}

}  // namespace tolvo
