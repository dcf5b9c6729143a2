// Trait filters `<a && !b>` and label selections `->(a && !b)`: a formula
// over names, brought into conjunctive normal form.
#include "core/syntax/parse/internal.h"

namespace tolvo {

namespace {

constexpr std::size_t kMaxClauses = 512;

struct Formula;
using FormulaBox = Box<Formula>;

struct Formula {
  enum class Kind : std::uint8_t { Label, Not, And, Or };
  Kind kind = Kind::Label;
  std::string name;   // Label
  FormulaBox left;    // Not: the operand; And, Or: the left side
  FormulaBox right;   // And, Or
  bool operator==(const Formula&) const = default;
};

Formula label(std::string name) { return Formula{Formula::Kind::Label, std::move(name), {}, {}}; }
Formula binary(Formula::Kind kind, Formula l, Formula r) {
  return Formula{kind, {}, std::move(l), std::move(r)};
}

// A dotted word counts as an operator only when the token after it is '!',
// '(' or a name.
bool dotted_operator_at(const Parser& p, bool (*is_word)(std::string_view)) {
  const Token* t = p.peek();
  if (!t || t->kind != TokenKind::Name || t->quoted || !is_word(t->text)) return false;
  const Token* next = p.peek_at(1);
  return next && (next->kind == TokenKind::Bang || next->kind == TokenKind::LParen ||
                  next->kind == TokenKind::Name);
}

// The three levels; nothing (an empty optional) where the text is no
// formula. Each operator and each nested level counts toward the nesting
// bound, so the formula stays shallow enough for the recursive walks below.
struct FormulaReader {
  Parser& p;
  bool label_mode;  // label selection: '|' also separates, names take no ':' segments

  using Read = Result<std::optional<Formula>>;

  Read or_level() {
    DepthScope scope(p);
    TOLVO_CHECK(enter_level(p));
    TOLVO_TRY(auto left, and_level());
    if (!left) return left;
    for (;;) {
      bool sep = p.next_is(TokenKind::PipePipe) || (label_mode && p.next_is(TokenKind::Pipe)) ||
                 dotted_operator_at(p, is_or_word);
      if (!sep) return left;
      TOLVO_CHECK(enter_level(p));
      p.advance();
      TOLVO_TRY(auto right, and_level());
      if (!right) return std::optional<Formula>();
      left = binary(Formula::Kind::Or, std::move(*left), std::move(*right));
    }
  }

  Read and_level() {
    DepthScope scope(p);
    TOLVO_TRY(auto left, atom());
    if (!left) return left;
    for (;;) {
      bool sep = p.next_is(TokenKind::AmpAmp) || dotted_operator_at(p, is_and_word);
      if (!sep) return left;
      TOLVO_CHECK(enter_level(p));
      p.advance();
      TOLVO_TRY(auto right, atom());
      if (!right) return std::optional<Formula>();
      left = binary(Formula::Kind::And, std::move(*left), std::move(*right));
    }
  }

