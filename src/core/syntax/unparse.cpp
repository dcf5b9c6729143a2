// The unparser: canonical query text for expressions, conditions, values,
// path items, branches, stages and queries.
#include "core/syntax/unparse.h"

#include <algorithm>

#include "core/syntax/lexer.h"
#include "core/syntax/parse/internal.h"
#include "core/value/text.h"

namespace tolvo {

namespace {

std::string escape_regex_slashes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '/') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// A '(' right before ',' opens a hole in interpolated text; escaped, it
// stays text.
bool opens_comma_hole(std::string_view text, std::size_t i) {
  return text[i] == '(' && i + 1 < text.size() && text[i + 1] == ',';
}

void escape_backtick_text(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '`' || c == '$' || c == '\\' || opens_comma_hole(text, i)) out.push_back('\\');
    out.push_back(c);
  }
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

void strip_trailing_space(std::string& s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.pop_back();
}

bool is_additive(ArithOp op) { return op == ArithOp::Add || op == ArithOp::Sub; }

std::string arith_side(const Expr& child, ArithOp parent, bool right) {
  std::string text = unparse_expr(child);
  if (const ArithExpr* a = child.as<ArithExpr>()) {
    bool parent_mul = !is_additive(parent);
    bool child_add = is_additive(a->op);
    bool same_level = is_additive(parent) == child_add;
    if ((parent_mul && child_add) || (right && same_level)) return wrap_parens(text);
  }
  return text;
}

// A single ':' or ';' at the start (not '::' or ';;').
bool starts_single_colon_or_semi(std::string_view t) {
  if (t.empty()) return false;
  if (t[0] == ':') return t.size() == 1 || t[1] != ':';
  if (t[0] == ';') return t.size() == 1 || t[1] != ';';
  return false;
}

std::string decimal(std::int64_t n) { return std::to_string(n); }
std::string decimal(std::uint64_t n) { return std::to_string(n); }

std::string range_bound(const Expr& e) {
  if (const LiteralExpr* lit = e.as<LiteralExpr>()) {
    if (lit->value.is_int()) return decimal(lit->value.as_int());
  }
  return wrap_parens(unparse_operand(e));
}

std::string index_part(const IndexPart& part) {
  if (const IndexPosition* pos = std::get_if<IndexPosition>(&part)) return decimal(pos->position);
  if (const IndexColumn* col = std::get_if<IndexColumn>(&part)) return quote_string(col->name);
  const IndexRange& r = std::get<IndexRange>(part);
  return (r.start ? decimal(*r.start) : std::string()) + ".." + (r.end ? decimal(*r.end) : std::string());
}

// Whether a word of name characters lexes back, bare, as that one name
// wherever the unparser writes one: '--' splits it into an axis between
// names, a final '-' joins a following '-' or '>' into an axis, and '_',
// '__', '+__' and '*__' are tokens of their own.
bool word_stands_alone(std::string_view word) {
  if (word.empty() || word.back() == '-' || word.find("--") != std::string_view::npos) return false;
  return word != "_" && word != "__" && word != "+__" && word != "*__";
}

std::string quote_unless_alone(std::string text, std::string_view name) {
  return word_stands_alone(name) ? text : quote_string(name);
}

// A record field's name or a table's column name.
std::string field_name(std::string_view name) {
  return quote_unless_alone(render_name(name), name);
}

// A header item that reads as a number is read back as that number's
// display ('.5' as "0.5"), so it stays bare only when the two agree.
bool header_reads_back(std::string_view name) {
  const Value v = word_literal(name, false);
  return v.is_text() || value_display(v) == name;
}

std::string header_name(std::string_view name) {
  return header_reads_back(name) ? field_name(name) : quote_string(name);
}

std::string record_fields(const std::vector<RowField>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += "; ";
    if (fields[i].name) out += field_name(*fields[i].name) + " = ";
    out += unparse_operand(fields[i].value);
  }
  return out;
}

// Appends one item's text. A '\' step that prints no matcher would fuse
// with a following '\' or '\\' into another axis, so it writes its '*'.
void append_item(std::string& out, const std::string& text) {
  if (!out.empty() && out.back() == '\\' && !text.empty() && text.front() == '\\') out += '*';
  out += text;
}

std::string items_text(const std::vector<PathItem>& items) {
  std::string out;
  for (const PathItem& item : items) append_item(out, unparse_step(item));
  return out;
}

std::string navigation_step(const Step& s);
std::string group_suffix(const PathGroup& g);

// A group of whole-arbor searches has only the distributed spelling
// '*//(a|b)': the strict one would not read back.
bool is_universal_group(const PathItem& item) {
  const PathGroup* g = item.as<PathGroup>();
  if (!g || g->alternatives.empty()) return false;
  for (const auto& alt : g->alternatives) {
    if (alt.size() != 1 || !alt[0].is<Step>() || alt[0].as<Step>()->axis.kind != AxisKind::Universal)
      return false;
  }
  return true;
}

std::string universal_group_text(const PathGroup& g) {
  std::string out = "*//(";
  for (std::size_t i = 0; i < g.alternatives.size(); ++i) {
    if (i) out += "|";
    out += navigation_step(*g.alternatives[i][0].as<Step>()).substr(3);
  }
  return out + ")" + group_suffix(g);
}

