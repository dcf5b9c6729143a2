// Operand expressions: the arithmetic ladder, terms and their postfixes,
// projections, the mark-anchor lookahead, ranges and indexes.
#include <algorithm>

#include "core/syntax/lexer.h"
#include "core/syntax/parse/internal.h"
#include "core/syntax/unparse.h"

namespace tolvo {

namespace {

bool token_is_unquoted_name(const Token* t) { return t && t->kind == TokenKind::Name && !t->quoted; }

std::optional<ArithOp> multiplicative_op(const Token* t) {
  if (!token_is_unquoted_name(t)) return std::nullopt;
  if (t->text == "*") return ArithOp::Mul;
  if (t->text == "x") return ArithOp::MatMul;
  if (t->text == "div") return ArithOp::Div;
  if (t->text == "idiv") return ArithOp::IDiv;
  if (t->text == "mod") return ArithOp::Mod;
  return std::nullopt;
}

std::string spacing_message(char c) {
  return std::string("'") + c + "' is an operator and takes a space on both sides: write ' " + c +
         " '";
}

// The pieces after the first ".." of a glued range word, when the word is
// one: an integer start, then one or two pieces, each empty or an integer.
std::optional<std::pair<std::int64_t, std::vector<std::string>>> glued_range(std::string_view text) {
  std::size_t at = text.find("..");
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  auto start = read_signed_int(text.substr(0, at));
  if (!start) return std::nullopt;
  std::vector<std::string> pieces = split_dots(text.substr(at + 2));
  if (pieces.size() > 2) return std::nullopt;
  for (const std::string& piece : pieces)
    if (!piece.empty() && !read_signed_int(piece)) return std::nullopt;
  return std::make_pair(*start, std::move(pieces));
}

bool is_node_path_without_projection(const Expr& e) {
  if (const PathExpr* path = e.as<PathExpr>()) return !path->branch.projection;
  return false;
}

bool peer_reg_base_ok(const Expr& e) {
  if (is_node_path_without_projection(e)) return true;
  if (const ContextExpr* c = e.as<ContextExpr>()) return !c->projection;
  if (const OuterExpr* o = e.as<OuterExpr>()) return !o->branch->projection;
  return false;
}

RegisterRef register_from_capsa_text(std::string_view text) {
  if (text == ".") return RegisterRef::newest();
  if (text == "@.") return RegisterRef::of(RegisterForm::Values);
  if (text == "%.") return RegisterRef::of(RegisterForm::Fields);
  if (text == "%%.") return RegisterRef::of(RegisterForm::AllFields);
  std::string_view rest = text.substr(1);
  if (auto n = read_unsigned_int(rest)) return RegisterRef::at(*n);
  return RegisterRef::named(std::string(rest));
}

Result<Expr> parse_postfixes(Parser& p, Expr base) {
  DepthScope scope(p);
  if (const Token* t = p.peek(); t && t->kind == TokenKind::Capsa) {
    if (!peer_reg_base_ok(base))
      return fail("':" + t->text +
                  "' reads the register of the capsa standing at a node: write it after a node "
                  "path (<-link:" + t->text + ", \\/*:" + t->text + ")");
    RegisterRef reg = register_from_capsa_text(t->text);
    p.advance();
    base = Expr{PeerRegExpr{std::move(base), std::move(reg)}};
  }
  for (;;) {
    const Token* t = p.peek();
    if (!t) break;
    if (t->kind == TokenKind::LBracket) {
      ExprKind k = base.kind();
      if (k == ExprKind::Pattern || k == ExprKind::Path || k == ExprKind::Context) break;
      TOLVO_CHECK(enter_level(p));
      p.advance();
      TOLVO_TRY(IndexPart first, parse_index_part(p));
      std::optional<IndexPart> second;
      if (p.next_is(TokenKind::Comma) || p.next_is(TokenKind::Semi)) {
        p.advance();
        TOLVO_TRY(second, parse_index_part(p));
      }
      TOLVO_CHECK(expect_kind(p, TokenKind::RBracket, "']' to close the index"));
      base = Expr{IndexExpr{std::move(base), std::move(first), std::move(second)}};
    } else if (t->kind == TokenKind::Field) {
      TOLVO_CHECK(enter_level(p));
      p.advance();
      const Token* name = p.peek();
      if (!name || name->kind != TokenKind::Name) return fail("expected a field name after ':'");
      std::string text = name->text;
      p.advance();
      if (is_node_path_without_projection(base))
        return fail("':" + text + "' reads a record's field; a node's property is '::" + text +
                    "'");
      base = Expr{FieldExpr{std::move(base), std::move(text)}};
    } else {
      break;
    }
  }
  while (p.next_is(TokenKind::ColonColonColon)) {
    ExprKind k = base.kind();
    if (k != ExprKind::Recall && k != ExprKind::Topic && k != ExprKind::Field &&
        k != ExprKind::ValueMeta && k != ExprKind::PeerReg && k != ExprKind::Piped)
      return fail(
          "':::key' after a value reads its provenance: write it after a register value "
          "($.name), the topic ($_), or a record field");
    TOLVO_CHECK(enter_level(p));
    p.advance();
    auto key = read_meta_key(p);
    if (!key) return fail("value provenance `:::` needs a key");
    base = Expr{ValueMetaExpr{std::move(base), std::move(*key)}};
  }
  return base;
}

// The text a mark anchor is written as, for the refusal in value position.
std::string anchor_spelling(const PathAnchor& a) {
  switch (a.kind) {
    case AnchorKind::MarkName: return "$$." + a.name;
    case AnchorKind::MarkNumber: return "$$." + std::to_string(a.number);
    case AnchorKind::MarkNewest: return "$$.";
    case AnchorKind::Capsa: return "((@))";
    case AnchorKind::CapsaNamed: return "((@" + a.name + "))";
    default: return unparse_anchor(a);
  }
}

bool continues_path(const Parser& p) {
  const Token* t = p.peek();
  if (!t) return false;
  switch (t->kind) {
    case TokenKind::Slash: case TokenKind::SlashSlash: case TokenKind::Backslash:
    case TokenKind::BackslashBackslash: case TokenKind::NextSibling: case TokenKind::PrevSibling:
    case TokenKind::FollowingSiblings: case TokenKind::PrecedingSiblings: case TokenKind::LParen:
    case TokenKind::ArrowOut: case TokenKind::ArrowIn: case TokenKind::DashDash:
      return true;
    case TokenKind::ColonColon: return starts_reference_hop(p);
    default: return false;
  }
}

// The path attempt of a group: a path-pattern group, the steps after it and
// an optional projection.
Result<Expr> parse_group_path(Parser& p) {
  TOLVO_TRY(PathItem group, parse_path_group(p, std::nullopt));
  Branch branch;
  branch.steps.push_back(std::move(group));
  while (continues_path(p)) {
    TOLVO_TRY(PathItem item, parse_step_nested(p));
    branch.steps.push_back(std::move(item));
  }
  TOLVO_TRY(branch.projection, parse_projection(p));
  return Expr{PathExpr{std::move(branch)}};
}

// A group range start: an unquoted word "..A[..B]" after a group.
std::optional<std::vector<std::string>> group_range_pieces(const Token* t) {
  if (!token_is_unquoted_name(t) || t->text.size() < 2 || t->text.compare(0, 2, "..") != 0)
    return std::nullopt;
  std::vector<std::string> pieces = split_dots(std::string_view(t->text).substr(2));
  for (const std::string& piece : pieces)
    if (!piece.empty() && !read_signed_int(piece)) return std::nullopt;
  return pieces;
}

// `-:name` lexes as the backlink arrow `-:`; where a value is read, the user means the negated
// field of the topic, as `- :name` is.
bool negated_field_at(const Parser& p, std::size_t k) {
  const Token* arrow = p.peek_at(k);
  const Token* name = p.peek_at(k + 1);
  return arrow && arrow->kind == TokenKind::ArrowIn && arrow->ch == U':' && name &&
         name->kind == TokenKind::Name && name->glued;
}

Result<Expr> parse_group(Parser& p) {
  if (auto form = peek_mark_anchor(p))
    return fail("a mark anchor is a node: write '" + anchor_spelling(form->anchor) +
                "' (single parentheses are the value side)");
  if (!p.next_is(TokenKind::Field, 1) && !negated_field_at(p, 1)) {
    std::size_t start = p.pos;
    TOLVO_TRY(auto path, speculate(p, Attempt::GroupPath, [&] { return parse_group_path(p); }));
    if (path) return std::move(*path);
    p.pos = start;
  }
  p.advance();  // '('
  TOLVO_TRY(Expr inner, parse_cond_expr(p));
  TOLVO_TRY(std::vector<Stage> stages, parse_expression_pipes(p));
  TOLVO_CHECK(expect_kind(p, TokenKind::RParen, "')' to close a group"));
  if (!stages.empty()) return Expr{PipedExpr{std::move(inner), std::move(stages)}};
  if (auto pieces = group_range_pieces(p.peek())) {
    p.advance();
    return parse_range(p, std::move(inner), std::move(*pieces));
  }
  return inner;
}

}  // namespace

bool is_mark_name(std::string_view text) {
  if (text.empty() || text.find('/') != std::string_view::npos) return false;
  char32_t c = first_char(text);
  if (c == '_') return true;
  return is_alphabetic(c);
}

bool starts_like_number(std::string_view text) {
  return !text.empty() && ((text[0] >= '0' && text[0] <= '9') || text[0] == '.');
}

bool has_non_word_char(std::string_view text) {
  for (char32_t c : to_u32(text))
    if (c != '_' && !is_alphanumeric(c)) return true;
  return false;
}

Result<Expr> parse_guarded_term(Parser& p) {
  DepthScope scope(p);
  TOLVO_CHECK(enter_level(p));
  return parse_term(p);
}

Result<Expr> parse_operand(Parser& p) {
  TOLVO_TRY(Expr term, parse_guarded_term(p));
  TOLVO_TRY(Expr product, parse_multiplicative_tail(p, std::move(term)));
  return parse_additive_tail(p, std::move(product));
}

Result<Expr> parse_multiplicative_tail(Parser& p, Expr left) {
  DepthScope scope(p);
  while (auto op = multiplicative_op(p.peek())) {
    TOLVO_CHECK(enter_level(p));
    p.advance();
    TOLVO_TRY(Expr right, parse_guarded_term(p));
    left = Expr{ArithExpr{std::move(left), std::move(right), *op}};
  }
  return left;
}

Result<Expr> parse_additive_tail(Parser& p, Expr left) {
  DepthScope scope(p);
  while (const Token* t = p.peek()) {
    if (!token_is_unquoted_name(t)) break;
    if (t->text == "+" || t->text == "-") {
      ArithOp op = t->text == "+" ? ArithOp::Add : ArithOp::Sub;
      TOLVO_CHECK(enter_level(p));
      p.advance();
      TOLVO_TRY(Expr term, parse_guarded_term(p));
      TOLVO_TRY(Expr right, parse_multiplicative_tail(p, std::move(term)));
      left = Expr{ArithExpr{std::move(left), std::move(right), op}};
      continue;
    }
    if (t->glued || t->text.empty()) break;
    char c = t->text[0];
    if ((c == '*' || c == '+' || c == '-') && starts_like_number(std::string_view(t->text).substr(1)))
      return fail(spacing_message(c));
    if ((c >= '0' && c <= '9') || c == '.') {
      // The lexer keeps '*', '+' and '-' inside names (in '::x- 1' the key
      // is 'x-'), so the operator is the end of the word before this one.
      const Token* before = p.pos > 0 ? &p.tokens[p.pos - 1] : nullptr;
      if (before && token_is_unquoted_name(before) && !before->text.empty()) {
        char last = before->text.back();
        if (last == '*' || last == '+' || last == '-') return fail(spacing_message(last));
      }
    }
    break;
  }
  return left;
}

Result<Expr> parse_term(Parser& p) {
  const Token* t = p.peek();
  if (t && t->kind == TokenKind::Name && !t->quoted) {
    if (auto range = glued_range(t->text)) {
      p.advance();
      TOLVO_TRY(Expr r, parse_range(p, Expr::literal(Value::make_int(range->first)),
                                    std::move(range->second)));
      return parse_postfixes(p, std::move(r));
    }
  }
  if (t && t->kind == TokenKind::Field) return parse_postfixes(p, Expr::topic());
  if (t && t->kind == TokenKind::LParen) {
    TOLVO_TRY(Expr g, parse_group(p));
    return parse_postfixes(p, std::move(g));
  }
  if (t && t->is_word("-")) {
    p.advance();
    TOLVO_TRY(Expr operand, parse_guarded_term(p));
    return parse_postfixes(p, Expr{NegExpr{std::move(operand)}});
  }
  if (negated_field_at(p, 0)) {
    DepthScope scope(p);
    TOLVO_CHECK(enter_level(p));
    p.advance();
    std::string name = p.peek()->text;
    p.advance();
    TOLVO_TRY(Expr operand, parse_postfixes(p, Expr{FieldExpr{Expr::topic(), std::move(name)}}));
    return Expr{NegExpr{std::move(operand)}};
  }
  if (t && t->is_word("x")) {
    const Token* next = p.peek_at(1);
    bool word = next && (next->kind == TokenKind::Pipe || next->kind == TokenKind::AppendPipe ||
                         next->kind == TokenKind::RBracket || next->kind == TokenKind::RParen ||
                         next->kind == TokenKind::Comma || next->kind == TokenKind::Semi);
    if (!word)
      return fail(
          "'x' is the matrix product and stands between two operands; the string is written "
          "quoted (\"x\")");
  }
  TOLVO_TRY(Expr primary, parse_primary(p));
  return parse_postfixes(p, std::move(primary));
}

Result<std::optional<Projection>> parse_projection(Parser& p) {
  const Token* t = p.peek();
  if (!t) return std::optional<Projection>();
  Projection proj;
  if (t->kind == TokenKind::ColonColon) {
    p.advance();
    proj.kind = ProjectionKind::Property;
    proj.key = read_meta_key(p);
    return std::optional<Projection>(std::move(proj));
  }
  if (t->kind == TokenKind::ColonColonColon || t->kind == TokenKind::SemiSemiSemi) {
    bool core = t->kind == TokenKind::ColonColonColon;
    p.advance();
    proj.kind = core ? ProjectionKind::CoreMeta : ProjectionKind::AdapterMeta;
    proj.key = read_meta_key(p);
    if (!proj.key)
      return fail(core ? "core metadata `:::` needs a key" : "adapter metadata `::::` needs a key");
    return std::optional<Projection>(std::move(proj));
  }
  return std::optional<Projection>();
}

std::optional<std::string> read_meta_key(Parser& p) {
  const Token* t = p.peek();
  if (!t || t->kind != TokenKind::Name || !t->glued) return std::nullopt;
  if (!t->quoted && is_dotted_connective(t->text)) return std::nullopt;
  std::string key = t->text;
  p.advance();
  return key;
}

std::optional<MarkAnchorForm> peek_mark_anchor(const Parser& p) {
  const Token* open = p.peek();
  if (!open || (open->kind != TokenKind::LParen && open->kind != TokenKind::MarkOpen))
    return std::nullopt;
  const Token* a = p.peek_at(1);
  const Token* b = p.peek_at(2);
  if (!a) return std::nullopt;
  MarkAnchorForm form;
  if (a->kind == TokenKind::At) {
    if (b && b->kind == TokenKind::RParen) {
      form.anchor.kind = AnchorKind::Capsa;
      form.tokens = 3;
      return form;
    }
    const Token* c = p.peek_at(3);
    if (b && b->kind == TokenKind::Name && !b->quoted && is_mark_name(b->text) && c &&
        c->kind == TokenKind::RParen) {
      form.anchor.kind = AnchorKind::CapsaNamed;
      form.anchor.name = b->text;
      form.tokens = 4;
      return form;
    }
    return std::nullopt;
  }
  if (a->kind != TokenKind::Name || a->quoted || !b || b->kind != TokenKind::RParen)
    return std::nullopt;
  const std::string& name = a->text;
  if (name == ".") {
    form.anchor.kind = AnchorKind::MarkNewest;
    return form;
  }
  bool navigational_context = open->kind == TokenKind::MarkOpen;
  if (!navigational_context) {
    const Token* after = p.peek_at(3);
    if (after) {
      switch (after->kind) {
        case TokenKind::Slash: case TokenKind::SlashSlash: case TokenKind::Backslash:
        case TokenKind::BackslashBackslash: case TokenKind::ColonColon:
        case TokenKind::ColonColonColon: case TokenKind::SemiSemiSemi: case TokenKind::ArrowOut:
        case TokenKind::ArrowIn: case TokenKind::DashDash:
          navigational_context = true;
          break;
        default:
          break;
      }
    }
  }
  if (!navigational_context) return std::nullopt;
  if (all_ascii_digits(name)) {
    auto n = read_unsigned_int(name);
    if (!n || *n == 0) return std::nullopt;
    form.anchor.kind = AnchorKind::MarkNumber;
    form.anchor.number = *n;
    return form;
  }
  if (!is_mark_name(name)) return std::nullopt;
  form.anchor.kind = AnchorKind::MarkName;
  form.anchor.name = name;
  return form;
}

// ---- ranges and indexes ---------------------------------------------------------

Result<Expr> parse_range(Parser& p, Expr start, std::vector<std::string> pieces) {
  std::vector<Expr> bounds;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    if (!piece.empty()) {
      auto n = read_signed_int(piece);
      if (!n)
        return fail("a range's bound is an integer or a parenthesized expression: 1..5, 1..(n + 1)");
      bounds.push_back(Expr::literal(Value::make_int(*n)));
      continue;
    }
    if (!p.next_is(TokenKind::LParen))
      return fail("a range's bound is an integer or a parenthesized expression: 1..5, 1..(n + 1)");
    p.advance();
    TOLVO_TRY(Expr bound, parse_operand(p));
    TOLVO_CHECK(expect_kind(p, TokenKind::RParen, "')' to close the range's bound"));
    bounds.push_back(std::move(bound));
    if (bounds.size() == 1 && i + 1 == pieces.size()) {
      const Token* t = p.peek();
      if (token_is_unquoted_name(t) && t->text.size() >= 2 && t->text.compare(0, 2, "..") == 0) {
        std::string rest = t->text.substr(2);
        if (rest.empty() || read_signed_int(rest)) {
          p.advance();
          pieces.push_back(rest);
        }
      }
    }
  }
  if (bounds.size() > 2) return fail("a range has at most three parts: start..end..step");
  RangeExpr r;
  r.start = std::move(start);
  r.end = std::move(bounds.at(0));
  if (bounds.size() == 2) r.step = Box<Expr>(std::move(bounds[1]));
  return Expr{std::move(r)};
}

