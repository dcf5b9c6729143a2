// Paths: unions of branches, branch heads, branches, the universal search,
// predicate and outer paths, scope paths, and path-pattern groups with
// their quantifiers.
#include "core/syntax/parse/pipeline_internal.h"

namespace tolvo {

namespace {

bool is_or_separator(const Parser& p) {
  const Token* t = p.peek();
  return t && (t->kind == TokenKind::PipePipe ||
               (t->kind == TokenKind::Name && !t->quoted && is_or_word(t->text)));
}

bool names_predicate_fragment(const Parser& p, std::size_t k) {
  const Token* t = p.peek_at(k);
  if (!t || t->kind != TokenKind::Name || t->quoted) return false;
  const Definition* d = p.definitions.find(t->text);
  return d && std::holds_alternative<PredicateFragmentBody>(d->body);
}

Status parse_branch_head(Parser& p, Query& q) {
  if (q.branches.empty() && p.paren_query_depth == 0 && p.next_is(TokenKind::Eq)) {
    p.advance();
    TOLVO_TRY(Expr head, parse_operand(p));
    Branch b;
    b.anchor.kind = AnchorKind::Caret;
    q.branches.push_back(std::move(b));
    q.stages.push_back(Stage{ExprStage{std::move(head)}});
    if (is_or_separator(p))
      return fail(
          "an expression head stands alone; it cannot join a union \u2014 pipe from it instead: "
          "'= expr | \u2026'");
    return {};
  }
  // A known predicate fragment at the head is met at step position, which
  // reports that nothing precedes it.
  if (p.next_is(TokenKind::Amp) && !names_predicate_fragment(p, 1)) return parse_head_fragment(p, q);
  TOLVO_TRY(Branch b, parse_branch(p));
  q.branches.push_back(std::move(b));
  return {};
}

bool ends_branch(const Parser& p, bool operator_ends) {
  const Token* t = p.peek();
  if (!t) return true;
  if (operator_ends && operator_follows(p)) return true;
  switch (t->kind) {
    case TokenKind::Pipe: case TokenKind::PipePipe: case TokenKind::RParen: case TokenKind::At:
    case TokenKind::Capsa: case TokenKind::Semi: case TokenKind::Correlate:
      return true;
    case TokenKind::Dollar: return p.group_depth == 0 && p.next_is(TokenKind::Pipe, 1);
    case TokenKind::ColonColon: case TokenKind::ColonColonColon: case TokenKind::SemiSemiSemi:
      return !starts_reference_hop(p);
    case TokenKind::Name: return !t->quoted && is_or_word(t->text);
    default: return false;
  }
}

bool starts_predicate_step(const Parser& p) {
  const Token* t = p.peek();
  if (!t) return false;
  switch (t->kind) {
    case TokenKind::Slash: case TokenKind::SlashSlash: case TokenKind::Backslash:
    case TokenKind::BackslashBackslash: case TokenKind::NextSibling: case TokenKind::PrevSibling:
    case TokenKind::FollowingSiblings: case TokenKind::PrecedingSiblings: case TokenKind::LParen:
    case TokenKind::ArrowOut: case TokenKind::ArrowIn: case TokenKind::DashDash:
    case TokenKind::ReverseResolve:
      return true;
    case TokenKind::ColonColon: return starts_reference_hop(p);
    default: return false;
  }
}

bool starts_scope_step(const Token* t) {
  if (!t) return false;
  switch (t->kind) {
    case TokenKind::Slash: case TokenKind::SlashSlash: case TokenKind::Backslash:
    case TokenKind::BackslashBackslash: case TokenKind::NextSibling: case TokenKind::PrevSibling:
    case TokenKind::FollowingSiblings: case TokenKind::PrecedingSiblings: case TokenKind::LParen:
    case TokenKind::ArrowOut: case TokenKind::ArrowIn: case TokenKind::DashDash:
      return true;
    default: return false;
  }
}

bool is_hop(const PathItem& item) { return item.is<Step>() || item.is<PathGroup>(); }

constexpr std::string_view kNoReach = "'*//' searches the whole arbor and takes no reach ('*//?', '*//!')";

Result<PathItem> parse_pattern_push(Parser& p) {
  std::string text = p.peek()->text;
  PatternPush push;
  if (text.size() > 1) push.name = text.substr(1);
  p.advance();
  p.advance();  // '('
  const std::size_t body_start = p.pos;
  {
    CounterScope group(p.group_depth, 0);
    std::optional<Query> body;
    {
      CounterScope paren(p.paren_query_depth, p.paren_query_depth + 1);
      TOLVO_TRY(body, speculate(p, Attempt::PushUnion, [&]() -> Result<Query> {
        TOLVO_TRY(Query q, parse_union(p));
        if (!p.next_is(TokenKind::RParen)) return fail("expected ')' to close a pattern push");
        return q;
      }));
    }
    if (body) {
      push.body = Box<Query>(std::move(*body));
    } else {
      p.pos = body_start;
      TOLVO_TRY(Expr e, parse_operand(p));
      push.body = Box<Expr>(std::move(e));
    }
  }
  TOLVO_CHECK(expect_kind(p, TokenKind::RParen, "')' to close a pattern push"));
  return PathItem{std::move(push)};
}

}  // namespace

Result<Query> parse_union(Parser& p) {
  DepthScope scope(p);
  TOLVO_CHECK(enter_level(p));
  Query q;
  TOLVO_CHECK(parse_branch_head(p, q));
  while (is_or_separator(p)) {
    if (!q.stages.empty() || !q.correlations.empty())
      return fail("a fragment carrying a pipeline or a correlation must stand alone, not in a union");
    p.advance();
    TOLVO_CHECK(parse_branch_head(p, q));
  }
  bool scalar = false;
  for (const Branch& b : q.branches) scalar = scalar || b.projection.has_value();
  for (const Stage& s : q.stages) scalar = scalar_after_stage(s, scalar);
  TOLVO_CHECK(parse_pipeline_stages(p, q.stages, scalar));
  return q;
}

Result<Branch> parse_branch(Parser& p, bool operator_ends) {
  PathAnchor anchor;
  std::vector<PathItem> items;
  if (p.next_is(TokenKind::Caret)) {
    p.advance();
    anchor.kind = AnchorKind::Caret;
  } else if (p.next_is_word("*") && p.next_is(TokenKind::SlashSlash, 1)) {
    p.advance();
    TOLVO_TRY(PathItem first, parse_step_nested(p));
    TOLVO_CHECK(check_universal_search(first));
    anchor.kind = AnchorKind::Caret;
    items.push_back(std::move(first));
  } else {
    TOLVO_TRY(auto found, parse_anchor(p));
    if (found) anchor = std::move(*found);
  }
  return parse_branch_path(p, std::move(anchor), std::move(items), std::nullopt, operator_ends);
}

Result<Branch> parse_branch_path(Parser& p, PathAnchor anchor, std::vector<PathItem> items,
                                 std::optional<Projection> projection, bool operator_ends) {
  Branch b;
  b.anchor = std::move(anchor);
  b.steps = std::move(items);
  if (projection) {
    b.projection = std::move(projection);
    return b;
  }
  while (!ends_branch(p, operator_ends)) {
    if (p.next_is(TokenKind::Amp)) {
      TOLVO_TRY(b.projection, splice_fragment(p, b.steps, false));
      if (b.projection) return b;
      continue;
    }
    TOLVO_TRY(PathItem item, parse_step_nested(p));
    b.steps.push_back(std::move(item));
  }
  TOLVO_TRY(b.projection, parse_projection(p));
  if (b.steps.empty() && !b.projection && b.anchor.kind == AnchorKind::Root)
    return fail("a query branch needs at least one step or a projection");
  return b;
}

Result<PathItem> parse_step_nested(Parser& p) {
  DepthScope scope(p);
  TOLVO_CHECK(enter_level(p));
  return parse_step(p);
}

Status check_universal_search(PathItem& item) {
  if (Step* step = item.as<Step>()) {
    if (step->axis.reach != Reach::None) return fail(std::string(kNoReach));
    step->axis.kind = AxisKind::Universal;
    return {};
  }
  PathGroup* group = item.as<PathGroup>();
  if (!group) return fail("'*//(\u2026)' takes name alternatives: each a single name or pattern");
  for (auto& alt : group->alternatives) {
    if (alt.size() != 1 || !alt[0].is<Step>())
      return fail("'*//(\u2026)' takes name alternatives: each a single name or pattern");
  }
  for (auto& alt : group->alternatives) {
    Step* step = alt[0].as<Step>();
    if (step->axis.reach != Reach::None) return fail(std::string(kNoReach));
    step->axis.kind = AxisKind::Universal;
  }
  return {};
}

Result<PathTail> parse_predicate_path(Parser& p, std::vector<PathItem> items) {
  PathTail tail;
  tail.items = std::move(items);
  while (starts_predicate_step(p)) {
    TOLVO_TRY(PathItem item, parse_step_nested(p));
    tail.items.push_back(std::move(item));
  }
  TOLVO_TRY(tail.projection, parse_projection(p));
  return tail;
}

Result<Expr> parse_outer_path(Parser& p) {
  Branch b;
  while (p.next_is(TokenKind::Slash) || p.next_is(TokenKind::SlashSlash)) {
    TOLVO_TRY(PathItem item, parse_step_nested(p));
    b.steps.push_back(std::move(item));
  }
  TOLVO_TRY(b.projection, parse_projection(p));
  return Expr{OuterExpr{Box<Branch>(std::move(b))}};
}

Result<std::optional<std::vector<PathItem>>> parse_arrow_scope(Parser& p) {
  if (p.next_is(TokenKind::ColonColon)) return std::optional<std::vector<PathItem>>();
  if (p.next_is(TokenKind::Caret)) p.advance();
  std::vector<PathItem> items;
  while (starts_scope_step(p.peek())) {
    TOLVO_TRY(PathItem item, parse_step_nested(p));
    items.push_back(std::move(item));
  }
  if (items.empty())
    return fail("the arrow's argument opens with a scope path ('/books/*', '//a') or with '::'");
  return std::optional<std::vector<PathItem>>(std::move(items));
}

// ---- path-pattern groups ------------------------------------------------------------

Result<PathItem> parse_path_group(Parser& p, std::optional<Axis> op) {
  DepthScope scope(p);
  TOLVO_CHECK(enter_level(p));
  PathGroup group;
  {
    p.advance();  // '('
    CounterScope depth(p.group_depth, p.group_depth + 1);
    for (;;) {
      std::vector<PathItem> alt;
      if (op) {
        const Token* t = p.peek();
        if (!t || (t->kind != TokenKind::Name && t->kind != TokenKind::Regex))
          return fail(
              "the operator before '(' distributes over name alternatives; write the strict form "
              "'(/p|/div)'");
        TOLVO_TRY(Matcher matcher, parse_name_test(p, op->kind));
        TOLVO_TRY(PathItem first, finish_step(p, *op, std::move(matcher)));
        alt.push_back(std::move(first));
      }
      while (!p.at_end() && !p.next_is(TokenKind::Pipe) && !p.next_is(TokenKind::RParen)) {
        const Token* t = p.peek();
        if (t->kind == TokenKind::Amp) {
          // What a spliced projection would mean inside an alternative is
          // not settled; the splice refuses it there.
          TOLVO_CHECK(splice_fragment(p, alt, true));
          continue;
        }
        if (t->kind == TokenKind::Name && !t->quoted && !t->text.empty() && t->text[0] == '.' &&
            p.next_is(TokenKind::LParen, 1)) {
          TOLVO_TRY(PathItem push, parse_pattern_push(p));
          alt.push_back(std::move(push));
          continue;
        }
        TOLVO_TRY(PathItem item, parse_step_nested(p));
        alt.push_back(std::move(item));
      }
      bool hop = false;
      for (const PathItem& item : alt) hop = hop || is_hop(item);
      if (!hop) return fail("a path-pattern alternative needs at least one hop");
      group.alternatives.push_back(std::move(alt));
      if (!p.next_is(TokenKind::Pipe)) break;
      p.advance();
    }
    if (!p.next_is(TokenKind::RParen)) return fail("expected '|' or ')' in a path-pattern group");
    p.advance();
  }
  TOLVO_TRY(auto quantifier, parse_quantifier(p));
  group.quantifier = quantifier.value_or(Quantifier::once());
  for (;;) {
    TOLVO_TRY(auto traits, parse_trait_selector(p));
    if (!traits) break;
    for (auto& g : *traits) group.traits.push_back(std::move(g));
  }
  TOLVO_TRY(group.predicates, parse_group_predicates(p));
  group.reach = parse_reach_mark(p);
  return PathItem{std::move(group)};
}

Result<std::optional<Quantifier>> parse_quantifier(Parser& p) {
  const Token* t = p.peek();
  if (!t) return std::optional<Quantifier>();
  if (t->kind == TokenKind::Quant) {
    if (t->max && *t->max < t->min)
      return fail("quantifier {" + std::to_string(t->min) + "," + std::to_string(*t->max) +
                  "} has max below min");
    Quantifier q{t->max, t->min};
    p.advance();
    return std::optional<Quantifier>(q);
  }
  if (t->kind == TokenKind::Name && !t->quoted && t->glued && (t->text == "*" || t->text == "+")) {
    Quantifier q{std::nullopt, t->text == "*" ? 0u : 1u};
    p.advance();
    return std::optional<Quantifier>(q);
  }
  return std::optional<Quantifier>();
}

Result<std::vector<Predicate>> parse_group_predicates(Parser& p) {
  std::vector<Predicate> predicates;
  while (p.next_is(TokenKind::LBracket)) {
    TOLVO_TRY(Predicate pr, parse_step_bracket(p));
    if (pr.positional())
      return fail(
          "a group takes expression predicates only (positional selection has no order across "
          "repetition tiers)");
    predicates.push_back(std::move(pr));
  }
  return predicates;
}

}  // namespace tolvo