std::string path_text(const Branch& b) {
  std::string out;
  bool universal_first =
      !b.steps.empty() && ((b.steps.front().is<Step>() &&
                            b.steps.front().as<Step>()->axis.kind == AxisKind::Universal) ||
                           is_universal_group(b.steps.front()));
  if (!(b.anchor.kind == AnchorKind::Caret && universal_first)) out += unparse_anchor(b.anchor);
  for (const PathItem& item : b.steps)
    append_item(out, is_universal_group(item) ? universal_group_text(*item.as<PathGroup>()) : unparse_step(item));
  if (b.projection) out += unparse_projection(*b.projection);
  return out;
}

// A path without projection whose last item is a leaf step: its text ends
// in '$', which a following '|' would turn into the map pipe.
bool ends_in_leaf(const Branch& b) {
  if (b.projection || b.steps.empty()) return false;
  const Step* s = b.steps.back().as<Step>();
  return s && s->leaf;
}

std::string interp_piece(const InterpPiece& piece) {
  switch (piece.kind) {
    case InterpPieceKind::Text: {
      // '(' before ',' is escaped too: unescaped, it would open a hole.
      std::string out;
      const std::string& text = piece.text;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '$' || c == '\\' || opens_comma_hole(text, i)) out.push_back('\\');
        out.push_back(c);
      }
      return out;
    }
    case InterpPieceKind::Value: return "${" + unparse_expr(*piece.expr) + "}";
    case InterpPieceKind::Strict:
      return "${" + unparse_expr(*piece.expr) + ":?" + piece.message.value_or("") + "}";
    case InterpPieceKind::Default:
      return "${" + unparse_expr(*piece.expr) + ":-" + unparse_expr(*piece.fallback) + "}";
  }
  return {};
}

// 'a ?? b ?? c' without its parentheses. Only a condition-level reading
// takes '??'; an operand, a list item or a comparison side needs them.
std::string coalesce_chain(const CoalesceExpr& c) {
  const CoalesceExpr* right = c.right->as<CoalesceExpr>();
  return unparse_operand(*c.left) + " ?? " + (right ? coalesce_chain(*right) : unparse_operand(*c.right));
}

// A push body is read at the condition level, so a coalescing body needs
// no parentheses of its own.
std::string push_body(const Expr& body) {
  const CoalesceExpr* c = body.as<CoalesceExpr>();
  return c ? coalesce_chain(*c) : unparse_operand(body);
}

bool is_text_literal_expr(const Expr& e) {
  const LiteralExpr* lit = e.as<LiteralExpr>();
  return lit && lit->value.is_text();
}

std::string written_matcher(const Matcher& m) {
  switch (m.kind) {
    case MatcherKind::Name: return quote_step_name(m.text);
    case MatcherKind::Glob: return m.text;
    case MatcherKind::Regex: return unparse_regex(m.text, false);
    case MatcherKind::Any: return "*";
    case MatcherKind::Dot: return ".";
  }
  return {};
}

std::string label_matcher_text(const LabelMatcher& lm) {
  return (lm.negated ? "!" : "") + written_matcher(lm.matcher);
}

std::string label_selection(const LabelSelection& alts) {
  auto group_text = [](const std::vector<LabelMatcher>& group) {
    std::string out;
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (i) out += " || ";
      out += label_matcher_text(group[i]);
    }
    return out;
  };
  if (alts.size() == 1) return wrap_parens(group_text(alts[0]));
  std::string out = "(";
  for (std::size_t i = 0; i < alts.size(); ++i) {
    if (i) out += " && ";
    out += alts[i].size() > 1 ? wrap_parens(group_text(alts[i])) : group_text(alts[i]);
  }
  return out + ")";
}

std::string label_text(std::string_view label) {
  if (!label.empty() && label[0] == '!') return "!" + quote_label(label.substr(1));
  return quote_label(label);
}

std::string traits_text(const NormalForm& traits) {
  if (traits.empty()) return {};
  std::string out = "<";
  for (std::size_t i = 0; i < traits.size(); ++i) {
    if (i) out += " && ";
    std::string clause;
    for (std::size_t j = 0; j < traits[i].size(); ++j) {
      if (j) clause += " || ";
      clause += label_text(traits[i][j]);
    }
    out += traits.size() > 1 && traits[i].size() > 1 ? "(" + clause + ")" : clause;
  }
  return out + ">";
}

std::string reach_text(Reach r) {
  if (r == Reach::Question) return "?";
  if (r == Reach::Bang) return "!";
  return {};
}

std::string quantifier_text(const Quantifier& q) {
  if (!q.max) {
    if (q.min == 0) return "*";
    if (q.min == 1) return "+";
    return "{" + decimal(q.min) + ";}";
  }
  if (*q.max == q.min) return q.min == 1 ? "" : "{" + decimal(q.min) + "}";
  return "{" + decimal(q.min) + ";" + decimal(*q.max) + "}";
}

std::string group_suffix(const PathGroup& g) {
  std::string out = quantifier_text(g.quantifier) + traits_text(g.traits);
  for (const Predicate& p : g.predicates) out += unparse_predicate(p);
  return out + reach_text(g.reach);
}

std::string step_tail(const Step& s) {
  std::string out = traits_text(s.traits);
  for (const Predicate& p : s.predicates) out += unparse_predicate(p);
  if (s.leaf) out += "$";
  return out;
}

// The label after '-->' or '<--' is read only as a bare word, so the
// quoting of a final '-' (which guards against a following axis) cannot
// apply to it: such a label is written as it was read.
std::string arrow_label(std::string_view label) {
  if (!label.empty() && label.back() == '-') {
    const std::string_view rest = label.substr(0, label.size() - 1);
    if (rest.empty() || quote_step_name(rest).front() != '"') return std::string(label);
  }
  return quote_step_name(label);
}