  Read atom() {
    DepthScope scope(p);
    TOLVO_CHECK(enter_level(p));
    const Token* t = p.peek();
    if (!t) return std::optional<Formula>();
    if (t->kind == TokenKind::Bang || dotted_operator_at(p, is_not_word)) {
      p.advance();
      TOLVO_TRY(auto inner, atom());
      if (!inner) return inner;
      return std::optional<Formula>(Formula{Formula::Kind::Not, {}, std::move(*inner), {}});
    }
    if (t->kind == TokenKind::Name) {
      std::string name = t->text;
      p.advance();
      if (!label_mode) {
        while (p.next_is(TokenKind::Field) && p.next_is(TokenKind::Name, 1)) {
          name += ":" + p.peek_at(1)->text;
          p.advance();
          p.advance();
        }
      }
      return std::optional<Formula>(label(std::move(name)));
    }
    if (t->kind == TokenKind::LParen) {
      p.advance();
      TOLVO_TRY(auto inner, or_level());
      if (!inner || !p.next_is(TokenKind::RParen)) return std::optional<Formula>();
      p.advance();
      return inner;
    }
    return std::optional<Formula>();
  }
};

Formula negation_normal(const Formula& f, bool negate) {
  switch (f.kind) {
    case Formula::Kind::Not: return negation_normal(*f.left, !negate);
    case Formula::Kind::And:
    case Formula::Kind::Or: {
      Formula::Kind kind = f.kind;
      if (negate) kind = kind == Formula::Kind::And ? Formula::Kind::Or : Formula::Kind::And;
      return binary(kind, negation_normal(*f.left, negate), negation_normal(*f.right, negate));
    }
    case Formula::Kind::Label: break;
  }
  return label(negate ? "!" + f.name : f.name);
}

Result<NormalForm> conjunctive(const Formula& f) {
  NormalForm out;
  switch (f.kind) {
    case Formula::Kind::Label:
      out.push_back({f.name});
      break;
    case Formula::Kind::And: {
      TOLVO_TRY(NormalForm l, conjunctive(*f.left));
      TOLVO_TRY(NormalForm r, conjunctive(*f.right));
      out = std::move(l);
      for (auto& g : r) out.push_back(std::move(g));
      break;
    }
    case Formula::Kind::Or: {
      TOLVO_TRY(NormalForm l, conjunctive(*f.left));
      TOLVO_TRY(NormalForm r, conjunctive(*f.right));
      if (l.size() * r.size() > kMaxClauses)
        return fail("trait filter too complex: its normal form exceeds 512 clauses");
      for (const auto& g : l) {
        for (const auto& h : r) {
          std::vector<std::string> clause = g;
          clause.insert(clause.end(), h.begin(), h.end());
          out.push_back(std::move(clause));
        }
      }
      break;
    }
    case Formula::Kind::Not: break;  // gone after negation_normal
  }
  if (out.size() > kMaxClauses)
    return fail("trait filter too complex: its normal form exceeds 512 clauses");
  return out;
}

Result<NormalForm> to_normal_form(const Formula& f) {
  return conjunctive(negation_normal(f, false));
}

}  // namespace

Result<std::optional<NormalForm>> parse_trait_selector(Parser& p) {
  const Token* t = p.peek();
  if (!t || t->kind != TokenKind::Lt || t->spaced) return std::optional<NormalForm>();
  std::size_t start = p.pos;
  p.advance();
  FormulaReader reader{p, false};
  TOLVO_TRY(auto formula, reader.or_level());
  if (!formula || !p.next_is(TokenKind::Gt)) {
    p.pos = start;
    return std::optional<NormalForm>();
  }
  p.advance();
  TOLVO_TRY(NormalForm nf, to_normal_form(*formula));
  return std::optional<NormalForm>(std::move(nf));
}

Result<LabelSelection> parse_label_selection(Parser& p) {
  p.advance();  // '('
  FormulaReader reader{p, true};
  TOLVO_TRY(auto formula, reader.or_level());
  if (!formula)
    return fail("a label selection holds label names joined by '&&', '||' and '!': ->(a && !b)");
  if (!p.next_is(TokenKind::RParen)) return fail("expected ')' closing the label selection");
  p.advance();
  TOLVO_TRY(NormalForm nf, to_normal_form(*formula));
  LabelSelection selection;
  for (const auto& group : nf) {
    std::vector<LabelMatcher> matchers;
    for (const std::string& literal : group) {
      LabelMatcher lm;
      std::string_view text = literal;
      if (!text.empty() && text[0] == '!') {
        lm.negated = true;
        text.remove_prefix(1);
      }
      TOLVO_TRY(lm.matcher, matcher_from_name(text, false));
      matchers.push_back(std::move(lm));
    }
    selection.push_back(std::move(matchers));
  }
  return selection;
}

}  // namespace tolvo
