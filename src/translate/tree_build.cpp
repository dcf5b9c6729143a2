#include "translate/tree_build.h"

#include "core/syntax/parse/parser.h"
#include "core/syntax/unparse.h"

namespace tolvo {

namespace {

TranslateError unreadable(const TolvoError& error) {
    const std::string why = error.display();
    // Each group of the source may take more than one level of the query's.
    if (why.find("nested more than") != std::string::npos)
        return TranslateError::unsupported("nested deeper than its translation may be");
    return TranslateError::unsupported("a construct whose translation reads as no query (" + why + ")");
}

TranslateError not_a(std::string_view piece, std::string_view text) {
    return TranslateError::unsupported("a construct whose translation reads as no " + std::string(piece) + " (" +
                                       std::string(text) + ")");
}

// The one step of "/*…" with nothing else around it.
const Step* lone_step(const Query& query) {
    if (!query.correlations.empty() || query.branches.size() != 1) return nullptr;
    const Branch& branch = query.branches.front();
    if (branch.projection || branch.anchor.kind != AnchorKind::Root || branch.steps.size() != 1) return nullptr;
    return branch.steps.front().as<Step>();
}

}  // namespace

Translated<Query> query_tree(std::string_view text) {
    auto tree = parse_query_text(text);
    if (!tree) return std::unexpected(unreadable(tree.error()));
    return std::move(*tree);
}

Translated<Condition> condition_tree(std::string_view text) {
    auto query = query_tree("/*[" + std::string(text) + "]");
    if (!query) return std::unexpected(query.error());
    const Step* step = lone_step(*query);
    if (!step || !query->stages.empty() || step->predicates.size() != 1 || !step->predicates.front().condition())
        return std::unexpected(not_a("condition", text));
    return *step->predicates.front().condition();
}

Translated<Expr> operand_tree(std::string_view text) {
    // Alone in a predicate a number would read as a position: the operand
    // is read as the left side of a comparison.
    auto condition = condition_tree(std::string(text) + " != null");
    if (!condition) return std::unexpected(condition.error());
    CompareCond* comparison = condition->as<CompareCond>();
    if (!comparison) return std::unexpected(not_a("operand", text));
    return std::move(comparison->left);
}

Translated<std::vector<Stage>> stages_tree(std::string_view stages) {
    auto query = query_tree("/*" + std::string(stages));
    if (!query) return std::unexpected(query.error());
    const Step* step = lone_step(*query);
    if (!step || !step->predicates.empty()) return std::unexpected(not_a("pipeline", stages));
    return std::move(query->stages);
}

Condition both(Condition left, Condition right) { return Condition{AndCond{std::move(left), std::move(right)}}; }

Condition either(Condition left, Condition right) { return Condition{OrCond{std::move(left), std::move(right)}}; }

Condition negated(Condition inner) { return Condition{NotCond{std::move(inner)}}; }

Condition constant(bool truth) { return Condition{ValueCond{Expr::literal(Value::make_bool(truth))}}; }

Condition compared(Expr left, CompareOp op, Expr right) {
    return Condition{CompareCond{std::move(left), std::move(right), op}};
}

Translated<CompareOp> compare_op_of(std::string_view spelling) {
    for (CompareOp op : {CompareOp::Eq, CompareOp::Ne, CompareOp::Lt, CompareOp::Le, CompareOp::Gt, CompareOp::Ge,
                         CompareOp::Match, CompareOp::NotMatch, CompareOp::Contains})
        if (compare_op_spelling(op) == spelling) return op;
    return std::unexpected(TranslateError::unsupported("the comparison " + std::string(spelling)));
}

Translated<std::string> written_query(const Query& query) {
    std::string text = unparse_query(query);
    auto again = parse_query_text(text);
    if (!again) return std::unexpected(unreadable(again.error()));
    if (!(*again == query))
        return std::unexpected(TranslateError::unsupported("a construct whose translation reads back as another query"));
    return text;
}

}  // namespace tolvo