std::string navigation_step(const Step& s) {
  const Axis& a = s.axis;
  std::string out;
  switch (a.kind) {
    case AxisKind::Resolve:
      if (a.property) out += "::" + quote_step_name(*a.property);
      out += "-->";
      if (a.label) out += arrow_label(*a.label);
      return out + step_tail(s);
    case AxisKind::ReverseResolve:
      out += "<--";
      if (a.label) out += arrow_label(*a.label);
      if (a.property || a.property_any || a.scope) {
        out += "(";
        if (a.scope) out += items_text(*a.scope);
        if (a.property_any)
          out += "::*";
        else if (a.property)
          out += "::" + quote_step_name(*a.property);
        out += ")";
      }
      return out + step_tail(s);
    case AxisKind::ValueMatch:
      out += "::" + quote_step_name(a.property.value_or("")) + "=>(";
      if (a.scope) out += items_text(*a.scope);
      out += "::" + quote_step_name(a.target) + ")";
      return out + step_tail(s);
    default: break;
  }
  out += axis_spelling(a.kind);
  if (a.kind == AxisKind::Descendant || a.kind == AxisKind::Ancestor ||
      a.kind == AxisKind::FollowingSiblings || a.kind == AxisKind::PrecedingSiblings)
    out += reach_text(a.reach);
  std::string m;
  if (!s.alts.empty()) {
    m = label_selection(s.alts);
  } else if ((a.kind == AxisKind::Parent || a.kind == AxisKind::Ancestor) &&
             s.matcher.kind == MatcherKind::Any) {
    m.clear();
  } else {
    m = written_matcher(s.matcher);
    if (a.kind == AxisKind::PrevSibling && s.matcher.kind == MatcherKind::Name && starts_with(m, "-"))
      m = quote_string(s.matcher.text);
    // '<-' glued to a digit or to '-' would read as another token ('<--').
    if (a.kind == AxisKind::In && !m.empty() && ((m[0] >= '0' && m[0] <= '9') || m[0] == '-'))
      m = " " + m;
    if (a.kind == AxisKind::Both && starts_with(m, "-")) m = " " + m;
  }
  return out + m + step_tail(s);
}

std::string expr_stage_text(const Expr& e) {
  std::string t = unparse_expr(e);
  if (t.empty()) return "| ()";
  char c = t[0];
  bool bare = c == '"' || c == ':' || c == ';' || c == '_' || c == '$' || c == '%' || c == '\'' ||
              c == '(' || starts_with(t, "@-") || starts_with(t, "@(");
  return bare ? "| " + t : "| " + wrap_parens(t);
}

std::string strip_one_pipe(std::string t) {
  if (starts_with(t, "@| ")) return t.substr(3);
  if (starts_with(t, "| ")) return t.substr(2);
  return t;
}

std::string append_text(const AppendStage& a) {
  std::string head = std::string("+|") + (a.overwrite ? "!" : "") + " ";
  if (const ExprStage* es = a.stage->as<ExprStage>()) {
    std::string t = unparse_expr(es->expr);
    bool bare = false;
    if (!t.empty()) {
      char c = t[0];
      bare = c == '"' || c == ':' || c == ';' || c == '_' || c == '$' || c == '%' || c == '\'' ||
             c == '(' || (c >= '0' && c <= '9') ||
             (c == '-' && t.size() > 1 && t[1] >= '0' && t[1] <= '9') || starts_with(t, "@-") ||
             starts_with(t, "@(") || starts_with(t, "@%(") || starts_with(t, "#(") ||
             t == "true" || t == "false" || t == "null";
    }
    return head + (bare ? t : "(" + t + ")");
  }
  return head + strip_one_pipe(unparse_stage(*a.stage));
}

std::string cmd_text(const Command& c) {
  const auto& args = c.args;
  if (c.name == "s" && args.size() == 3 && args[0].is<ArgLiteral>() && args[1].is<ArgLiteral>() &&
      args[2].is<ArgLiteral>()) {
    return "| s/" + escape_regex_slashes(value_display(args[0].as<ArgLiteral>()->value)) + "/" +
           escape_regex_slashes(value_display(args[1].as<ArgLiteral>()->value)) + "/" +
           value_display(args[2].as<ArgLiteral>()->value);
  }
  if (c.name == "#" && !args.empty() && args[0].is<ArgLiteral>()) {
    const Value& v = args[0].as<ArgLiteral>()->value;
    if (const ValueList* list = v.if_list()) {
      std::string out = "| #(@(";
      for (std::size_t i = 0; i < list->size(); ++i) {
        if (i) out += "; ";
        const std::string name = value_display((*list)[i]);
        out += header_reads_back(name) ? quote_step_name(name) : quote_string(name);
      }
      return out + "))";
    }
    return "| #(" + value_literal(v) + ")";
  }
  if (c.name == "sh" && args.size() == 1) {
    const Expr* e = args[0].is<ArgExpr>() ? &args[0].as<ArgExpr>()->expr : nullptr;
    const InterpExpr* interp = e ? e->as<InterpExpr>() : nullptr;
    const ArgLiteral* lit = args[0].as<ArgLiteral>();
    if (interp || (lit && lit->value.is_text())) {
      std::string out = "| `";
      if (lit) {
        escape_backtick_text(out, lit->value.as_text());
      } else {
        for (const InterpPiece& piece : interp->pieces) {
          if (piece.kind == InterpPieceKind::Text)
            escape_backtick_text(out, piece.text);
          else
            out += interp_piece(piece);
        }
      }
      return out + "`";
    }
  }
  // The row reading by position or slice reads back only in its bracket
  // spelling: '[]' is no command name.
  if (c.name == "[]" && args.size() == 1) {
    const ArgLiteral* lit = args[0].as<ArgLiteral>();
    if (lit && lit->value.is_int()) return "| [" + decimal(lit->value.as_int()) + "]";
    if (args[0].is<ArgRange>()) return "| [" + unparse_argument(args[0]) + "]";
  }
  if (c.name == "rec" || c.name == "record") return "| %" + unparse_argument_list(args);
  return "| " + unparse_command_call(c);
}

