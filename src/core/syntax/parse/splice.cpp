// Fragments and macros invoked in paths: at the head of a branch, where a
// whole query fragment can be taken over, and mid-path, where only plain
// navigation splices and a predicate fragment refines the item before it.
#include "core/syntax/parse/pipeline_internal.h"

namespace tolvo {

namespace {

constexpr std::string_view kTrailingTrait =
    "a fragment does not take a trailing trait selector; put the trait inside a definition: 'def "
    "&errs: /entry<error> ;'";

bool plain_root(const Branch& b) { return b.anchor.kind == AnchorKind::Root && !b.anchor.node; }

bool any_projection(const std::vector<Branch>& branches) {
  return std::any_of(branches.begin(), branches.end(),
                     [](const Branch& b) { return b.projection.has_value(); });
}

// No pipeline, no join, every branch from the plain root, and no
// projection on a union.
bool plain_navigation(const Query& q) {
  return q.stages.empty() && q.correlations.empty() &&
         std::all_of(q.branches.begin(), q.branches.end(), plain_root) &&
         (q.branches.size() == 1 || !any_projection(q.branches));
}

bool is_glued_repeat_word(const Token* t) {
  return t && t->kind == TokenKind::Name && !t->quoted && t->glued && (t->text == "*" || t->text == "+");
}

bool continues_walk(const Parser& p) {
  const Token* t = p.peek();
  if (!t) return false;
  switch (t->kind) {
    case TokenKind::Slash: case TokenKind::SlashSlash: case TokenKind::Backslash:
    case TokenKind::BackslashBackslash: case TokenKind::ColonColon: case TokenKind::ColonColonColon:
    case TokenKind::SemiSemiSemi: case TokenKind::LParen: case TokenKind::ArrowOut:
    case TokenKind::ArrowIn: case TokenKind::DashDash: case TokenKind::Amp:
      return true;
    default:
      return false;
  }
}

// The tokens after a head invocation that make it the start of a path.
bool splice_continues_path(const Parser& p) {
  const Token* t = p.peek();
  if (!t) return false;
  switch (t->kind) {
    case TokenKind::Gt: case TokenKind::NextSibling: case TokenKind::PrevSibling: case TokenKind::Lt:
    case TokenKind::LBracket: case TokenKind::Quant:
      return true;
    default:
      return continues_walk(p) || is_glued_repeat_word(t);
  }
}

std::optional<Quantifier> repetition_of(const FragmentRef& ref) {
  if (!ref.repeat) return std::nullopt;
  return Quantifier{std::nullopt, *ref.repeat == '*' ? 0u : 1u};
}

bool is_plain_union_group(const std::vector<PathItem>& items) {
  if (items.size() != 1) return false;
  const PathGroup* g = items[0].as<PathGroup>();
  return g && g->quantifier == Quantifier::once() && g->predicates.empty() && g->traits.empty() &&
         g->reach == Reach::None;
}

bool trait_selector_follows(const Parser& p) {
  if (!p.next_is(TokenKind::Lt) || !p.next_is(TokenKind::Name, 1) || !p.next_is(TokenKind::Gt, 2))
    return false;
  const Token* after = p.peek_at(3);
  return !after || (after->kind != TokenKind::Name && after->kind != TokenKind::Regex);
}

Result<Query> query_body(Parser& p, const Invocation& call, bool at_head) {
  if (call.definition.body.index() == 0) {
    TOLVO_TRY(ParamBindings bindings,
              bind_fragment_args(call.ref.name, call.definition.params, call.ref.args));
    Query body = std::get<QueryFragmentBody>(call.definition.body).query;
    substitute_params(body, bindings);
    return body;
  }
  return expand_macro_in_path(p, call.definition, call.ref.args, at_head);
}

// A query fragment's body at a branch head: spliced as the start of a new
// branch, or taken over whole.
Status take_over_body(Parser& p, const std::string& name, Query body,
                      std::optional<Quantifier> repetition, Query& q) {
  const bool plain = plain_navigation(body);
  if (repetition && !plain)
    return fail("fragment '&" + name +
                "' carries a pipeline, a correlation, or an anchor; a quantifier cannot ride it "
                "\u2014 quantify plain navigation");
  if (plain && (body.branches.size() == 1 || repetition || splice_continues_path(p))) {
    TOLVO_TRY(SplicedPath spliced,
              splice_navigation(p, name, std::move(body.branches), repetition, false));
    TOLVO_TRY(Branch b, parse_branch_path(p, PathAnchor{}, std::move(spliced.items),
                                          std::move(spliced.projection)));
    q.branches.push_back(std::move(b));
    return {};
  }
  const bool carries = !body.stages.empty() || !body.correlations.empty();
  if (carries && !q.branches.empty())
    return fail("a fragment carrying a pipeline or a correlation must stand alone, not in a union");
  for (Branch& b : body.branches) q.branches.push_back(std::move(b));
  if (!body.stages.empty()) {
    q.join_at = body.join_at + q.stages.size();
    for (Stage& s : body.stages) q.stages.push_back(std::move(s));
  }
  for (Query& j : body.correlations) q.correlations.push_back(std::move(j));
  if (p.next_is(TokenKind::LBracket))
    return fail("a fragment carrying a pipeline, a correlation, or an anchor does not take trailing "
                "predicates; refine it with a pipeline filter: '&name | [cond]'");
  if (p.next_is(TokenKind::ColonColon) || p.next_is(TokenKind::ColonColonColon) ||
      p.next_is(TokenKind::SemiSemiSemi))
    return fail("a fragment carrying a pipeline, a correlation, or an anchor does not take a "
                "trailing projection; project it through the pipe: '&name | ::key'");
  if (p.next_is(TokenKind::Lt)) return fail(std::string(kTrailingTrait));
  return {};
}

Status apply_predicates(std::string_view name, std::vector<Predicate> predicates,
                        std::vector<PathItem>& items) {
  const std::string n(name);
  if (items.empty())
    return fail("the predicate fragment '&" + n +
                "' refines the step before it; nothing precedes it here \u2014 walk first ('/div&" +
                n + "')");
  PathItem& last = items.back();
  if (Step* s = last.as<Step>()) {
    for (Predicate& pr : predicates) s->predicates.push_back(std::move(pr));
    return {};
  }
  if (PathGroup* g = last.as<PathGroup>()) {
    for (const Predicate& pr : predicates)
      if (pr.positional())
        return fail(
            "a group takes expression predicates only (positional selection has no order across "
            "repetition tiers)");
    for (Predicate& pr : predicates) g->predicates.push_back(std::move(pr));
    return {};
  }
  return fail("the predicate fragment '&" + n +
              "' refines a hop or a group; a mark or a push takes no predicates");
}

Status apply_predicate_fragment(Parser& p, const Invocation& call, std::vector<PathItem>& items) {
  const std::string& name = call.ref.name;
  if (call.ref.repeat)
    return fail("the predicate fragment '&" + name +
                "' refines what precedes it; a quantifier cannot ride it");
  TOLVO_TRY(ParamBindings bindings, bind_fragment_args(name, call.definition.params, call.ref.args));
  std::vector<Predicate> predicates = std::get<PredicateFragmentBody>(call.definition.body).predicates;
  for (Predicate& pr : predicates)
    if (!pr.positional()) substitute_params(pr, bindings);
  TOLVO_CHECK(apply_predicates(name, std::move(predicates), items));
  while (p.next_is(TokenKind::LBracket)) {
    TOLVO_TRY(Predicate more, parse_step_bracket(p));
    std::vector<Predicate> one;
    one.push_back(std::move(more));
    TOLVO_CHECK(apply_predicates(name, std::move(one), items));
  }
  return {};
}

}  // namespace

Result<SplicedPath> splice_navigation(Parser& p, std::string_view name, std::vector<Branch> branches,
                                      std::optional<Quantifier> repetition, bool in_group) {
  const std::string n(name);
  SplicedPath out;
  if (branches.size() == 1) {
    out.items = std::move(branches[0].steps);
    out.projection = std::move(branches[0].projection);
  } else {
    if (any_projection(branches))
      return fail("fragment '&" + n +
                  "' is a projected union; it splices whole at branch head, not inside a walk");
    PathGroup group;
    for (Branch& b : branches) group.alternatives.push_back(std::move(b.steps));
    out.items.push_back(PathItem{std::move(group)});
  }
  if (!repetition) {
    TOLVO_TRY(repetition, parse_quantifier(p));
  }
  if (repetition || p.next_is(TokenKind::LBracket)) {
    if (out.projection)
      return fail("fragment '&" + n +
                  "' ends in a projection; refinement cannot follow it \u2014 refine through the "
                  "pipe instead");
    TOLVO_TRY(std::vector<Predicate> predicates, parse_group_predicates(p));
    Reach reach = Reach::None;
    if (p.next_is(TokenKind::Question)) {
      p.advance();
      reach = Reach::Question;
    } else if (p.next_is(TokenKind::Bang)) {
      p.advance();
      reach = Reach::Bang;
    }
    if (is_plain_union_group(out.items)) {
      PathGroup& g = *out.items[0].as<PathGroup>();
      g.quantifier = repetition.value_or(Quantifier::once());
      g.predicates = std::move(predicates);
      g.reach = reach;
    } else {
      PathGroup g;
      g.quantifier = repetition.value_or(Quantifier::once());
      g.alternatives.push_back(std::move(out.items));
      g.predicates = std::move(predicates);
      g.reach = reach;
      out.items.clear();
      out.items.push_back(PathItem{std::move(g)});
    }
  } else if (out.projection && (in_group || continues_walk(p))) {
    if (in_group)
      return fail("fragment '&" + n +
                  "' ends in a projection; a group alternative walks on \u2014 invoke it where the "
                  "branch ends");
    return fail("fragment '&" + n +
                "' ends in a projection; navigation cannot continue past it \u2014 invoke it where "
                "the branch ends");
  }
  if (trait_selector_follows(p)) return fail(std::string(kTrailingTrait));
  return out;
}

Status parse_head_fragment(Parser& p, Query& q) {
  TOLVO_TRY(Invocation call, read_invocation(p));
  const std::string& name = call.ref.name;
  TOLVO_CHECK(check_data_mark(call));
  switch (call.definition.body.index()) {
    case 1:
      return fail("'&" + name + "' is a pipeline fragment; invoke it after a pipe");
    case 2:
      return fail("'&" + name + "' is a predicate fragment; it refines the step before it ('/div&" +
                  name + "') or reads as a condition ('[&" + name + "]')");
    default: {
      TOLVO_TRY(Query body, query_body(p, call, true));
      return take_over_body(p, name, std::move(body), repetition_of(call.ref), q);
    }
  }
}

Result<std::optional<Projection>> splice_fragment(Parser& p, std::vector<PathItem>& items,
                                                  bool in_group) {
  using Found = std::optional<Projection>;
  TOLVO_TRY(Invocation call, read_invocation(p));
  const std::string& name = call.ref.name;
  TOLVO_CHECK(check_data_mark(call));
  const std::string pipeline_message =
      "fragment '&" + name +
      "' carries a pipeline; a pipe leaves navigation \u2014 invoke it at branch head or as a "
      "pipeline command, not inside a walk";
  switch (call.definition.body.index()) {
    case 1:
      return fail(pipeline_message);
    case 2:
      TOLVO_CHECK(apply_predicate_fragment(p, call, items));
      return Found();
    default:
      break;
  }
  TOLVO_TRY(Query body, query_body(p, call, false));
  if (!body.correlations.empty())
    return fail("fragment '&" + name + "' carries a correlation; a chain splices at driver position only");
  if (!body.stages.empty()) return fail(pipeline_message);
  if (!std::all_of(body.branches.begin(), body.branches.end(), plain_root))
    return fail("fragment '&" + name +
                "' re-anchors; mid-path splicing continues the walk \u2014 invoke it at branch head");
  TOLVO_TRY(SplicedPath spliced,
            splice_navigation(p, name, std::move(body.branches), repetition_of(call.ref), in_group));
  for (PathItem& item : spliced.items) items.push_back(std::move(item));
  return Found(std::move(spliced.projection));
}

}  // namespace tolvo
