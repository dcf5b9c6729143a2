#include "translate/query_tree.h"

#include "core/syntax/parse/parser.h"
#include "core/syntax/unparse.h"

#include <memory>
#include <string>

namespace tolvo {

namespace {

TranslateError misread(std::string_view text, const TolvoError& error) {
    return TranslateError::unsupported("a construct whose translation reads as no query (" + std::string(text) +
                                       ": " + error.display() + ")");
}

TranslateError misread(std::string_view text) {
    return TranslateError::unsupported("a construct whose translation reads as no query (" + std::string(text) + ")");
}

// The one predicate condition of "/*[text]".
Translated<Condition> predicate_of(std::string_view text) {
    const std::string query = "/*[" + std::string(text) + "]";
    auto tree = parse_query_text(query);
    if (!tree) return std::unexpected(misread(query, tree.error()));
    if (tree->branches.size() != 1 || tree->branches[0].steps.size() != 1 || !tree->stages.empty())
        return std::unexpected(misread(query));
    const Step* step = tree->branches[0].steps[0].as<Step>();
    if (!step || step->predicates.size() != 1 || !step->predicates[0].condition())
        return std::unexpected(misread(query));
    return std::move(*tree->branches[0].steps[0].as<Step>()->predicates[0].condition());
}

}  // namespace

namespace {

// a op (b op c) as (a op b) op c, which reads the same, left to right, and
// is how the query reads a chain written without parentheses.
template <class Join>
Condition chained(Condition left, Condition right) {
    while (Join* inner = right.as<Join>()) {
        Condition rest = std::move(*inner->right);
        left = Condition{Join{std::move(left), std::move(*inner->left)}};
        right = std::move(rest);
    }
    return {Join{std::move(left), std::move(right)}};
}

}  // namespace

Condition any_of(Condition left, Condition right) { return chained<OrCond>(std::move(left), std::move(right)); }
Condition all_of(Condition left, Condition right) { return chained<AndCond>(std::move(left), std::move(right)); }
Condition negation(Condition inner) { return {NotCond{std::move(inner)}}; }
Condition comparison(Expr left, CompareOp op, Expr right) { return {CompareCond{std::move(left), std::move(right), op}}; }
Condition holds(Expr value) { return {ValueCond{std::move(value)}}; }
Condition truth(bool value) { return holds(Expr::literal(Value::make_bool(value))); }

Expr text_literal(std::string_view text) { return Expr::literal(Value::make_text(text)); }
Expr integer_literal(long long value) { return Expr::literal(Value::make_int(value)); }
Expr parenthesized(Condition condition) { return {ParensExpr{std::move(condition)}}; }

Translated<Expr> operand_of(std::string_view text) {
    // After a comparison's operator, where "(/" opens a regular expression.
    auto condition = predicate_of(":: = " + std::string(text));
    if (!condition) return std::unexpected(condition.error());
    CompareCond* compared = condition->as<CompareCond>();
    if (!compared) return std::unexpected(misread(text));
    return std::move(compared->right);
}

Translated<Condition> compared_with(Expr left, std::string_view rest) {
    auto condition = predicate_of(":: " + std::string(rest));
    if (!condition) return std::unexpected(condition.error());
    CompareCond* compared = condition->as<CompareCond>();
    if (!compared) return std::unexpected(misread(rest));
    compared->left = std::move(left);
    return condition;
}

Translated<Condition> condition_of(std::string_view text) { return predicate_of(text); }

Translated<Expr> left_operand_of(std::string_view text) {
    // Alone in a predicate a number would read as a position.
    auto condition = predicate_of(std::string(text) + " != null");
    if (!condition) return std::unexpected(condition.error());
    CompareCond* compared = condition->as<CompareCond>();
    if (!compared) return std::unexpected(misread(text));
    return std::move(compared->left);
}

Translated<Query> query_of(std::string_view text) {
    auto tree = parse_query_text(text);
    if (!tree) return std::unexpected(unread_translation(tree.error().display()));
    return std::move(*tree);
}

Translated<CompareOp> compare_op_of(std::string_view spelling) {
    for (CompareOp op : {CompareOp::Eq, CompareOp::Ne, CompareOp::Lt, CompareOp::Le, CompareOp::Gt, CompareOp::Ge,
                         CompareOp::Match, CompareOp::NotMatch, CompareOp::Contains})
        if (compare_op_spelling(op) == spelling) return op;
    return std::unexpected(TranslateError::unsupported("the comparison " + std::string(spelling)));
}

Translated<std::vector<PathItem>> steps_of(std::string_view text) {
    const std::string query = "^" + std::string(text);
    auto tree = parse_query_text(query);
    if (!tree) return std::unexpected(misread(query, tree.error()));
    if (tree->branches.size() != 1 || !tree->stages.empty() || tree->branches[0].projection)
        return std::unexpected(misread(query));
    return std::move(tree->branches[0].steps);
}

Translated<std::vector<Stage>> stages_of(std::string_view text) {
    const std::string query = "^ " + std::string(text);
    auto tree = parse_query_text(query);
    if (!tree) return std::unexpected(misread(query, tree.error()));
    if (tree->branches.size() != 1 || !tree->branches[0].steps.empty()) return std::unexpected(misread(query));
    return std::move(tree->stages);
}

void add_predicate(std::vector<PathItem>& steps, Predicate predicate) {
    if (steps.empty()) return;
    PathItem& last = steps.back();
    if (Step* step = last.as<Step>()) {
        step->predicates.push_back(std::move(predicate));
    } else if (PathGroup* group = last.as<PathGroup>()) {
        group->predicates.push_back(std::move(predicate));
    }
}

Step child_step(std::string name) {
    Step step;
    step.matcher = Matcher::name(std::move(name));
    return step;
}

Step any_child() { return Step{}; }

Predicate position_predicate(long long position) { return {static_cast<std::int64_t>(position)}; }

Predicate slice_predicate(std::optional<long long> start, std::optional<long long> end) {
    return {PredicateSlice{start, end}};
}

std::vector<PathItem> tested(std::vector<PathItem> steps, Predicate predicate) {
    add_predicate(steps, std::move(predicate));
    return steps;
}

Expr node_at(std::vector<PathItem> steps, std::optional<Projection> projection, AnchorKind anchor) {
    Branch branch;
    branch.projection = std::move(projection);
    branch.anchor.kind = anchor;
    branch.steps = std::move(steps);
    return {PathExpr{std::move(branch)}};
}

Projection property(std::optional<std::string> key) { return {ProjectionKind::Property, std::move(key)}; }
Projection core_meta(std::string key) { return {ProjectionKind::CoreMeta, std::move(key)}; }
Projection adapter_meta(std::string key) { return {ProjectionKind::AdapterMeta, std::move(key)}; }

Expr null_literal() { return Expr::literal(Value::null()); }
Expr bool_literal(bool value) { return Expr::literal(Value::make_bool(value)); }

Expr coalesced(Expr value, Expr otherwise) { return {CoalesceExpr{std::move(value), std::move(otherwise)}}; }

Expr chosen(Condition test, Expr then, Expr otherwise) {
    return {CondExpr{std::move(test), std::move(then), std::move(otherwise)}};
}

Expr piped(Expr head, std::vector<Stage> stages) {
    // A head that is itself piped reads on into these stages.
    if (PipedExpr* inner = head.as<PipedExpr>()) {
        for (Stage& stage : stages) inner->stages.push_back(std::move(stage));
        return head;
    }
    return {PipedExpr{std::move(head), std::move(stages)}};
}

InterpPiece text_piece(std::string text) {
    InterpPiece piece;
    piece.text = std::move(text);
    return piece;
}

InterpPiece value_piece(Expr value) {
    InterpPiece piece;
    piece.kind = InterpPieceKind::Value;
    piece.expr = std::move(value);
    return piece;
}

Expr interpolated(std::vector<InterpPiece> pieces) { return {InterpExpr{std::move(pieces)}}; }

Expr failure(std::string message) {
    InterpPiece piece;
    piece.kind = InterpPieceKind::Strict;
    piece.expr = null_literal();
    if (!message.empty()) piece.message = std::move(message);
    return interpolated({std::move(piece)});
}

CommandArg argument(Expr value) {
    if (LiteralExpr* literal = value.as<LiteralExpr>()) return {ArgLiteral{std::move(literal->value)}};
    return {ArgExpr{std::move(value)}};
}

Stage command_stage(std::string name, std::vector<CommandArg> args) {
    return {CmdStage{Command{std::move(name), std::move(args)}}};
}

Stage aggregate_stage(std::string name, std::vector<CommandArg> args) {
    return {AggStage{Command{std::move(name), std::move(args)}}};
}

Stage value_stage(Expr value) { return {ExprStage{std::move(value)}}; }

Query query_over(AnchorKind anchor, std::vector<PathItem> steps, std::vector<Stage> stages) {
    Branch branch;
    branch.anchor.kind = anchor;
    branch.steps = std::move(steps);
    Query query;
    query.branches.push_back(std::move(branch));
    query.stages = std::move(stages);
    return query;
}

TranslateError unread_translation(std::string_view why) {
    // Each group of the source may take more than one level of the query's.
    if (why.find("nested more than") != std::string_view::npos)
        return TranslateError::unsupported("nested deeper than its translation may be");
    return TranslateError::unsupported("a construct whose translation reads as no query (" + std::string(why) + ")");
}

Translated<Translation> written(Query tree, Translation translation) {
    translation.text = unparse_query(tree);
    auto back = parse_query_text(translation.text);
    if (!back) return std::unexpected(unread_translation(back.error().display()));
    if (!(*back == tree))
        return std::unexpected(TranslateError::unsupported("a construct whose translation reads back as another query"));
    translation.tree = std::make_shared<const Query>(std::move(tree));
    return translation;
}

}  // namespace tolvo
