// The parser: tokens of one query into its expression tree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <set>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/syntax/ast.h"
#include "core/syntax/error.h"
#include "core/syntax/macro_runner.h"
#include "core/syntax/token.h"

namespace tolvo {

class Adapter;

// The deepest accepted nesting of guarded productions; the next level fails
// with "query nested more than 64 levels deep".
inline constexpr std::size_t kMaxNesting = 64;

// The nodes the fragment and macro invocations of one parse may copy in,
// nested texts included; the invocation that would pass it is refused, so
// a few chained definitions cannot build a tree that exhausts memory.
inline constexpr std::size_t kMaxExpandedNodes = 250000;

// What the invocations of one parse have copied so far. Nested parsers
// share their parent's, so that their copies count toward the same bound.
struct ExpansionBudget {
  std::size_t nodes = 0;
  std::size_t refusals = 0;  // how often the bound refused an invocation
};

// A register that a macro expansion's body pushes without being passed it.
struct MacroPush {
  std::string macro;
  std::string register_name;
  std::uint64_t pushes = 0;
  std::uint64_t body_recalls = 0;
};

// What a `def` or `macro` statement holds, by kind.
struct QueryFragmentBody {  // 0: a def whose body is a chain
  Query query;
};
struct PipelineFragmentBody {  // 1: a def whose body starts with '|' or '@'
  std::vector<Stage> stages;
};
struct PredicateFragmentBody {  // 2: a def whose body starts with '['
  std::vector<Predicate> predicates;
};
struct MacroBody {  // 3: a macro statement
  Query query;
};
using DefinitionBody =
    std::variant<QueryFragmentBody, PipelineFragmentBody, PredicateFragmentBody, MacroBody>;

struct Definition {
  std::string name;
  DefinitionBody body;
  std::vector<std::string> params;  // without their '$'
  std::optional<std::string> rest;  // a macro's trailing '@rest'
  bool data_aware = false;          // macro &name! …
  // The nesting levels a `def` body's tree holds, counted from its
  // statement; an invocation splices that tree one level deeper for each.
  std::size_t levels = 0;
  // The nodes of the body's tree (with the invocations inside it already
  // expanded), and how often each of `params` is referenced in it: what an
  // invocation copies, known before it copies.
  std::size_t nodes = 0;
  std::vector<std::size_t> param_uses;
};

// The definitions a parse knows, in the order they were made, found by name
// through an index. Copies, and the tables of the definitions made before
// one, share one store; a table that adds to a store it shares, or to more
// of a store than it shows, takes a store of its own first.
class DefinitionTable {
 public:
  DefinitionTable() = default;
  DefinitionTable(std::vector<Definition> definitions);  // the first of a name counts
  // The first definition of that name; nullptr when there is none.
  const Definition* find(std::string_view name) const;
  // The definitions made before the first one of that name (all of them
  // when there is none).
  DefinitionTable before(std::string_view name) const;
  void add(Definition definition);
  std::vector<Definition> release() &&;

 private:
  struct Store;
  std::shared_ptr<Store> store_;
  std::size_t size_ = 0;
};

// The state of one parse. Nested texts (fragment bodies, macro expansions,
// interpolation holes) get a parser of their own, one level deeper.
struct Parser {
  DefinitionTable definitions;
  std::vector<std::string> body_params;
  std::span<const Token> tokens;
  std::size_t pos = 0;
  std::shared_ptr<Adapter> adapter;
  // Runs macro bodies at parse time; none when the parse may run no query.
  const MacroRunner* macro_runner = nullptr;
  // Path-pattern groups open at the current bracket level: while non-zero a
  // '|' separates alternatives.
  std::size_t group_depth = 0;
  std::size_t bracket_depth = 0;  // predicate brackets open
  std::size_t depth = 0;          // the nesting counter of the guard
  // The deepest level the tree read so far reaches: the guard's levels and
  // those of the definition bodies spliced into it.
  std::size_t deepest = 0;
  std::size_t paren_query_depth = 0;
  std::size_t command_args_depth = 0;
  std::vector<MacroPush> macro_pushes;

  // Speculative reads that failed, by production, position and the
  // counters that steer the grammar; reading again where a read already
  // failed would make nested speculation cost exponential time.
  std::set<std::array<std::size_t, 6>> failed_attempts;
  std::size_t depth_failures = 0;  // how often the nesting bound refused
  std::shared_ptr<ExpansionBudget> expansion = std::make_shared<ExpansionBudget>();

  const Token* peek() const { return peek_at(0); }
  const Token* peek_at(std::size_t k) const {
    return pos + k < tokens.size() ? &tokens[pos + k] : nullptr;
  }
  void advance() {
    if (pos < tokens.size()) ++pos;
  }
  bool at_end() const { return pos >= tokens.size(); }
  // The token at pos + k is of this kind.
  bool next_is(TokenKind kind, std::size_t k = 0) const {
    const Token* t = peek_at(k);
    return t && t->kind == kind;
  }
  // The token at pos + k is an unquoted Name with exactly this text.
  bool next_is_word(std::string_view word, std::size_t k = 0) const {
    const Token* t = peek_at(k);
    return t && t->is_word(word);
  }
};

// Parses a query over its tokens. `spans` (when given, of the same length)
// lets a parse error carry the position of the token that failed.
std::expected<Query, TolvoError> parse_tokens(std::span<const Token> tokens,
                                              const std::vector<TokenSpan>* spans,
                                              std::vector<Definition> definitions,
                                              std::shared_ptr<Adapter> adapter,
                                              const MacroRunner* macro_runner = nullptr);

// Lexes and parses a query text with no definitions and no adapter; parse
// errors carry their position.
std::expected<Query, TolvoError> parse_query_text(std::string_view text);

// The whole grammar of a query over the parser's tokens, with the final
// checks.
std::expected<Query, TolvoError> parse_query(Parser& parser);

// One union with its pipeline, followed by its joins.
std::expected<Query, TolvoError> parse_chain(Parser& parser);

// A fresh parser for a nested token list, one nesting level deeper than the
// parent; fails when that is beyond the bound.
std::expected<Parser, TolvoError> nested_parser(const Parser& parent,
                                                std::span<const Token> tokens,
                                                DefinitionTable definitions);

// A whole text read as one scope path (the part of a locator after '!').
std::expected<std::vector<PathItem>, TolvoError> parse_scope_path(std::string_view text);

// The 18 dotted connectives (".and.", ".или.", ".not.", …).
bool is_dotted_connective(std::string_view text);

// Whether the expression reads the capsa (registers, topic, captures,
// ordinal, the served node, or a path anchored at the capsa), itself or in
// a sub-expression.
bool expr_reads_capsa(const Expr& expr);

// Moves every join condition that is not a positional selection from a
// step's predicates to `target`, both in order.
void extract_join_conditions(std::vector<Predicate>& predicates, std::vector<Predicate>& target);

// Errors of nested texts.
TolvoError interpolation_error(std::string_view hole, const TolvoError& inner);

}  // namespace tolvo