Result<IndexPart> parse_index_part(Parser& p) {
  const Token* t = p.peek();
  if (!t || t->kind != TokenKind::Name)
    return fail(
        "brackets on a value hold an index: a position ([2]), a range ([2..4], [..3]), or a "
        "column name ([\"age\"]); a condition on a value is not read");
  std::string word = t->text;
  bool quoted = t->quoted;
  p.advance();
  if (quoted) return IndexPart{IndexColumn{std::move(word)}};
  const Token* next = p.peek();
  bool ends = next && (next->kind == TokenKind::RBracket || next->kind == TokenKind::Comma ||
                       next->kind == TokenKind::Semi);
  if (ends) {
    if (auto n = read_signed_int(word)) return IndexPart{IndexPosition{*n}};
    std::size_t at = word.find("..");
    if (at != std::string::npos) {
      IndexRange range;
      std::string_view start = std::string_view(word).substr(0, at);
      std::string_view end = std::string_view(word).substr(at + 2);
      for (auto [text, slot] : {std::pair{start, &range.start}, std::pair{end, &range.end}}) {
        if (text.empty()) continue;
        auto n = read_signed_int(text);
        if (!n) return fail("'" + word + "' is not a range of positions");
        *slot = *n;
      }
      return IndexPart{range};
    }
  }
  return fail("'[" + word +
              "\u2026]' on a value is not an index: a position, a range or a quoted column name "
              "indexes a value; a condition on a value is not read (write the filter on the pipe, "
              "'| [cond]')");
}

}  // namespace tolvo
