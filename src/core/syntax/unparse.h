// The unparser: any node of the expression tree back into its one
// canonical query text. No operation fails.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/syntax/ast.h"

namespace tolvo {

// ---- expressions, conditions, values -------------------------------------------
std::string unparse_expr(const Expr& expr);
// As unparse_expr, except that a pipeline over the seed prints bare.
std::string unparse_operand(const Expr& expr);
std::string unparse_value(const Value& value);
std::string unparse_condition(const Condition& condition);
// A regular-expression literal (/body/flags); with `lift_flags` a leading
// "(?imsx)" group becomes the flags.
std::string unparse_regex(std::string_view pattern, bool lift_flags);
std::string unparse_recall(const RegisterRef& reg);
std::string unparse_projection(const Projection& projection);
std::string unparse_anchor(const PathAnchor& anchor);
std::string wrap_parens(std::string_view text);
// The text of a glob pattern: stars and quoted literal parts (*"ab"*).
std::string pattern_text(std::span<const PatternSegment> segments);

// Names: bare when they read back as one name, else quoted.
std::string quote_step_name(std::string_view name);
std::string quote_push_name(std::string_view name);
std::string quote_label(std::string_view name);

// ---- steps, paths, stages, queries ----------------------------------------------
std::string unparse_step(const PathItem& item);
// The label test of an edge step, in parentheses: groups joined by " && ",
// alternatives by " || ", a negated alternative with a leading "!".
std::string unparse_label_selection(const LabelSelection& alts);
std::string unparse_predicate(const Predicate& predicate);
std::string unparse_branch(const Branch& branch);
std::string unparse_union(const std::vector<Branch>& branches, bool paren_last);
std::string unparse_stage(const Stage& stage);
std::string unparse_pipeline(const std::vector<Stage>& stages);
std::string unparse_query(const Query& query);
std::string unparse_command_call(const Command& command);
std::string unparse_argument_list(const std::vector<CommandArg>& args);
std::string unparse_argument(const CommandArg& arg);

// The rendered arguments of a command paired with their arguments, as far
// as the shorter list goes, in two groups that keep their order: the
// options, which a call writes together as its last segment, and the rest.
struct CommandArgumentGroups {
  std::vector<std::pair<std::string, const CommandArg*>> options;
  std::vector<std::pair<std::string, const CommandArg*>> others;
};
CommandArgumentGroups split_command_arguments(const std::vector<std::string>& texts,
                                              const std::vector<CommandArg>& args);

}  // namespace tolvo
