// Conditions: bracketed predicates, the connective levels, comparisons and
// their pattern forms, and the condition expression above them (coalesce,
// conditional, value match).
#include "core/syntax/parse/internal.h"
#include "core/syntax/unparse.h"

namespace tolvo {

namespace {

bool is_or_connective(const Token* t) {
  return t && (t->kind == TokenKind::PipePipe ||
               (t->kind == TokenKind::Name && !t->quoted && is_or_word(t->text)));
}
bool is_and_connective(const Token* t) {
  return t && (t->kind == TokenKind::AmpAmp ||
               (t->kind == TokenKind::Name && !t->quoted && is_and_word(t->text)));
}
bool is_not_connective(const Token* t) {
  return t && (t->kind == TokenKind::Bang ||
               (t->kind == TokenKind::Name && !t->quoted && is_not_word(t->text)));
}

std::optional<CompareOp> dotted_comparison(std::string_view w) {
  if (w == ".lt." || w == ".inf." || w == ".minor." || w == ".menor." || w == ".менее." ||
      w == ".μικρότερο." || w == ".μικροτερο.")
    return CompareOp::Lt;
  if (w == ".le." || w == ".nonsup." || w == ".nomayor." || w == ".nonmaior." || w == ".τοπολύ." ||
      w == ".τοπολυ." || w == ".неболее.")
    return CompareOp::Le;
  if (w == ".gt." || w == ".sup." || w == ".maior." || w == ".mayor." || w == ".более." ||
      w == ".μεγαλύτερο." || w == ".μεγαλυτερο.")
    return CompareOp::Gt;
  if (w == ".ge." || w == ".noninf." || w == ".nomenor." || w == ".nonminor." || w == ".неменее." ||
      w == ".τουλάχιστον." || w == ".τουλαχιστον.")
    return CompareOp::Ge;
  return std::nullopt;
}

Status check_angle_spacing(const Token& t, char c) {
  std::string s(1, c);
  if (!t.spaced)
    return fail("'" + s + "' glued to what follows is the sibling hop; the comparison is spaced: '::x " +
                s + " 3'");
  if (!t.before)
    return fail("'" + s + "' is an operator and takes a space on both sides: write ' " + s +
                " ' (the sibling hop is glued to its name: '" + s + "name')");
  return {};
}

// The outcome of the pattern scan after =, !=, == or !==: a finished
// pattern, or nothing (rewind: an ordinary right operand follows).
Result<std::optional<Expr>> scan_pattern(Parser& p, CompareOp op) {
  bool plain = op == CompareOp::Eq || op == CompareOp::Ne;
  if (plain && p.next_is(TokenKind::Regex))
    return fail(op == CompareOp::Eq
                    ? "'= (/\u2026/)' is retired: the pattern comparison is '== (/\u2026/)'"
                    : "'!= (/\u2026/)' is retired: the pattern comparison is '!== (/\u2026/)'");
  const std::size_t start = p.pos;
  std::vector<PatternSegment> segments;
  std::size_t stars = 0;
  std::size_t literals = 0;
  const Token* stop = nullptr;
  for (;;) {
    const Token* t = p.peek();
    if (!t) break;
    if (!segments.empty()) {
      if (t->kind == TokenKind::Interp)
        return fail(
            "a pattern segment must be a literal string \u2014 an interpolated \"${...}\" hole "
            "cannot glob; use == with a path for a dynamic pattern");
      if (t->kind != TokenKind::Name || !t->glued) {
        stop = t;
        break;
      }
    }
    if (t->kind == TokenKind::Name && !t->quoted) {
      // The lexer keeps '*x' and '**' as one word: glued to a segment it
      // can only be a malformed glob.
      if (!segments.empty() && t->text.size() > 1 && t->text[0] == '*')
        return fail("a pattern segment must be a quoted string or the glob star");
      if (t->text != "*" || (!segments.empty() && segments.back().star)) {
        stop = t;
        break;
      }
      segments.push_back(PatternSegment::wildcard());
      ++stars;
    } else if (t->kind == TokenKind::Name) {
      if (!segments.empty() && !segments.back().star) {
        stop = t;
        break;
      }
      segments.push_back(PatternSegment::literal(t->text));
      ++literals;
    } else {
      stop = t;
      break;
    }
    p.advance();
  }
  bool formed = false;
  if (stars > 0 && literals > 0) {
    if (stop && stop->kind == TokenKind::Name && stop->glued)
      return fail("a pattern segment must be a quoted string or the glob star");
    formed = true;
  } else if (stars == 1 && literals == 0 && segments.size() == 1) {
    return fail(
        "a lone '*' is not a pattern \u2014 attach it to a string (*\"...\"*, \"...\"*), quote it "
        "('*') to compare against the literal star, or test existence with the bare key");
  } else if (!plain && literals == 1 && stars == 0) {
    bool longer = stop && stop->kind == TokenKind::Name &&
                  (stop->glued || (!stop->quoted && (stop->text == "*" || stop->text == "+" ||
                                                     stop->text == "-" || stop->text == "div" ||
                                                     stop->text == "mod")));
    formed = !longer;
  }
  if (!formed) {
    p.pos = start;
    return std::optional<Expr>();
  }
  Expr pattern{PatternExpr{std::move(segments)}};
  if (op == CompareOp::Eq)
    return fail("a pattern literal after '=' is retired: the pattern comparison is '==' ('== " +
                unparse_expr(pattern) + "')");
  if (op == CompareOp::Ne)
    return fail("a pattern literal after '!=' is retired: the pattern comparison is '!==' ('!== " +
                unparse_expr(pattern) + "')");
  return std::optional<Expr>(std::move(pattern));
}

Condition value_condition(Expr e) { return Condition{ValueCond{std::move(e)}}; }

// An operand of '||', '&&' or '!' that is a parenthesised condition is that
// condition itself: '(a && b) || c' is the tree of 'a && b || c', so the
// parentheses the unparser adds read back as the tree they show.
Condition condition_grouped(Condition c) {
  if (ValueCond* v = c.as<ValueCond>()) {
    if (ParensExpr* parens = v->expr.as<ParensExpr>()) return std::move(*parens->condition);
  }
  return c;
}

constexpr std::string_view kQuestionSpacing =
    "'?' is an operator and takes a space on both sides: write ' ? '";

Result<Expr> parse_value_match(Parser& p, Condition subject_condition) {
  ValueCond* subject = subject_condition.as<ValueCond>();
  if (!subject)
    return fail(
        "the value match compares a VALUE: '(x ?= k ? r : else)'                      \u2014 a "
        "boolean condition belongs to the plain conditional");
  MatchExpr match;
  match.subject = std::move(subject->expr);
  for (;;) {
    bool regex = false;
    Expr key;
    if (const Token* t = p.peek(); t && t->kind == TokenKind::Regex) {
      TOLVO_CHECK(check_regex_literal(t->text));
      key = Expr::literal(Value::make_text(t->text));
      regex = true;
      p.advance();
    } else {
      TOLVO_TRY(key, parse_operand(p));
    }
    const Token* q = p.peek();
    if (!q || q->kind != TokenKind::Question) {
      if (regex)
        return fail(
            "a value match needs a final else after its regex arm: '(x ?= (/re/) ? r : else)'");
      if (match.arms.empty())
        return fail("a value match needs at least one arm:                      '(x ?= k ? r : else)'");
      match.otherwise = std::move(key);
      return Expr{std::move(match)};
    }
    if (!q->spaced) return fail(std::string(kQuestionSpacing));
    p.advance();
    TOLVO_TRY(Expr result, parse_operand(p));
    TOLVO_CHECK(expect_spaced_colon(p, "':' after a value-match arm"));
    match.arms.push_back(MatchArm{std::move(key), regex, std::move(result)});
  }
}

}  // namespace

Expr condition_to_expr(Condition c) {
  if (ValueCond* v = c.as<ValueCond>()) return std::move(v->expr);
  return Expr{ParensExpr{std::move(c)}};
}

Result<Predicate> parse_bracket_predicate(Parser& p) {
  p.advance();  // '['
  const Token* t = p.peek();
  if (t && t->kind == TokenKind::Name && !t->quoted && p.next_is(TokenKind::RBracket, 1)) {
    const std::string& word = t->text;
    if (auto n = read_signed_int(word)) {
      p.advance();
      p.advance();
      return Predicate{*n};
    }
    std::string_view digits = word;
    if (!digits.empty() && digits[0] == '-') digits.remove_prefix(1);
    if (all_ascii_digits(digits)) return fail("positional index [" + word + "] is out of range");
    std::size_t at = word.find("..");
    if (at != std::string::npos) {
      std::string_view start = std::string_view(word).substr(0, at);
      std::string_view end = std::string_view(word).substr(at + 2);
      auto s = start.empty() ? std::optional<std::int64_t>(0) : read_signed_int(start);
      auto e = end.empty() ? std::optional<std::int64_t>(0) : read_signed_int(end);
      if (s && e) {
        p.advance();
        p.advance();
        PredicateSlice slice;
        if (!start.empty()) slice.start = *s;
        if (!end.empty()) slice.end = *e;
        return Predicate{slice};
      }
    }
  }
  TOLVO_TRY(Condition c, parse_or(p));
  TOLVO_CHECK(expect_kind(p, TokenKind::RBracket, "']' to close a predicate (')' for the '(?' spelling)"));
  return Predicate{std::move(c)};
}

Result<Predicate> parse_step_bracket(Parser& p) {
  CounterScope group(p.group_depth, 0);
  CounterScope bracket(p.bracket_depth, p.bracket_depth + 1);
  DepthScope scope(p);
  TOLVO_CHECK(enter_level(p));
  return parse_bracket_predicate(p);
}

Status check_retired_connective(Parser& p) {
  const Token* t = p.peek();
  if (!t || t->kind != TokenKind::Name || t->quoted) return {};
  if (t->text == "and") return fail("the bare word 'and' is retired: write '&&' (or the dotted '.and.')");
  if (t->text == "or") return fail("the bare word 'or' is retired: write '||' (or the dotted '.or.')");
  if (t->text == "not") return fail("the bare word 'not' is retired: write '!' (or the dotted '.not.')");
  return {};
}

Result<Condition> parse_or(Parser& p) {
  DepthScope scope(p);
  TOLVO_TRY(Condition result, parse_and(p));
  TOLVO_CHECK(check_retired_connective(p));
  while (is_or_connective(p.peek())) {
    TOLVO_CHECK(enter_level(p));
    p.advance();
    TOLVO_TRY(Condition right, parse_and(p));
    TOLVO_CHECK(check_retired_connective(p));
    result = Condition{OrCond{condition_grouped(std::move(result)), condition_grouped(std::move(right))}};
  }
  return result;
}

Result<Condition> parse_and(Parser& p) {
  DepthScope scope(p);
  TOLVO_TRY(Condition result, parse_not(p));
  while (is_and_connective(p.peek())) {
    TOLVO_CHECK(enter_level(p));
    p.advance();
    TOLVO_TRY(Condition right, parse_not(p));
    result = Condition{AndCond{condition_grouped(std::move(result)), condition_grouped(std::move(right))}};
  }
  return result;
}

Result<Condition> parse_not(Parser& p) {
  TOLVO_CHECK(check_retired_connective(p));
  DepthScope scope(p);
  TOLVO_CHECK(enter_level(p));
  if (is_not_connective(p.peek())) {
    p.advance();
    TOLVO_TRY(Condition inner, parse_not(p));
    return Condition{NotCond{condition_grouped(std::move(inner))}};
  }
  return parse_comparison(p);
}

Result<Condition> parse_comparison(Parser& p) {
  TOLVO_TRY(Expr left, parse_operand(p));
  const Token* t = p.peek();
  if (!t) return value_condition(std::move(left));
  std::optional<CompareOp> op;
  bool pattern_scan = false;
  switch (t->kind) {
    case TokenKind::Gt:
      TOLVO_CHECK(check_angle_spacing(*t, '>'));
      op = CompareOp::Gt;
      break;
    case TokenKind::Lt:
      TOLVO_CHECK(check_angle_spacing(*t, '<'));
      op = CompareOp::Lt;
      break;
    case TokenKind::Le: op = CompareOp::Le; break;
    case TokenKind::Ge: op = CompareOp::Ge; break;
    case TokenKind::Contains: op = CompareOp::Contains; break;
    case TokenKind::Eq: op = CompareOp::Eq; pattern_scan = true; break;
    case TokenKind::Ne: op = CompareOp::Ne; pattern_scan = true; break;
    case TokenKind::MatchEq: op = CompareOp::Match; pattern_scan = true; break;
    case TokenKind::NotMatchEq: op = CompareOp::NotMatch; pattern_scan = true; break;
    case TokenKind::Name:
      if (!t->quoted) op = dotted_comparison(t->text);
      break;
    default: break;
  }
  if (!op) return value_condition(std::move(left));
  p.advance();
  if (pattern_scan) {
    TOLVO_TRY(auto pattern, scan_pattern(p, *op));
    if (pattern) {
      CompareOp glob_op = *op == CompareOp::Match ? CompareOp::Eq : CompareOp::Ne;
      return Condition{CompareCond{std::move(left), std::move(*pattern), glob_op}};
    }
  }
  TOLVO_TRY(Expr right, parse_operand(p));
  return Condition{CompareCond{std::move(left), std::move(right), *op}};
}

Result<Expr> parse_cond_expr(Parser& p) {
  DepthScope scope(p);
  TOLVO_CHECK(enter_level(p));
  TOLVO_TRY(Condition c, parse_or(p));
  TOLVO_TRY(c, parse_coalesce_tail(p, std::move(c)));
  const Token* t = p.peek();
  if (t && t->kind == TokenKind::Question) return parse_conditional(p, std::move(c));
  if (t && t->kind == TokenKind::QuestionEq) {
    p.advance();
    return parse_value_match(p, std::move(c));
  }
  return condition_to_expr(std::move(c));
}

Result<Expr> parse_conditional(Parser& p, Condition c) {
  if (!p.peek()->spaced) return fail(std::string(kQuestionSpacing));
  p.advance();
  TOLVO_TRY(Expr then, parse_cond_expr(p));
  TOLVO_CHECK(expect_spaced_colon(p, "':' between the conditional's branches"));
  TOLVO_TRY(Expr otherwise, parse_cond_expr(p));
  return Expr{CondExpr{std::move(c), std::move(then), std::move(otherwise)}};
}

Result<Condition> parse_coalesce_tail(Parser& p, Condition first) {
  if (!p.next_is(TokenKind::Coalesce)) return first;
  DepthScope scope(p);
  TOLVO_CHECK(enter_level(p));
  p.advance();
  TOLVO_TRY(Condition r, parse_or(p));
  TOLVO_TRY(r, parse_coalesce_tail(p, std::move(r)));
  return value_condition(
      Expr{CoalesceExpr{condition_to_expr(std::move(first)), condition_to_expr(std::move(r))}});
}

Status expect_spaced_colon(Parser& p, std::string_view what) {
  const Token* t = p.peek();
  if (t && t->kind == TokenKind::Colon && t->spaced) {
    p.advance();
    return {};
  }
  if (t && (t->kind == TokenKind::Colon || t->kind == TokenKind::Field))
    return fail("':' is an operator and takes a space on both sides: write ' : '");
  return fail("expected " + std::string(what));
}

}  // namespace tolvo