template <class Pred>
bool all_chars(std::string_view text, Pred pred) {
  std::u32string cps = to_u32(text);
  for (std::size_t i = 0; i < cps.size(); ++i)
    if (!pred(cps[i], i == 0)) return false;
  return true;
}

bool is_simple_key(std::string_view key) {
  if (key.size() >= 2 && key[0] == '.' && all_ascii_digits(key.substr(1))) return true;
  return word_stands_alone(key) && all_chars(key, [](char32_t c, bool first) {
    if (first) return c == '_' || is_alphabetic(c);
    return c == '_' || is_alphanumeric(c);
  });
}

bool option_bare_value(const Value& v) {
  const std::string* t = v.if_text();
  if (!t || t->empty() || *t == "true" || *t == "false" || *t == "null") return false;
  if (((*t)[0] >= '0' && (*t)[0] <= '9') || (*t)[0] == '-' || !word_stands_alone(*t)) return false;
  return all_chars(*t, [](char32_t c, bool) { return is_alphanumeric(c) || c == '-' || c == '_'; });
}

}  // namespace

std::string unparse_label_selection(const LabelSelection& alts) { return label_selection(alts); }

// ---- names ---------------------------------------------------------------------------

std::string quote_step_name(std::string_view name) {
  bool bare = !name.empty() && name[0] != '.' && all_chars(name, [](char32_t c, bool) {
    return is_alphanumeric(c) || c == '+' || c == '-' || c == '.' || c == '_';
  });
  // A final '.' glued to a following '(' would read as a push dot.
  if (bare && (!word_stands_alone(name) || name.back() == '.')) bare = false;
  return bare ? std::string(name) : quote_string(name);
}

std::string quote_push_name(std::string_view name) {
  bool bare = !name.empty() && all_chars(name, [](char32_t c, bool first) {
    if (first) return is_alphabetic(c);
    return is_alphanumeric(c) || c == '-' || c == '_';
  });
  return bare && word_stands_alone(name) ? std::string(name) : quote_string(name);
}

std::string quote_label(std::string_view name) {
  // A leading '-' would join the '<' of the filter into an axis.
  bool bare = !name.empty() && name[0] != '-' && word_stands_alone(name) &&
              all_chars(name, [](char32_t c, bool) {
                return is_alphanumeric(c) || c == '*' || c == '+' || c == '-' || c == '.' || c == '_';
              });
  return bare ? std::string(name) : quote_string(name);
}

// ---- expressions -----------------------------------------------------------------------

std::string wrap_parens(std::string_view text) {
  // Glued to the "(", some openings read as another construct: '(5)' is the
  // capture '$5', '(:' a trait, '(/' a regular expression, and a second "("
  // begins the node-id anchor '((!', a compact form '((word))' or a retired '((_))'.
  if (starts_single_colon_or_semi(text) || all_ascii_digits(text) ||
      (!text.empty() && (text[0] == '(' || text[0] == '/')))
    return "( " + std::string(text) + ")";
  return "(" + std::string(text) + ")";
}

std::string pattern_text(std::span<const PatternSegment> segments) {
  std::string out;
  for (const PatternSegment& s : segments) out += s.star ? std::string("*") : quote_string(s.text);
  return out;
}

std::string unparse_value(const Value& value) {
  if (value.is_null()) return "null";
  if (const std::string* t = value.if_text()) return quote_string(*t);
  std::string text = value_display(value);
  // A float shown without a fraction or an exponent ('1500', '-0') would
  // read back as an integer.
  if (value.is_float() && text.find_first_of(".eEin") == std::string::npos) text += ".0";
  return text;
}

std::string unparse_regex(std::string_view pattern, bool lift_flags) {
  std::string flags;
  std::string_view body = pattern;
  if (lift_flags && starts_with(pattern, "(?")) {
    std::size_t i = 2;
    while (i < pattern.size() &&
           (pattern[i] == 'i' || pattern[i] == 'm' || pattern[i] == 's' || pattern[i] == 'x'))
      ++i;
    if (i > 2 && i < pattern.size() && pattern[i] == ')') {
      flags = std::string(pattern.substr(2, i - 2));
      body = pattern.substr(i + 1);
    }
  }
  return "(/" + escape_regex_slashes(body) + "/" + flags + ")";
}

std::string unparse_recall(const RegisterRef& reg) {
  switch (reg.form) {
    case RegisterForm::Newest: return "$.";
    case RegisterForm::Position: return "$." + decimal(reg.position);
    case RegisterForm::Named: return "$." + reg.name;
    case RegisterForm::Values: return "@.";
    case RegisterForm::Fields: return "%.";
    case RegisterForm::AllFields: return "%%.";
  }
  return {};
}

std::string unparse_projection(const Projection& projection) {
  std::string key;
  if (projection.key) {
    const std::string& k = *projection.key;
    key = (k == "or" || k == "and" || k == "not") ? quote_string(k) : quote_step_name(k);
  }
  switch (projection.kind) {
    case ProjectionKind::Property: return "::" + key;
    case ProjectionKind::CoreMeta: return ":::" + key;
    case ProjectionKind::AdapterMeta: return "::::" + key;
  }
  return {};
}

