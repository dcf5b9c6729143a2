// Productions of pipelines, commands, definitions and fragment invocation
// that the parser's files share with each other. Not for use outside the
// parser.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/reflect/summaries.h"
#include "core/syntax/parse/internal.h"

namespace tolvo {

// ---- command checks ------------------------------------------------------------
// The checks every call gets once its operands are read.
Status check_call(const Command& command);
// A command after '@|' into its stage.
Result<Stage> check_aggregate_command(Command command);
// The scheme of decode and the fields of a record.
Status check_scheme_or_record(const Command& command);

// ---- pipelines -------------------------------------------------------------------
Result<Stage> parse_pipe_stage(Parser& p, bool scalar);
Result<Predicate> parse_stage_bracket(Parser& p);
Result<Stage> parse_map_stage(Parser& p);
Result<Stage> parse_expression_aggregate_stage(Parser& p);
// After '@|': a stage, a failure, or none when the tokens are not one of
// its forms (nothing consumed).
Result<std::optional<Stage>> parse_aggregate_push(Parser& p);
Result<Stage> parse_table_sigil_stage(Parser& p);
Result<Command> parse_command_head(Parser& p);
// The '|'-position forms that start with '.', '%' or '@'.
Result<Stage> parse_push_stage(Parser& p);
Result<Stage> parse_percent_stage(Parser& p);
Result<Stage> parse_at_stage(Parser& p);
bool operator_follows(const Parser& p);
bool opens_navigation(const Parser& p);
// Stage kinds a value pipe may not hold.
bool is_push_stage(const Stage& stage);
bool pushes_or_navigates(const Stage& stage);

// ---- definitions -----------------------------------------------------------------
// The cursor on an unquoted `word` ("def", "macro") followed by '&'.
bool at_statement(const Parser& p, std::string_view word);
Status parse_def_statement(Parser& p);
Status parse_macro_statement(Parser& p);
// A whole definitions file; a parse error gets the position of its token
// when `spans` is given.
Result<std::vector<Definition>> parse_definitions_file(std::span<const Token> tokens,
                                                       const std::vector<TokenSpan>* spans,
                                                       const MacroRunner* runner);
TolvoError fragment_body_error(std::string_view name, const TolvoError& inner);

struct ParamBindings {
  std::map<std::string, Expr> by_expression;
  std::map<std::string, Expr> by_value;
};
void substitute_params(Query& query, const ParamBindings& bindings);
void substitute_params(Stage& stage, const ParamBindings& bindings);
void substitute_params(PathItem& item, const ParamBindings& bindings);
void substitute_params(Predicate& predicate, const ParamBindings& bindings);
void substitute_params(Expr& expr, const ParamBindings& bindings);

// Records the size of a definition's body and the references to each of
// its parameters.
void measure_body(Definition& def);
// Charges an invocation's copy of a definition body, its arguments in place
// of the parameters, to the parse's bound on expanded nodes; refused past
// the bound. Called before anything is copied.
Status charge_expansion(Parser& p, const Definition& def, const std::vector<Expr>& args);

struct SplicedPath {
  std::vector<PathItem> items;
  std::optional<Projection> projection;
};
Result<SplicedPath> splice_navigation(Parser& p, std::string_view name,
                                      std::vector<Branch> branches,
                                      std::optional<Quantifier> repetition, bool in_group);

// ---- fragment references and invocation ---------------------------------------------
struct FragmentRef {
  std::string name;
  std::vector<Expr> args;
  bool data_aware = false;
  std::optional<char> repeat;
};
Result<FragmentRef> parse_fragment_ref(Parser& p);
// A reference with a copy of its definition.
struct Invocation {
  FragmentRef ref;
  Definition definition;
};
Result<Invocation> read_invocation(Parser& p);
// The '!' of the reference agrees with the definition.
Status check_data_mark(const Invocation& call);
Result<ParamBindings> bind_fragment_args(std::string_view name,
                                         const std::vector<std::string>& params,
                                         const std::vector<Expr>& args);
// At pipe position: '|' or '@|'.
Status splice_fragment_stages(Parser& p, std::string_view pipe, std::vector<Stage>& stages);

// ---- macro expansion ----------------------------------------------------------------
// The texts of the values the macro's body yields for these arguments.
Result<std::vector<std::string>> expand_macro(Parser& p, const Definition& def,
                                              const std::vector<Expr>& args);
// Joined for a stage position.
Result<std::string> expand_macro_text(Parser& p, const Definition& def,
                                      const std::vector<Expr>& args);
// Joined for a navigation position, where several branches are refused.
Result<std::string> expand_macro_path_text(Parser& p, const Definition& def,
                                           const std::vector<Expr>& args);
Result<std::vector<Token>> lex_expansion(std::string_view name, const std::string& text);
// A macro at a branch head or mid-path, its expansion read as a query.
Result<Query> expand_macro_in_path(Parser& p, const Definition& def, const std::vector<Expr>& args,
                                   bool at_head);
// Text a data-aware macro builds from document values may not start
// programs: no `sh`, no shell literal, no environment command.
Status check_trusted_expansion(const Definition& def, std::string_view text, const Expr& expr);
Status check_trusted_expansion(const Definition& def, std::string_view text,
                               const std::vector<Stage>& stages);

// ---- register bookkeeping of macro expansions ----------------------------------------
// The names the arguments mention (`mentioned_names`), with how many
// arguments mention each.
std::map<std::string, std::uint64_t> argument_registers(const std::vector<Expr>& args);
void record_macro_pushes(Parser& p, std::string_view macro,
                         const std::map<std::string, std::uint64_t>& argument_registers,
                         const RegisterUsage& expansion);
Status check_macro_captures(Parser& p, const Query& query);

}  // namespace tolvo
