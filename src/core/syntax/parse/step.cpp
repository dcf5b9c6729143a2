// Steps and axes: one path item at the cursor, the name test after an
// operator, and everything that follows a step's matcher.
#include "core/syntax/lexer.h"
#include "core/syntax/parse/internal.h"
#include "core/syntax/unparse.h"
#include "core/text/regex.h"

namespace tolvo {

namespace {

Reach reach_from_char(char32_t c) {
  if (c == '?') return Reach::Question;
  if (c == '!') return Reach::Bang;
  return Reach::None;
}

bool single_hop(AxisKind k) {
  return k == AxisKind::Child || k == AxisKind::Parent || k == AxisKind::NextSibling ||
         k == AxisKind::PrevSibling || k == AxisKind::Out || k == AxisKind::In;
}

Result<Matcher> regex_matcher(const std::string& text) {
  auto compiled = Regex::compile(text);
  if (!compiled) return fail("bad regex '~(" + text + ")': " + compiled.error());
  Matcher m;
  m.kind = MatcherKind::Regex;
  m.text = text;
  m.regex = std::make_shared<const Regex>(std::move(*compiled));
  return m;
}

Result<PathItem> parse_mark(Parser& p) {
  const std::string text = p.peek()->text;
  if (text == ".") {
    p.advance();
    const Token* t = p.peek();
    if (t && t->kind == TokenKind::Name && t->quoted && t->glued) {
      std::string name = t->text;
      p.advance();
      return PathItem{Mark{std::move(name)}};
    }
    return PathItem{Mark{}};
  }
  std::string name = text.substr(1);
  char32_t c = first_char(name);
  bool letter = (c < 0x80 && is_alphabetic(c)) || (c > 0xA9 && is_alphabetic(c));
  if (!letter)
    return fail("a mark name starts with a letter ('.name'); quote any other ('.\"" + name +
                "\"'), and recall a position with ((.N))");
  p.advance();
  return PathItem{Mark{std::move(name)}};
}

Result<PathItem> parse_resolve_arrow(Parser& p, std::optional<std::string> property) {
  p.advance();  // '-->'
  Axis axis;
  axis.kind = AxisKind::Resolve;
  axis.property = std::move(property);
  if (const Token* t = p.peek(); t && t->kind == TokenKind::Name && !t->quoted) {
    axis.label = t->text;
    p.advance();
  }
  return finish_step(p, std::move(axis), Matcher::any());
}

Result<PathItem> parse_value_match_arrow(Parser& p, std::string property) {
  p.advance();  // '=>'
  if (!p.next_is(TokenKind::LParen))
    return fail(
        "the value match takes its argument in parentheses: '::a=>(/scope/*::b)' or '::a=>(::b)'");
  p.advance();
  Axis axis;
  axis.kind = AxisKind::ValueMatch;
  axis.property = std::move(property);
  TOLVO_TRY(axis.scope, parse_arrow_scope(p));
  if (!p.next_is(TokenKind::ColonColon))
    return fail("the value match names the property to compare after '::': '::a=>(/scope/*::b)'");
  p.advance();
  const Token* t = p.peek();
  if (!t || t->kind != TokenKind::Name || t->text == "*")
    return fail("the value match compares one named property ('::b')");
  axis.target = t->text;
  p.advance();
  if (!p.next_is(TokenKind::RParen)) return fail("expected ')' to close the value match's argument");
  p.advance();
  if (!axis.scope && p.bracket_depth > 0)
    return fail(
        "an unscoped value match '=>(::b)' is not allowed inside a predicate (it would walk the "
        "whole arbor per node); give it a scope, '=>(/path/*::b)'");
  return finish_step(p, std::move(axis), Matcher::any());
}

Result<PathItem> parse_reverse_arrow(Parser& p) {
  p.advance();  // '<--'
  Axis axis;
  axis.kind = AxisKind::ReverseResolve;
  if (const Token* t = p.peek(); t && t->kind == TokenKind::Name && !t->quoted) {
    axis.label = t->text;
    p.advance();
  }
  if (p.next_is(TokenKind::LParen)) {
    p.advance();
    // An empty argument is told apart from a scope that is missing.
    if (!p.next_is(TokenKind::RParen)) {
      TOLVO_TRY(axis.scope, parse_arrow_scope(p));
    }
    if (p.next_is(TokenKind::ColonColon)) {
      p.advance();
      const Token* t = p.peek();
      if (!t || t->kind != TokenKind::Name)
        return fail(
            "the reverse arrow's argument names a property after '::' ('<--(::y)', "
            "'<--(/scope/*::y)', '<--(/scope/*::*)')");
      if (t->is_word("*"))
        axis.property_any = true;
      else
        axis.property = t->text;
      p.advance();
    }
    if (!p.next_is(TokenKind::RParen))
      return fail("expected ')' to close the reverse arrow's argument");
    p.advance();
    if (!axis.scope && !axis.property && !axis.property_any)
      return fail(
          "'<--()' is empty: write '<--' for the whole arbor, '<--(::y)' for a property, or "
          "'<--(/scope/*)' for a scope");
    if (!axis.scope && axis.property_any)
      return fail("'<--(::*)' asks every property of every node: give it a scope, '<--(/path/*::*)'");
  }
  if (!axis.scope && p.bracket_depth > 0)
    return fail(
        "an unscoped reverse resolution '<--' is not allowed inside a predicate (it would walk "
        "the whole arbor per node); give it a scope, '<--(/path/*::y)', or use an incoming edge "
        "'<-'");
  return finish_step(p, std::move(axis), Matcher::any());
}

// The operator at the cursor as an axis; consumes it. Refusals consume the
// offending token first, so their position is the token after it.
Result<Axis> read_operator(Parser& p) {
  const Token* t = p.peek();
  Axis axis;
  if (!t) return fail("expected a navigation operator ('/', '//', '\\', \u2026)");
  const Token tok = *t;
  p.advance();
  switch (tok.kind) {
    case TokenKind::Slash: axis.kind = AxisKind::Child; break;
    case TokenKind::SlashSlash:
    case TokenKind::BackslashBackslash:
      axis.kind = tok.kind == TokenKind::SlashSlash ? AxisKind::Descendant : AxisKind::Ancestor;
      axis.reach = parse_reach_mark(p);
      break;
    case TokenKind::Backslash: axis.kind = AxisKind::Parent; break;
    case TokenKind::NextSibling: axis.kind = AxisKind::NextSibling; break;
    case TokenKind::PrevSibling: axis.kind = AxisKind::PrevSibling; break;
    case TokenKind::Gt:
    case TokenKind::Lt: {
      char c = tok.kind == TokenKind::Gt ? '>' : '<';
      if (tok.spaced) {
        std::string s(1, c);
        return fail("'" + s + "' followed by a space is the comparison; the sibling hop is glued "
                    "to its name: '" + s + "name' ('" + s + "*' for any)");
      }
      axis.kind = tok.kind == TokenKind::Gt ? AxisKind::NextSibling : AxisKind::PrevSibling;
      break;
    }
    case TokenKind::FollowingSiblings:
      axis.kind = AxisKind::FollowingSiblings;
      axis.reach = reach_from_char(tok.ch);
      break;
    case TokenKind::PrecedingSiblings:
      axis.kind = AxisKind::PrecedingSiblings;
      axis.reach = reach_from_char(tok.ch);
      break;
    case TokenKind::ArrowOut: axis.kind = AxisKind::Out; break;
    case TokenKind::ArrowIn: axis.kind = AxisKind::In; break;
    case TokenKind::DashDash: axis.kind = AxisKind::Both; break;
    case TokenKind::Field: {
      const Token* n = p.peek();
      std::string name = n && n->kind == TokenKind::Name ? n->text : "name";
      return fail("':" + name + "' reads a record's field; a node's property is '::" + name + "'");
    }
    case TokenKind::Name:
      return fail("expected a navigation operator before '" + tok.text +
                  "' (queries are root-anchored; start with '/', or open with an expression "
                  "head: '= expr')");
    default:
      return fail("expected a navigation operator ('/', '//', '\\', \u2026)");
  }
  return axis;
}

}  // namespace

Status check_regex_literal(std::string_view pattern) {
  auto compiled = Regex::compile(pattern);
  if (!compiled) return fail("bad regex '" + unparse_regex(pattern, true) + "': " + compiled.error());
  return {};
}

Reach parse_reach_mark(Parser& p) {
  if (p.next_is(TokenKind::Question)) {
    p.advance();
    return Reach::Question;
  }
  if (p.next_is(TokenKind::Bang)) {
    p.advance();
    return Reach::Bang;
  }
  return Reach::None;
}

Result<Matcher> matcher_from_name(std::string_view text, bool quoted) {
  if (quoted) return Matcher::name(std::string(text));
  if (text == "*") return Matcher::any();
  if (text.find('*') == std::string_view::npos) return Matcher::name(std::string(text));
  // The lexer admits only name characters in an unquoted word, of which the
  // star is the one wildcard, so every such glob compiles.
  Matcher m;
  m.kind = MatcherKind::Glob;
  m.text = std::string(text);
  std::string literal;
  for (char c : text) {
    if (c == '*') {
      if (!literal.empty()) m.glob.push_back(PatternSegment::literal(std::move(literal)));
      literal.clear();
      if (m.glob.empty() || !m.glob.back().star) m.glob.push_back(PatternSegment::wildcard());
    } else {
      literal.push_back(c);
    }
  }
  if (!literal.empty()) m.glob.push_back(PatternSegment::literal(std::move(literal)));
  return m;
}

Result<Matcher> parse_name_test(Parser& p, AxisKind axis) {
  const Token* t = p.peek();
  if (axis == AxisKind::Parent || axis == AxisKind::Ancestor) {
    bool takes = t && (t->kind == TokenKind::Lt || t->kind == TokenKind::Regex ||
                       t->kind == TokenKind::Name);
    if (!takes || (t->kind == TokenKind::Name && !t->quoted && is_or_word(t->text)))
      return Matcher::any();
  }
  if (t && t->kind == TokenKind::Lt) return Matcher::any();
  if (t && t->kind == TokenKind::Regex) {
    std::string text = t->text;
    p.advance();
    return regex_matcher(text);
  }
  if (t && t->kind == TokenKind::Name) {
    std::string text = t->text;
    bool quoted = t->quoted;
    p.advance();
    if (!quoted && text == "." && p.group_depth > 0) return Matcher::dot();
    return matcher_from_name(text, quoted);
  }
  p.advance();
  return fail("a navigation operator must be followed by a name");
}

Result<PathItem> finish_step(Parser& p, Axis axis, Matcher matcher) {
  Step step;
  step.axis = std::move(axis);
  step.matcher = std::move(matcher);
  for (;;) {
    TOLVO_TRY(auto traits, parse_trait_selector(p));
    if (!traits) break;
    for (auto& group : *traits) step.traits.push_back(std::move(group));
  }
  while (p.next_is(TokenKind::LBracket)) {
    TOLVO_TRY(Predicate pr, parse_step_bracket(p));
    step.predicates.push_back(std::move(pr));
  }
  if (p.next_is(TokenKind::Dollar) && !(p.group_depth == 0 && p.next_is(TokenKind::Pipe, 1))) {
    p.advance();
    step.leaf = true;
  }
  return PathItem{std::move(step)};
}

Result<PathItem> quantify_step(Parser& p, Step step) {
  TOLVO_TRY(auto quantifier, parse_quantifier(p));
  PathGroup group;
  group.quantifier = quantifier.value_or(Quantifier::once());
  group.alternatives.push_back({PathItem{std::move(step)}});
  TOLVO_TRY(group.predicates, parse_group_predicates(p));
  group.reach = parse_reach_mark(p);
  return PathItem{std::move(group)};
}

bool looks_like_label_selection(const Parser& p) {
  std::size_t depth = 0;
  for (std::size_t i = p.pos; i < p.tokens.size(); ++i) {
    const Token& t = p.tokens[i];
    if (t.kind == TokenKind::LParen) ++depth;
    if (t.kind == TokenKind::RParen && --depth == 0) return false;
    if (t.kind == TokenKind::Bang || t.kind == TokenKind::PipePipe || t.kind == TokenKind::AmpAmp)
      return true;
    if (t.kind == TokenKind::Name && !t.quoted && is_dotted_connective(t.text) &&
        i + 1 < p.tokens.size()) {
      TokenKind next = p.tokens[i + 1].kind;
      if (next == TokenKind::Bang || next == TokenKind::LParen || next == TokenKind::Name)
        return true;
    }
  }
  return false;
}

Result<PathItem> parse_step(Parser& p) {
  const Token* t = p.peek();
  if (t && t->kind == TokenKind::Name && !t->quoted && t->text.size() >= 1 && t->text[0] == '.' &&
      !(t->text.size() >= 2 && t->text[1] == '.') &&
      !(p.group_depth > 0 && p.next_is(TokenKind::LParen, 1)))
    return parse_mark(p);
  if (t && t->kind == TokenKind::ColonColon && p.next_is(TokenKind::Name, 1)) {
    const Token* arrow = p.peek_at(2);
    if (arrow && (arrow->kind == TokenKind::Resolve || arrow->kind == TokenKind::ValueMatch ||
                  arrow->kind == TokenKind::ReverseResolve)) {
      std::string property = p.peek_at(1)->text;
      p.advance();
      p.advance();
      if (arrow->kind == TokenKind::ReverseResolve)
        return fail(
            "a property before '<--' has no meaning: the property is the referring nodes' own and "
            "goes in the argument \u2014 write '<--(::" + property + ")', or '<--(/scope/*::" +
            property + ")' to bound the search");
      if (arrow->kind == TokenKind::Resolve) return parse_resolve_arrow(p, std::move(property));
      return parse_value_match_arrow(p, std::move(property));
    }
  }
  if (t && t->kind == TokenKind::Resolve) return parse_resolve_arrow(p, std::nullopt);
  if (t && t->kind == TokenKind::ReverseResolve) return parse_reverse_arrow(p);
  if (t && t->kind == TokenKind::LParen) return parse_path_group(p, std::nullopt);

  TOLVO_TRY(Axis axis, read_operator(p));
  if (p.next_is(TokenKind::Quant)) {
    if (!single_hop(axis.kind))
      return fail("a quantifier attaches to a single-hop operator or a parenthesized group");
    Step step;
    step.axis = std::move(axis);
    step.matcher = Matcher::dot();
    return quantify_step(p, std::move(step));
  }
  PathItem item;
  if (p.next_is(TokenKind::LParen)) {
    bool edge = axis.kind == AxisKind::Out || axis.kind == AxisKind::In || axis.kind == AxisKind::Both;
    if (!edge || !looks_like_label_selection(p)) return parse_path_group(p, std::move(axis));
    TOLVO_TRY(LabelSelection alts, parse_label_selection(p));
    TOLVO_TRY(item, finish_step(p, std::move(axis), Matcher::any()));
    item.as<Step>()->alts = std::move(alts);
  } else {
    TOLVO_TRY(Matcher matcher, parse_name_test(p, axis.kind));
    TOLVO_TRY(item, finish_step(p, std::move(axis), std::move(matcher)));
  }
  if (p.next_is(TokenKind::Quant)) return quantify_step(p, std::move(*item.as<Step>()));
  return item;
}

}  // namespace tolvo
