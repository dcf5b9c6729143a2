#pragma once
// The pieces a translator builds its query tree from. What the source's own
// expression decides (grouping, negation, and/or, comparisons, the order of
// steps and predicates) is made as nodes; a fixed shape whose every part the
// translator chooses (one step, one stage, one value read) is read from its
// text into a subtree. The whole tree is then written by the query writer,
// so that no run of tokens can read back as another construct.

#include "core/syntax/ast.h"
#include "translate/translation.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

Condition any_of(Condition left, Condition right);
Condition all_of(Condition left, Condition right);
Condition negation(Condition inner);
Condition comparison(Expr left, CompareOp op, Expr right);
Condition holds(Expr value);
Condition truth(bool value);

Expr text_literal(std::string_view text);
Expr integer_literal(long long value);
// A condition used as a value, as "(condition)" writes it.
Expr parenthesized(Condition condition);

// Subtrees read from a fixed text: an operand ("::name", "(/re/)"), a
// condition, the steps of a path ("/a", "\\*", ">>b[2]"), the stages after a
// path ("@| count"). A text that reads as none is the translator's own
// fault, given as an Unsupported error naming it.
Translated<Expr> operand_of(std::string_view text);
// `left` compared as `rest` says ("== (/re/)", "!== \"text\""): the operator
// decides how the literal after it reads (a text after "==" is a pattern).
Translated<Condition> compared_with(Expr left, std::string_view rest);
Translated<Condition> condition_of(std::string_view text);
// An operand read as the left side of a comparison, where "(/" opens a path
// in parentheses rather than a regular expression.
Translated<Expr> left_operand_of(std::string_view text);
// A whole query read from its text.
Translated<Query> query_of(std::string_view text);
// The comparison operator the query language spells so ("=", "!=", "<", ...).
Translated<CompareOp> compare_op_of(std::string_view spelling);
Translated<std::vector<PathItem>> steps_of(std::string_view text);
Translated<std::vector<Stage>> stages_of(std::string_view text);

// The predicate after the last item of the steps (a step or a group).
void add_predicate(std::vector<PathItem>& steps, Predicate predicate);

// The refusal for a translation whose text the query parser does not read,
// given the parser's message.
TranslateError unread_translation(std::string_view why);

// Steps, values and stages a translator assembles into a whole answer.
Step child_step(std::string name);  // "/name", the name as it is
Step any_child();                   // "/*"
Predicate position_predicate(long long position);
Predicate slice_predicate(std::optional<long long> start, std::optional<long long> end);
// The steps with the predicate on their last step.
std::vector<PathItem> tested(std::vector<PathItem> steps, Predicate predicate);
// The node at the steps from the anchor, read as the projection says.
Expr node_at(std::vector<PathItem> steps, std::optional<Projection> projection = std::nullopt,
             AnchorKind anchor = AnchorKind::Root);
Projection property(std::optional<std::string> key = std::nullopt);  // "::", "::key"
Projection core_meta(std::string key);                               // ":::key"
Projection adapter_meta(std::string key);                            // "::::key"
Expr null_literal();
Expr bool_literal(bool value);
Expr coalesced(Expr value, Expr otherwise);          // "value ?? otherwise"
Expr chosen(Condition test, Expr then, Expr otherwise);  // "test ? then : otherwise"
Expr piped(Expr head, std::vector<Stage> stages);    // "head | stage ..."
InterpPiece text_piece(std::string text);
InterpPiece value_piece(Expr value);
Expr interpolated(std::vector<InterpPiece> pieces);
// A text that fails the run with the message where it is evaluated.
Expr failure(std::string message);
// A command's argument as the parser reads it: a literal as a constant.
CommandArg argument(Expr value);
Stage command_stage(std::string name, std::vector<CommandArg> args = {});    // "| name(args)"
Stage aggregate_stage(std::string name, std::vector<CommandArg> args = {});  // "@| name(args)"
Stage value_stage(Expr value);                                               // "| value"
// A query of one branch and its stages.
Query query_over(AnchorKind anchor, std::vector<PathItem> steps, std::vector<Stage> stages);

// The tree as the query writer writes it, checked to read back as itself;
// an Unsupported error where it reads as no query or as another one.
Translated<Translation> written(Query tree, Translation translation);

}  // namespace tolvo
