// The productions of the parser, shared between its source files. Not for
// use outside the parser and the unparser.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/syntax/ast.h"
#include "core/syntax/error.h"
#include "core/syntax/parse/parser.h"
#include "core/syntax/token.h"
#include "unicode/properties.h"

namespace tolvo {

template <class T>
using Result = std::expected<T, TolvoError>;
using Status = std::expected<void, TolvoError>;

inline std::unexpected<TolvoError> fail(std::string message) {
  return std::unexpected(parse_error(std::move(message)));
}

// Propagation: `TOLVO_TRY(auto x, f());` binds the value or returns the
// error; `TOLVO_CHECK(f());` for results without a value.
#define TOLVO_CONCAT2(a, b) a##b
#define TOLVO_CONCAT(a, b) TOLVO_CONCAT2(a, b)
#define TOLVO_TRY_IMPL(tmp, decl, expr)             \
  auto tmp = (expr);                                \
  if (!tmp) return std::unexpected(std::move(tmp.error())); \
  decl = std::move(*tmp)
#define TOLVO_TRY(decl, expr) TOLVO_TRY_IMPL(TOLVO_CONCAT(tolvo_try_, __LINE__), decl, expr)
#define TOLVO_CHECK(expr)                                              \
  do {                                                                 \
    auto tolvo_check_r = (expr);                                       \
    if (!tolvo_check_r) return std::unexpected(std::move(tolvo_check_r.error())); \
  } while (0)

// A regular expression written in the query as "(/…/)" must compile: one that does not is a
// mistake of the query, refused with the engine's reason (a pattern read from the data still
// matches nothing).
Status check_regex_literal(std::string_view pattern);

inline constexpr std::string_view kNestingMessage = "query nested more than 64 levels deep";

// Restores the nesting counter when a production ends, however it ends.
// Loops that build left-deep trees raise the counter once per operator and
// let this put it back, so a long chain counts toward the bound.
class DepthScope {
 public:
  explicit DepthScope(Parser& p) : p_(p), saved_(p.depth) {}
  ~DepthScope() { p_.depth = saved_; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;

 private:
  Parser& p_;
  std::size_t saved_;
};

// Raises the nesting counter by one; fails beyond the bound. The caller
// holds a DepthScope that lowers it again.
inline Status enter_level(Parser& p) {
  if (++p.depth > kMaxNesting) {
    ++p.depth_failures;
    return fail(std::string(kNestingMessage));
  }
  p.deepest = std::max(p.deepest, p.depth);
  return {};
}

// A definition body spliced at the current level brings the levels of its
// own tree: a chain of definitions, each invoking the one before, would
// otherwise build a tree as deep as the chain is long.
inline Status enter_spliced_levels(Parser& p, std::size_t levels) {
  if (p.depth + levels > kMaxNesting) {
    ++p.depth_failures;
    return fail(std::string(kNestingMessage));
  }
  p.deepest = std::max(p.deepest, p.depth + levels);
  return {};
}

// A nested parser's tree is spliced into its parent's.
inline void absorb_levels(Parser& parent, const Parser& nested) {
  parent.deepest = std::max(parent.deepest, nested.deepest);
}

// The speculative reads whose failures are remembered.
enum class Attempt : std::size_t { GroupPath, PushUnion, PairwiseKey };

// Runs one speculative read. Its ordinary failure gives none: the caller
// puts the cursor back and reads the other way; the failure is remembered
// by position and grammar state, so the same read is not tried again (with
// nested speculation, retrying would cost exponential time). A read that
// reaches the nesting bound ends the parse instead: the query is nested too
// deeply under one of its readings. So does a read refused by the bound on
// expanded nodes.
template <class F>
auto speculate(Parser& p, Attempt attempt, F&& read)
    -> Result<std::optional<typename decltype(read())::value_type>> {
  using T = typename decltype(read())::value_type;
  const std::array<std::size_t, 6> key{static_cast<std::size_t>(attempt), p.pos, p.group_depth,
                                       p.bracket_depth, p.paren_query_depth,
                                       p.command_args_depth};
  if (p.failed_attempts.count(key) != 0) return std::optional<T>();
  const std::size_t refusals = p.depth_failures;
  const std::size_t budget_refusals = p.expansion->refusals;
  auto result = read();
  if (result) return std::optional<T>(std::move(*result));
  if (p.depth_failures != refusals || p.expansion->refusals != budget_refusals)
    return std::unexpected(std::move(result.error()));
  p.failed_attempts.insert(key);
  return std::optional<T>();
}

// Restores a counter field on scope exit.
class CounterScope {
 public:
  CounterScope(std::size_t& field, std::size_t value) : field_(field), saved_(field) {
    field_ = value;
  }
  ~CounterScope() { field_ = saved_; }
  CounterScope(const CounterScope&) = delete;
  CounterScope& operator=(const CounterScope&) = delete;