std::string unparse_anchor(const PathAnchor& a) {
  switch (a.kind) {
    case AnchorKind::Root: return {};
    case AnchorKind::Caret: return "^";
    case AnchorKind::MarkName: return "$$." + a.name;
    case AnchorKind::MarkNumber: return "$$." + decimal(a.number);
    case AnchorKind::MarkNewest: return "$$.";
    case AnchorKind::Capsa: return "((@))";
    case AnchorKind::CapsaNamed: return "((@" + a.name + "))";
    case AnchorKind::NodeId: return "((!" + (a.node ? unparse_expr(*a.node) : std::string()) + "))";
  }
  return {};
}

std::string unparse_operand(const Expr& expr) {
  if (const PipedExpr* piped = expr.as<PipedExpr>()) {
    if (piped->head && piped->head->is<SeedExpr>()) return unparse_pipeline(piped->stages);
  }
  return unparse_expr(expr);
}

std::string unparse_expr(const Expr& expr) {
  switch (expr.kind()) {
    case ExprKind::Pattern: return pattern_text(expr.as<PatternExpr>()->segments);
    case ExprKind::Path: return path_text(expr.as<PathExpr>()->branch);
    case ExprKind::Literal: return unparse_value(expr.as<LiteralExpr>()->value);
    case ExprKind::Arith: {
      const ArithExpr& a = *expr.as<ArithExpr>();
      return arith_side(*a.left, a.op, false) + " " + std::string(arith_op_spelling(a.op)) + " " +
             arith_side(*a.right, a.op, true);
    }
    case ExprKind::Neg: {
      const Expr& operand = *expr.as<NegExpr>()->operand;
      std::string text = unparse_expr(operand);
      return "- " + (operand.is<ArithExpr>() ? wrap_parens(text) : text);
    }
    case ExprKind::Parens: return wrap_parens(unparse_condition(*expr.as<ParensExpr>()->condition));
    case ExprKind::Recall: return unparse_recall(expr.as<RecallExpr>()->reg);
    case ExprKind::Topic: return "$_";
    case ExprKind::Field: {
      const FieldExpr& f = *expr.as<FieldExpr>();
      if (f.base->is<TopicExpr>()) return ":" + f.name;
      return unparse_expr(*f.base) + ":" + f.name;
    }
    case ExprKind::ValueMeta: {
      const ValueMetaExpr& m = *expr.as<ValueMetaExpr>();
      return unparse_expr(*m.base) + ":::" + m.key;
    }
    case ExprKind::PeerReg: {
      const PeerRegExpr& r = *expr.as<PeerRegExpr>();
      std::string reg = unparse_recall(r.reg);
      while (!reg.empty() && reg[0] == '$') reg.erase(0, 1);
      return unparse_expr(*r.base) + ":" + reg;
    }
    case ExprKind::Captures: return "%+";
    case ExprKind::List: {
      std::string out = "@(";
      const auto& items = expr.as<ListExpr>()->items;
      for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "; " : "") + unparse_operand(items[i]);
      return out + ")";
    }
    case ExprKind::Table: {
      const TableExpr& t = *expr.as<TableExpr>();
      std::vector<std::string> rows;
      if (t.header) {
        std::string h = "@(";
        for (std::size_t i = 0; i < t.header->size(); ++i)
          h += (i ? "; " : "") + header_name((*t.header)[i]);
        rows.push_back(h + ")");
      }
      for (const TableRow& row : t.rows) {
        if (row.is_record) {
          rows.push_back("%(" + record_fields(row.fields) + ")");
        } else {
          std::string r = "@(";
          for (std::size_t i = 0; i < row.items.size(); ++i)
            r += (i ? "; " : "") + unparse_operand(row.items[i]);
          rows.push_back(r + ")");
        }
      }
      std::string out = "#(";
      for (std::size_t i = 0; i < rows.size(); ++i) out += (i ? "; " : "") + rows[i];
      return out + ")";
    }
    case ExprKind::RecordArray: {
      const RecordArrayExpr& r = *expr.as<RecordArrayExpr>();
      std::string out = "@%(@(";
      for (std::size_t i = 0; i < r.header.size(); ++i)
        out += (i ? "; " : "") + header_name(r.header[i]);
      out += ")";
      for (const auto& row : r.rows) out += "; %(" + record_fields(row) + ")";
      return out + ")";
    }
    case ExprKind::Range: {
      const RangeExpr& r = *expr.as<RangeExpr>();
      std::string out = range_bound(*r.start) + ".." + range_bound(*r.end);
      if (r.step) out += ".." + range_bound(**r.step);
      return out;
    }
    case ExprKind::Index: {
      const IndexExpr& ix = *expr.as<IndexExpr>();
      std::string out = unparse_operand(*ix.base) + "[" + index_part(ix.first);
      if (ix.second) out += "; " + index_part(*ix.second);
      return out + "]";
    }
    case ExprKind::Ordinal: return "$ord";
    case ExprKind::Param: return "$" + expr.as<ParamExpr>()->name;
    case ExprKind::Capture: return "$" + decimal(expr.as<CaptureExpr>()->number);
    case ExprKind::Outer: return "_" + path_text(*expr.as<OuterExpr>()->branch);
    case ExprKind::Edge: {
      const auto& p = expr.as<EdgeExpr>()->projection;
      return "$-" + (p ? unparse_projection(*p) : std::string());
    }
    case ExprKind::Capsae: {
      const auto& p = expr.as<CapsaeExpr>()->projection;
      return "@*" + (p ? unparse_projection(*p) : std::string());
    }
    case ExprKind::Seed: return "$_";
    case ExprKind::Piped: {
      const PipedExpr& piped = *expr.as<PipedExpr>();
      if (piped.head->is<SeedExpr>()) return wrap_parens(unparse_pipeline(piped.stages));
      std::string head = unparse_expr(*piped.head);
      if (const PathExpr* path = piped.head->as<PathExpr>()) {
        if (ends_in_leaf(path->branch) && !piped.stages.empty() &&
            starts_with(unparse_stage(piped.stages.front()), "|"))
          head = wrap_parens(head);
      }
      std::string out = head;
      for (const Stage& s : piped.stages) out += " " + unparse_stage(s);
      return wrap_parens(out);
    }
    case ExprKind::Now: return "now()";
    case ExprKind::Cond: {
      const CondExpr& c = *expr.as<CondExpr>();
      return wrap_parens(unparse_condition(*c.condition) + " ? " + unparse_expr(*c.then) + " : " +
                         unparse_expr(*c.otherwise));
    }
    case ExprKind::Coalesce: return wrap_parens(coalesce_chain(*expr.as<CoalesceExpr>()));
    case ExprKind::Edges: {
      const auto& p = expr.as<EdgesExpr>()->projection;
      return "@-" + (p ? unparse_projection(*p) : std::string());
    }
    case ExprKind::Interp: {
      std::string out = "\"";
      for (const InterpPiece& piece : expr.as<InterpExpr>()->pieces) out += interp_piece(piece);
      return out + "\"";
    }
    case ExprKind::Match: {
      const MatchExpr& m = *expr.as<MatchExpr>();
      std::string subject = unparse_expr(*m.subject);
      std::string out = subject + " ?=";
      for (const MatchArm& arm : m.arms) {
        std::string key;
        if (arm.regex && arm.key.is<LiteralExpr>() && arm.key.as<LiteralExpr>()->value.is_text())
          key = unparse_regex(arm.key.as<LiteralExpr>()->value.as_text(), true);
        else
          key = unparse_expr(arm.key);
        out += " " + key + " ? " + unparse_expr(arm.result) + " :";
      }
      return wrap_parens(out + " " + unparse_expr(*m.otherwise));
    }
    case ExprKind::Context: {
      const ContextExpr& c = *expr.as<ContextExpr>();
      std::string out = c.kind == ContextKind::Bound ? "$$" + decimal(c.number) : std::string("$*");
      out += items_text(c.steps);
      if (c.projection) out += unparse_projection(*c.projection);
      return out;
    }
  }
  return {};
}

