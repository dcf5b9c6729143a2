// The checks of a command call against the built-in catalogue: every call,
// a command after '|', a command after '@|', and the ordering, scheme,
// record-field and locale checks they share.
#include <algorithm>
#include <set>

#include "core/syntax/catalogue.h"
#include "core/encoding/encoding.h"
#include "core/syntax/operand_utils.h"
#include "core/syntax/parse/pipeline_internal.h"
#include "core/syntax/token.h"
#include "core/value/text.h"

namespace tolvo {

namespace {

bool is_text_literal(const CommandArg& a, std::string_view text) {
  const ArgLiteral* lit = a.as<ArgLiteral>();
  return lit && lit->value.is_text() && lit->value.as_text() == text;
}
bool is_any_text_literal(const CommandArg& a) {
  const ArgLiteral* lit = a.as<ArgLiteral>();
  return lit && lit->value.is_text();
}
std::optional<std::int64_t> int_literal(const CommandArg& a) {
  const ArgLiteral* lit = a.as<ArgLiteral>();
  if (lit && lit->value.is_int()) return lit->value.as_int();
  return std::nullopt;
}
bool is_expr(const CommandArg& a) { return a.is<ArgExpr>(); }

bool in(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string str(std::int64_t n) { return std::to_string(n); }

Status check_locale(const CommandArg& arg) {
  std::string text = value_display(arg.as<ArgLiteral>()->value);
  bool ok = true;
  std::size_t start = 0;
  bool first = true;
  for (;;) {
    std::size_t dash = text.find('-', start);
    std::string_view tag =
        std::string_view(text).substr(start, dash == std::string::npos ? std::string::npos : dash - start);
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (first) {
      ok = tag.size() >= 2 && tag.size() <= 8 && std::all_of(tag.begin(), tag.end(), alpha);
    } else {
      ok = !tag.empty() && tag.size() <= 8 &&
           std::all_of(tag.begin(), tag.end(), [&](char c) { return alpha(c) || digit(c); });
    }
    if (!ok || dash == std::string::npos) break;
    first = false;
    start = dash + 1;
  }
  if (!ok)
    return fail("sort: '" + text +
                "' is not a Unicode locale identifier (try ru-RU, de-DE, zh-Hant, ...)");
  return {};
}

Status check_field_operands(std::string_view name, const std::vector<CommandArg>& args,
                            std::string_view word) {
  const std::string n(name);
  if (args.empty())
    return fail(n + " needs at least one " + std::string(word) + ", e.g. " + n + "(::name)");
  // The example is written in the command's own form: a record takes it inside %( ), a group
  // among its keys.
  const std::string opener = n == "record" ? "%(" : n + "(";
  const std::string unnamed = "a " + n + " field needs a name: give a computed value a key, e.g. " + opener +
                              "total = ::price * ::qty)";
  std::set<std::string> seen;
  auto add = [&](std::string field) -> Status {
    if (!seen.insert(field).second)
      return fail(n + " names the field '" + field + "' twice \u2014 name one explicitly: other-" +
                  field + " = \u2026");
    return {};
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const CommandArg& a = args[i];
    if (is_any_text_literal(a)) {
      if (i + 1 == args.size()) return fail(n + " has a trailing field name with no value");
      TOLVO_CHECK(add(a.as<ArgLiteral>()->value.as_text()));
      ++i;
    } else if (const ArgExpr* e = a.as<ArgExpr>()) {
      auto field = implicit_field_name(e->expr);
      if (!field) return fail(unnamed);
      TOLVO_CHECK(add(*field));
    } else if (const ArgPairwise* pw = a.as<ArgPairwise>()) {
      if (const ListExpr* list = pw->names.as<ListExpr>()) {
        for (const Expr& item : list->items)
          if (const LiteralExpr* lit = item.as<LiteralExpr>()) TOLVO_CHECK(add(value_display(lit->value)));
      }
    } else {
      return fail(unnamed);
    }
  }
  return {};
}

Status check_keys(std::string_view name, std::span<const CommandArg> keys) {
  bool ok = !keys.empty() && std::none_of(keys.begin(), keys.end(),
                                           [](const CommandArg& a) { return a.is<ArgLiteral>(); });
  if (!ok)
    return fail(std::string(name) + " needs value-expression keys, e.g. " + std::string(name) +
                "(::age)");
  return {};
}

Status check_ordering(const Command& c) {
  const std::string& n = c.name;
  const auto& a = c.args;
  if (n == "sort") {
    const std::string msg =
        "sort takes a locale identifier, the word atergo, or both with the locale first: sort, "
        "sort(ru-RU), sort(atergo), sort(ru-RU; atergo); keyed sorting is sort_by";
    if (a.empty()) return {};
    if (a.size() == 1 && a[0].is<ArgLiteral>()) {
      if (is_text_literal(a[0], "atergo")) return {};
      return check_locale(a[0]);
    }
    if (a.size() == 2 && a[0].is<ArgLiteral>() && !is_text_literal(a[0], "atergo") &&
        is_text_literal(a[1], "atergo"))
      return check_locale(a[0]);
    return fail(msg);
  }
  if (n == "top" || n == "bottom") {
    if (a.empty() || !(int_literal(a[0]) || a[0].is<ArgRange>()))
      return fail(n + " takes a count or a rank range first: " + n + "(3; ::key), " + n +
                  "(11..20; ::key), " + n + "(-10; ::key)");
    return check_keys(n, std::span<const CommandArg>(a).subspan(1));
  }
  if (in(n, {"min_by", "max_by", "sort_by", "unique_by"})) return check_keys(n, a);
  if (n == "group") return check_field_operands(n, a, "key");
  return {};
}

Status check_sized(const Command& c) {
  const std::string& n = c.name;
  const auto& a = c.args;
  auto refuse = [](std::string m) -> Status { return fail(std::move(m)); };
  if (in(n, {"csv", "table", "pretty"})) {
    for (const CommandArg& arg : a) {
      const ArgNamed* named = arg.as<ArgNamed>();
      if (!is_any_text_literal(arg) && !(named && named->name == "delimiter"))
        return refuse(n + " takes column names: " + n + ", " + n + "(year; title)");
    }
    return {};
  }
  if (n == "shift") {
    if ((a.size() == 1 || a.size() == 2) && int_literal(a[0]) && (a.size() == 1 || is_expr(a[1])))
      return {};
    return refuse(
        "shift takes an integer distance, then an optional partition key: shift(1), shift(1, "
        "::group)");
  }
  if (n == "window") {
    const std::string msg =
        "window takes an offset range or a count, then an optional partition key: "
        "window(-2..0), window(3, ::group)";
    if (a.empty() || a.size() > 2 || (a.size() == 2 && !is_expr(a[1]))) return refuse(msg);
    if (const ArgRange* r = a[0].as<ArgRange>()) {
      if (r->has_start && r->has_end && r->start > r->end)
        return refuse("window(" + str(r->start) + ".." + str(r->end) +
                      ") is empty: the range needs start <= end");
      return {};
    }
    auto count = int_literal(a[0]);
    if (count && *count > 0) return {};
    return refuse(msg);
  }
  if (n == "ngrams" || n == "combinations") {
    auto size = a.size() == 1 ? int_literal(a[0]) : std::nullopt;
    if (size && *size > 0) return {};
    return refuse(n == "ngrams" ? "ngrams takes the size of the window: ngrams(2)"
                                : "combinations takes the size of the subset: combinations(2)");
  }
  if (n == "bigrams" || n == "trigrams") {
    if (a.empty()) return {};
    return refuse("'" + n + "' takes no arguments; a window of another size is ngrams(n)");
  }
  if (n == "pairs" || n == "triples") {
    if (a.empty()) return {};
    return refuse("'" + n + "' takes no arguments; a subset of another size is combinations(n)");
  }
  if (n == "skipgrams") {
    if (a.size() == 2) {
      auto size = int_literal(a[0]);
      auto skips = int_literal(a[1]);
      if (size && skips && *size > 0 && *skips >= 0) return {};
    }
    return refuse("skipgrams takes the window size and the skips allowed: skipgrams(2; 1)");
  }
  if (n == "frequencies") {
    if (a.empty()) return {};
    if (a.size() == 1) {
      auto k = int_literal(a[0]);
      if ((k && *k != 0) || a[0].is<ArgRange>()) return {};
    }
    return refuse(
        "frequencies takes nothing, how many to keep, or a rank range: frequencies(10), "
        "frequencies(11..20), frequencies(-10)");
  }
  if (n == "number") {
    if (a.empty() || (a.size() == 1 && is_expr(a[0]))) return {};
    return refuse("number takes an optional level expression: number, number(:::depth)");
  }
  if (n == "zscore") {
    if (a.empty() || (a.size() == 1 && (is_expr(a[0]) || is_text_literal(a[0], "sample"))) ||
        (a.size() == 2 && is_text_literal(a[0], "sample") && is_expr(a[1])))
      return {};
    return refuse(
        "zscore takes the word sample and/or a partition key: zscore, zscore(sample), zscore($.w), "
        "zscore(sample; $.w)");
  }
  if (n == "outline") {
    if (a.empty() || (a.size() >= 2 && a.size() <= 3 && is_expr(a[0]) && is_expr(a[1]) &&
                      (a.size() == 2 || is_text_literal(a[2], "1."))))
      return {};
    return refuse(
        "outline takes a level and a text, then an optional numbering style: outline(:::depth; "
        "::lemma), outline(:::depth; ::lemma; \"1.\")");
  }
  if (n == "timeline") {
    std::size_t count = a.size();
    if (count > 0 && is_text_literal(a[count - 1], "forward")) --count;
    bool ok = count <= 2;
    for (std::size_t i = 0; ok && i < count; ++i) ok = !a[i].is<ArgRange>();
    if (ok) return {};
    return refuse(
        "timeline takes the time expression, an optional anchor, and the optional word forward: "
        "timeline($_), timeline($_; $.d), timeline($_; $.d; forward)");
  }
  return {};
}

}  // namespace

Status check_call(const Command& c) {
  const std::string& n = c.name;
  const bool environment = is_environment_command(n);
  const Builtin* b = find_builtin(n);
  if (!environment) {
    for (const CommandArg& a : c.args) {
      const ArgOption* o = a.as<ArgOption>();
      if (!o) continue;
      if (!b || b->options.empty())
        return fail("'" + n + "' takes no options; its parentheses hold operands ('" + o->name +
                    "' given)");
      if (std::find(b->options.begin(), b->options.end(), o->name) == b->options.end()) {
        std::string names;
        for (std::string_view opt : b->options) names += (names.empty() ? "" : " ") + std::string(opt);
        return fail("'" + n + "' has no option '" + o->name + "' (its options: " + names + ")");
      }
    }
  }
  if (!in(n, {"top", "last", "first", "window", "substr", "bottom", "frequencies"})) {
    for (const CommandArg& a : c.args)
      if (a.is<ArgRange>())
        return fail("'" + n + "' takes no range argument ('window(a..b)' does)");
  }
  const auto& a = c.args;
  if (in(n, {"std", "var", "stddev", "variance"})) {
    bool ok = a.empty() || (a.size() == 1 && (is_expr(a[0]) || is_text_literal(a[0], "sample"))) ||
              (a.size() == 2 && is_expr(a[0]) && is_text_literal(a[1], "sample"));
    if (!ok) return fail(n + " takes only the word sample: " + n + ", " + n + "(sample)");
  } else if (in(n, {"corr", "spearman", "cosine", "delta", "dp", "kappa", "precision", "recall",
                    "f1"})) {
    if (!(a.size() == 2 && is_expr(a[0]) && is_expr(a[1])))
      return fail(n + " needs two value-expression keys: " + n + "(:a; :b), " + n + "(::x; ::y)");
  } else if (n == "encoding") {
    if (a.size() == 1 && is_any_text_literal(a[0])) {
      const std::string& label = a[0].as<ArgLiteral>()->value.as_text();
      if (!encoding_for_label(label))
        return fail("encoding: unknown label " + debug_quote_text(label) +
                    " (labels are the Encoding Standard's: utf-8, windows-1251, koi8-r, "
                    "iso-8859-2, \u2026)");
    } else {
      return fail("encoding takes one label: encoding(windows-1251)");
    }
  }
  return {};
}

Status check_scheme_or_record(const Command& c) {
  const std::string& n = c.name;
  if (n == "decode" || n == "dec") {
    if (c.args.size() == 1 && c.args[0].is<ArgLiteral>()) {
      std::string scheme = value_display(c.args[0].as<ArgLiteral>()->value);
      if (in(scheme, {"base64", "base64url", "base32", "crockford32", "hex", "json", "yaml",
                      "toml", "xml"}))
        return {};
      return fail("decode: '" + scheme +
                  "' is not a decodable format (base64, base64url, base32, crockford32, hex, json, "
                  "yaml, toml, xml)");
    }
    return fail("decode takes one scheme name, e.g. decode(base64)");
  }
  if (n == "record" || n == "rec") return check_field_operands("record", c.args, "field");
  return {};
}

Result<Stage> check_command(Parser&, Command command) {
  const std::string& n = command.name;
  if (is_environment_command(n)) return Stage{CmdStage{std::move(command)}};
  const Builtin* b = find_builtin(n);
  if (b && (b->value_level == 1 || b->shape == BuiltinShape::Aggregate ||
            b->shape == BuiltinShape::Pairwise || b->shape == BuiltinShape::LabelledPairwise ||
            b->shape == BuiltinShape::Keyed)) {
    if (b->args == ArgForm::Ordering)
      TOLVO_CHECK(check_ordering(command));
    else
      TOLVO_CHECK(check_scheme_or_record(command));
    return Stage{CmdStage{std::move(command)}};
  }
  if (auto retired = retired_command_message(n)) return fail(*retired);
  TolvoError e = unsupported_error("pipeline command '" + n + "'");
  if (b && b->shape == BuiltinShape::ContextTransform)
    e = std::move(e).with_hint(" ('" + n + "' uses '@|')");
  return std::unexpected(std::move(e));
}

Result<Stage> check_aggregate_command(Command command) {
  const std::string& n = command.name;
  if (is_environment_command(n)) return Stage{AggStage{std::move(command)}};
  const Builtin* b = find_builtin(n);
  if (!b || b->shape == BuiltinShape::Scalar)
    return std::unexpected(unsupported_error("aggregate command '" + n + "'"));
  if (n == "ungroup" && !command.args.empty()) return fail("'ungroup' takes no arguments");
  if (b->args == ArgForm::Ordering) TOLVO_CHECK(check_ordering(command));
  if (b->args == ArgForm::Sized) TOLVO_CHECK(check_sized(command));
  return Stage{AggStage{std::move(command)}};
}

}  // namespace tolvo