 private:
  std::size_t& field_;
  std::size_t saved_;
};

Status expect_token(Parser& p, const Token& token, std::string_view what);
Status expect_kind(Parser& p, TokenKind kind, std::string_view what);

// Number readings shared by the productions.
// An optional '+' or '-', then ASCII digits only; none on overflow.
std::optional<std::int64_t> read_signed_int(std::string_view text);
// An optional '+', then ASCII digits only; none on overflow.
std::optional<std::uint64_t> read_unsigned_int(std::string_view text);
bool all_ascii_digits(std::string_view text);  // non-empty, digits only
// Splits at every "..".
std::vector<std::string> split_dots(std::string_view text);
// First character as a code point (0 for an empty text).
char32_t first_char(std::string_view text);
// The code points of a UTF-8 text.
std::u32string to_u32(std::string_view text);

bool is_or_word(std::string_view text);
bool is_and_word(std::string_view text);
bool is_not_word(std::string_view text);

// ---- operands (operand expressions, ranges, indexes) ----------------------
Result<Expr> parse_operand(Parser& p);
Result<Expr> parse_term(Parser& p);
Result<Expr> parse_guarded_term(Parser& p);
Result<Expr> parse_multiplicative_tail(Parser& p, Expr left);
Result<Expr> parse_additive_tail(Parser& p, Expr left);
Result<std::optional<Projection>> parse_projection(Parser& p);
std::optional<std::string> read_meta_key(Parser& p);
struct MarkAnchorForm {
  PathAnchor anchor;
  std::size_t tokens = 3;
};
std::optional<MarkAnchorForm> peek_mark_anchor(const Parser& p);
bool is_mark_name(std::string_view text);
bool starts_like_number(std::string_view text);
bool has_non_word_char(std::string_view text);
Result<Expr> parse_range(Parser& p, Expr start, std::vector<std::string> pieces);
Result<IndexPart> parse_index_part(Parser& p);

// ---- primary operands ------------------------------------------------------
Result<Expr> parse_primary(Parser& p);
bool starts_anchor(const Parser& p);
bool starts_reference_hop(const Parser& p);
bool is_identifier(std::string_view text);

// ---- collection literals ---------------------------------------------------
Result<std::pair<std::vector<Expr>, bool>> parse_list_items(Parser& p, bool bare_words_as_text);
Result<Command> parse_record(Parser& p);
Status parse_record_field(Parser& p, std::vector<CommandArg>& args, bool record_mode);
Result<CommandArg> parse_field_value(Parser& p);
Result<Expr> parse_table(Parser& p);
Result<std::vector<RowField>> parse_table_row(Parser& p);
Result<Expr> parse_record_array(Parser& p);

// ---- conditions -------------------------------------------------------------
Result<Predicate> parse_bracket_predicate(Parser& p);
// A bracket with group_depth set to 0 and bracket_depth raised around it.
Result<Predicate> parse_step_bracket(Parser& p);
Result<Condition> parse_or(Parser& p);
Result<Condition> parse_and(Parser& p);
Result<Condition> parse_not(Parser& p);
Result<Condition> parse_comparison(Parser& p);
Status check_retired_connective(Parser& p);
Result<Expr> parse_cond_expr(Parser& p);
// The branches of the conditional 'c ? a : b', entered on its '?'.
Result<Expr> parse_conditional(Parser& p, Condition c);
Result<Condition> parse_coalesce_tail(Parser& p, Condition first);
Status expect_spaced_colon(Parser& p, std::string_view what);
Expr condition_to_expr(Condition c);

// ---- paths, steps, groups, traits -------------------------------------------
Result<Query> parse_union(Parser& p);
// With `operator_ends`, an arithmetic or conditional operator ends the branch as the pipe does: the
// path after '|' may be the left operand of a value expression ('| /a/b + 1').
Result<Branch> parse_branch(Parser& p, bool operator_ends = false);
Result<Branch> parse_branch_path(Parser& p, PathAnchor anchor, std::vector<PathItem> items,
                                 std::optional<Projection> projection, bool operator_ends = false);
Result<PathItem> parse_step_nested(Parser& p);
struct PathTail {
  std::vector<PathItem> items;
  std::optional<Projection> projection;
};
Result<PathTail> parse_predicate_path(Parser& p, std::vector<PathItem> items);
Result<Expr> parse_outer_path(Parser& p);
Result<std::optional<std::vector<PathItem>>> parse_arrow_scope(Parser& p);
Status check_universal_search(PathItem& item);
Result<std::optional<PathAnchor>> parse_anchor(Parser& p);

Result<PathItem> parse_step(Parser& p);
Result<PathItem> finish_step(Parser& p, Axis axis, Matcher matcher);
Result<Matcher> parse_name_test(Parser& p, AxisKind axis);
Result<Matcher> matcher_from_name(std::string_view text, bool quoted);
Reach parse_reach_mark(Parser& p);
bool looks_like_label_selection(const Parser& p);

Result<PathItem> parse_path_group(Parser& p, std::optional<Axis> op);
Result<std::optional<Quantifier>> parse_quantifier(Parser& p);
Result<std::vector<Predicate>> parse_group_predicates(Parser& p);
// A step followed by a quantifier becomes a one-alternative group.
Result<PathItem> quantify_step(Parser& p, Step step);

Result<std::optional<NormalForm>> parse_trait_selector(Parser& p);
Result<LabelSelection> parse_label_selection(Parser& p);

// ---- pipelines and commands --------------------------------------------------
// The scalar mode after a stage, given the mode before it.
bool scalar_after_stage(const Stage& stage, bool scalar);
Result<InterpPiece> parse_interpolation_hole(Parser& p, std::string_view hole);
Status parse_pipeline_stages(Parser& p, std::vector<Stage>& stages, bool scalar);
Result<std::vector<Stage>> parse_expression_pipes(Parser& p);
Value word_literal(std::string_view text, bool quoted);
std::optional<std::string> retired_command_message(std::string_view name);
bool is_environment_command(std::string_view name);
Result<Command> parse_command_call(Parser& p, std::string name);
Result<Stage> check_command(Parser& p, Command command);
Result<Expr> parse_bare_command(Parser& p, std::string name);
// An '&name' where an operand, a branch head or a step stands.
Result<Expr> parse_operand_fragment(Parser& p);
// At branch head: may take over the union being built.
Status parse_head_fragment(Parser& p, Query& query);
// Mid-path: extends the items; gives the projection a spliced fragment
// ended in.
Result<std::optional<Projection>> splice_fragment(Parser& p, std::vector<PathItem>& items,
                                                  bool in_group);
// A parse error without a position gets the start of the token under the
// cursor (the last token when the cursor is past the end).
void place_parse_error(TolvoError& error, std::size_t pos, const std::vector<TokenSpan>* spans);

// ---- walks over the tree -----------------------------------------------------
// The largest N of a '$$N' reference, 0 when none.
std::uint64_t max_context_ref_in_item(const PathItem& item);
std::uint64_t max_context_ref_in_predicate(const Predicate& predicate);
std::uint64_t max_context_ref_in_stage(const Stage& stage);
bool item_reads_capsa(const PathItem& item);
bool predicate_reads_capsa(const Predicate& predicate);

}  // namespace tolvo