std::string unparse_condition(const Condition& c) {
  switch (c.kind()) {
    case ConditionKind::Or:
    case ConditionKind::And: {
      bool is_or = c.kind() == ConditionKind::Or;
      const Condition& l = is_or ? *c.as<OrCond>()->left : *c.as<AndCond>()->left;
      const Condition& r = is_or ? *c.as<OrCond>()->right : *c.as<AndCond>()->right;
      ConditionKind other = is_or ? ConditionKind::And : ConditionKind::Or;
      std::string left = unparse_condition(l);
      std::string right = unparse_condition(r);
      if (l.kind() == other) left = wrap_parens(left);
      if (r.kind() == ConditionKind::Or || r.kind() == ConditionKind::And) right = wrap_parens(right);
      return left + (is_or ? " || " : " && ") + right;
    }
    case ConditionKind::Not: {
      const Condition& inner = *c.as<NotCond>()->inner;
      std::string text = unparse_condition(inner);
      if (inner.kind() != ConditionKind::Not && inner.kind() != ConditionKind::Value)
        text = wrap_parens(text);
      return "!" + text;
    }
    case ConditionKind::Value: return unparse_expr(c.as<ValueCond>()->expr);
    case ConditionKind::Compare: {
      const CompareCond& cmp = *c.as<CompareCond>();
      std::string left = unparse_expr(cmp.left);
      if (cmp.op == CompareOp::Contains && is_text_literal_expr(cmp.right))
        return left + " == *" + quote_string(cmp.right.as<LiteralExpr>()->value.as_text()) + "*";
      if ((cmp.op == CompareOp::Eq || cmp.op == CompareOp::Ne) && cmp.right.is<PatternExpr>())
        return left + (cmp.op == CompareOp::Eq ? " == " : " !== ") + unparse_expr(cmp.right);
      if ((cmp.op == CompareOp::Match || cmp.op == CompareOp::NotMatch) && is_text_literal_expr(cmp.right))
        return left + " " + std::string(compare_op_spelling(cmp.op)) + " " +
               unparse_regex(cmp.right.as<LiteralExpr>()->value.as_text(), true);
      return left + " " + std::string(compare_op_spelling(cmp.op)) + " " + unparse_expr(cmp.right);
    }
  }
  return {};
}

// ---- steps, branches, stages, queries ----------------------------------------------

std::string unparse_predicate(const Predicate& p) {
  switch (p.kind()) {
    case PredicateKind::Condition: return "[" + unparse_condition(*p.condition()) + "]";
    case PredicateKind::Position: return "[" + decimal(std::get<std::int64_t>(p.node)) + "]";
    case PredicateKind::Slice: {
      const PredicateSlice& s = std::get<PredicateSlice>(p.node);
      return "[" + (s.start ? decimal(*s.start) : std::string()) + ".." +
             (s.end ? decimal(*s.end) : std::string()) + "]";
    }
  }
  return {};
}

