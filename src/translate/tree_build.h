#pragma once
// Query trees for the translators. The joins a source language writes
// (grouping, negation, AND and OR, comparisons) are made as tree nodes; a
// construct with no builder of its own is written as query text and read
// into its subtree. The language's own writer then places every
// parenthesis, so no sequence of tokens can read back as another construct.

#include <string>
#include <string_view>
#include <vector>

#include "core/syntax/ast.h"
#include "translate/translation.h"

namespace tolvo {

// Query text read into its tree: a condition, an operand, the stages of a
// pipeline (" | …", " @| …", read after a path), a whole query. An
// Unsupported error where the text reads as no such piece.
Translated<Condition> condition_tree(std::string_view text);
Translated<Expr> operand_tree(std::string_view text);
Translated<std::vector<Stage>> stages_tree(std::string_view stages);
Translated<Query> query_tree(std::string_view text);

Condition both(Condition left, Condition right);
Condition either(Condition left, Condition right);
Condition negated(Condition inner);
Condition constant(bool truth);
Condition compared(Expr left, CompareOp op, Expr right);
// The comparison operator the query language spells so ("=", "!=", "<", …).
Translated<CompareOp> compare_op_of(std::string_view spelling);

// The writer's text of the tree, read back and found to be that same tree.
// Unsupported where it reads as no query (too deep, say) or as another one.
Translated<std::string> written_query(const Query& query);

}  // namespace tolvo