std::string unparse_step(const PathItem& item) {
  switch (item.kind()) {
    case PathItemKind::Mark: {
      const Mark& m = *item.as<Mark>();
      return m.name ? " ." + quote_push_name(*m.name) + " " : std::string(" . ");
    }
    case PathItemKind::Step: return navigation_step(*item.as<Step>());
    case PathItemKind::Group: {
      const PathGroup& g = *item.as<PathGroup>();
      std::string out;
      for (std::size_t i = 0; i < g.alternatives.size(); ++i) {
        if (i) out += "|";
        out += items_text(g.alternatives[i]);
      }
      return wrap_parens(out) + group_suffix(g);
    }
    case PathItemKind::Push: {
      const PatternPush& push = *item.as<PatternPush>();
      std::string body;
      if (const Box<Query>* q = std::get_if<Box<Query>>(&push.body))
        body = unparse_query(**q);
      else
        body = unparse_expr(*std::get<Box<Expr>>(push.body));
      return " ." + push.name.value_or("") + "(" + body + ")";
    }
  }
  return {};
}

std::string unparse_branch(const Branch& branch) {
  std::string out = path_text(branch);
  strip_trailing_space(out);
  return out;
}

std::string unparse_union(const std::vector<Branch>& branches, bool paren_last) {
  std::string out;
  for (std::size_t i = 0; i < branches.size(); ++i) {
    if (i) out += " || ";
    std::string text = unparse_branch(branches[i]);
    if (paren_last && i + 1 == branches.size() && ends_in_leaf(branches[i])) text = wrap_parens(text);
    out += text;
  }
  return out;
}

// A quoted text first among csv's operands reads as its delimiter; an
// ordinary text operand there was written as a bare word.
bool csv_bare_first(const Command& c, const CommandArg& arg) {
  if (c.name != "csv" || &arg != &c.args.front()) return false;
  const ArgLiteral* lit = arg.as<ArgLiteral>();
  if (!lit || !lit->value.is_text()) return false;
  const std::string& text = lit->value.as_text();
  return quote_step_name(text).front() != '"' && word_literal(text, false).is_text() &&
         !is_option_name(text);
}

CommandArgumentGroups split_command_arguments(const std::vector<std::string>& texts,
                                              const std::vector<CommandArg>& args) {
  CommandArgumentGroups groups;
  const std::size_t n = std::min(texts.size(), args.size());
  for (std::size_t i = 0; i < n; ++i)
    (args[i].is<ArgOption>() ? groups.options : groups.others).emplace_back(texts[i], &args[i]);
  return groups;
}

std::string unparse_command_call(const Command& c) {
  if (c.args.empty()) return c.name;
  std::vector<std::string> texts;
  texts.reserve(c.args.size());
  for (const CommandArg& arg : c.args) {
    if (csv_bare_first(c, arg)) {
      texts.push_back(arg.as<ArgLiteral>()->value.as_text());
    } else if (const ArgNamed* named = arg.as<ArgNamed>();
               named && named->name == "delimiter" && named->value.is_text()) {
      const std::string& d = named->value.as_text();
      texts.push_back(d == "\t" ? "\"tab\"" : d == "\"" ? "'\"'" : quote_string(d));
    } else {
      texts.push_back(unparse_argument(arg));
    }
  }
  const CommandArgumentGroups groups = split_command_arguments(texts, c.args);
  std::vector<std::string> items;
  for (const auto& [text, arg] : groups.others) items.push_back(text);
  if (!groups.options.empty()) {
    std::string joined;
    const std::string& first = groups.options.front().first;
    std::string_view name = std::string_view(first).substr(0, first.find('='));
    if (!starts_with(first, "--") && !is_option_name(name)) joined = "-= ";
    for (std::size_t i = 0; i < groups.options.size(); ++i) joined += (i ? " " : "") + groups.options[i].first;
    items.push_back(joined);
  }
  std::string out = c.name + "(";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "; " : "") + items[i];
  return out + ")";
}

std::string unparse_argument(const CommandArg& arg) {
  switch (arg.kind()) {
    case ArgKind::Literal: return unparse_value(arg.as<ArgLiteral>()->value);
    case ArgKind::Expr: return unparse_operand(arg.as<ArgExpr>()->expr);
    case ArgKind::Range: {
      const ArgRange& r = *arg.as<ArgRange>();
      return (r.has_start ? decimal(r.start) : std::string()) + ".." +
             (r.has_end ? decimal(r.end) : std::string());
    }
    case ArgKind::Named: {
      const ArgNamed& n = *arg.as<ArgNamed>();
      return n.name + " = " + unparse_value(n.value);
    }
    case ArgKind::Pairwise: {
      const ArgPairwise& pw = *arg.as<ArgPairwise>();
      return unparse_operand(pw.names) + " = " + unparse_operand(pw.values);
    }
    case ArgKind::Option: {
      const ArgOption& o = *arg.as<ArgOption>();
      if (!o.value) return o.name;
      const LiteralExpr* lit = o.value->as<LiteralExpr>();
      if (lit && option_bare_value(lit->value))
        return o.name + "=" + lit->value.as_text();
      return o.name + "=" + unparse_expr(*o.value);
    }
  }
  return {};
}

std::string unparse_argument_list(const std::vector<CommandArg>& args) {
  std::vector<std::string> items;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const ArgLiteral* lit = args[i].as<ArgLiteral>();
    if (lit && lit->value.is_text() && i + 1 < args.size()) {
      const std::string& key = lit->value.as_text();
      items.push_back((is_simple_key(key) ? key : quote_string(key)) + " = " +
                      unparse_argument(args[i + 1]));
      ++i;
      continue;
    }
    items.push_back(unparse_argument(args[i]));
  }
  std::string out = "(";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "; " : "") + items[i];
  return out + ")";
}

std::string unparse_stage(const Stage& stage) {
  auto name_or_empty = [](const std::optional<std::string>& n) {
    return n ? quote_push_name(*n) : std::string();
  };
  switch (stage.kind()) {
    case StageKind::Cmd: return cmd_text(stage.as<CmdStage>()->command);
    case StageKind::Push: return "| ." + name_or_empty(stage.as<PushStage>()->name);
    case StageKind::Subcontext: {
      const SubcontextStage& s = *stage.as<SubcontextStage>();
      return "| ." + name_or_empty(s.name) + "(" + unparse_query(*s.query) + ")";
    }
    case StageKind::Expr: return expr_stage_text(stage.as<ExprStage>()->expr);
    case StageKind::ExprPush: {
      const ExprPushStage& s = *stage.as<ExprPushStage>();
      return "| ." + name_or_empty(s.name) + "(" + push_body(s.expr) + ")";
    }
    case StageKind::Agg: {
      const Command& c = stage.as<AggStage>()->command;
      if (c.name == "group") return "@| group" + unparse_argument_list(c.args);
      return "@| " + unparse_command_call(c);
    }
    case StageKind::AggPush: {
      const AggPushStage& s = *stage.as<AggPushStage>();
      return "@| ." + name_or_empty(s.name) + "(" + push_body(s.expr) + ")";
    }
    case StageKind::AggRecord: {
      const AggRecordStage& s = *stage.as<AggRecordStage>();
      return std::string(s.enriched ? "@| %%" : "@| %") + unparse_argument_list(s.record.args);
    }
    case StageKind::AggRecall: return "@| " + unparse_recall(stage.as<AggRecallStage>()->reg);
    case StageKind::Select: return "@| " + unparse_predicate(stage.as<SelectStage>()->predicate);
    case StageKind::Filter: return "| [" + unparse_condition(stage.as<FilterStage>()->condition) + "]";
    case StageKind::Recall: return "| " + unparse_recall(stage.as<RecallStage>()->reg);
    case StageKind::RecordWith:
      return "| %%" + unparse_argument_list(stage.as<RecordWithStage>()->record.args);
    case StageKind::RecordPush: {
      const RecordPushStage& s = *stage.as<RecordPushStage>();
      return "| ." + name_or_empty(s.name) + (s.enriched ? "%%" : "%") +
             unparse_argument_list(s.record.args);
    }
    case StageKind::Spread: return stage.as<SpreadStage>()->outer ? "| ...?" : "| ...";
    case StageKind::FieldsPush: return "| .%";
    case StageKind::Nav: return "| " + unparse_branch(stage.as<NavStage>()->branch);
    case StageKind::Append: return append_text(*stage.as<AppendStage>());
    case StageKind::AppendRecord: {
      const AppendRecordStage& a = *stage.as<AppendRecordStage>();
      return std::string("+|") + (a.overwrite ? "!" : "") + " %(" + record_fields(a.fields) + ")";
    }
    case StageKind::Map: return "$| " + strip_one_pipe(unparse_stage(*stage.as<MapStage>()->stage));
    case StageKind::Repeat: {
      const RepeatStage& r = *stage.as<RepeatStage>();
      std::string q;
      if (!r.max)
        q = "{" + decimal(r.min) + ";}";
      else if (*r.max == r.min)
        q = "{" + decimal(r.min) + "}";
      else
        q = "{" + decimal(r.min) + ";" + decimal(*r.max) + "}";
      return unparse_stage(*r.stage) + q;
    }
  }
  return {};
}

std::string unparse_pipeline(const std::vector<Stage>& stages) {
  std::string out;
  for (std::size_t i = 0; i < stages.size(); ++i) out += (i ? " " : "") + unparse_stage(stages[i]);
  while (starts_with(out, "| ")) out.erase(0, 2);
  return out;
}

std::string unparse_query(const Query& q) {
  auto stage_texts = [](const std::vector<Stage>& stages, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) out += " " + unparse_stage(stages[i]);
    return out;
  };
  if (q.branches.size() == 1 && q.correlations.empty() && !q.stages.empty() &&
      q.stages.front().is<ExprStage>()) {
    const Branch& b = q.branches.front();
    if (b.anchor.kind == AnchorKind::Caret && b.steps.empty() && !b.projection)
      return "= " + unparse_expr(q.stages.front().as<ExprStage>()->expr) +
             stage_texts(q.stages, 1, q.stages.size());
  }
  auto first_is_pipe = [](const std::vector<Stage>& stages, std::size_t at) {
    return at < stages.size() && starts_with(unparse_stage(stages[at]), "|");
  };
  std::size_t d = q.correlations.empty() ? 0 : std::min(q.join_at, q.stages.size());
  bool paren_main = q.correlations.empty() ? first_is_pipe(q.stages, 0)
                                           : (d != 0 && first_is_pipe(q.stages, 0));
  std::string out = unparse_union(q.branches, paren_main);
  out += stage_texts(q.stages, 0, d);
  for (std::size_t i = 0; i < q.correlations.size(); ++i) {
    const Query& j = q.correlations[i];
    bool last = i + 1 == q.correlations.size();
    bool paren = first_is_pipe(j.stages, 0) || (last && first_is_pipe(q.stages, d));
    out += j.optional ? " <=>? " : " <=> ";
    out += unparse_union(j.branches, paren);
    out += stage_texts(j.stages, 0, j.stages.size());
  }
  out += stage_texts(q.stages, d, q.stages.size());
  return out;
}

}  // namespace tolvo
