// The built-in catalogue. Entries are constant data; a lookup walks the
// table from the first entry.
#include "core/builtins.h"

#include <array>

namespace tolvo {

namespace {

using S = BuiltinShape;
using A = ArgForm;

constexpr std::array<std::string_view, 2> kMeltOptionNames{"--name", "--value"};
constexpr std::span<const std::string_view> kMeltOptions{kMeltOptionNames};

constexpr std::array<Builtin, 190> kBuiltins{{
    {"upper", {}, S::Scalar, A::NoArgs, 1},
    {"lower", {}, S::Scalar, A::NoArgs, 1},
    {"title", {}, S::Scalar, A::NoArgs, 1},
    {"trim", {}, S::Scalar, A::NoArgs, 1},
    {"ltrim", {}, S::Scalar, A::NoArgs, 1},
    {"rtrim", {}, S::Scalar, A::NoArgs, 1},
    {"alpha", {}, S::Scalar, A::NoArgs, 1},
    {"digit", {}, S::Scalar, A::NoArgs, 1},
    {"alnum", {}, S::Scalar, A::NoArgs, 1},
    {"cc", {}, S::Scalar, A::NoArgs, 1},
    {"bc", {}, S::Scalar, A::NoArgs, 1},
    {"wc", {}, S::Scalar, A::NoArgs, 1},
    {"lc", {}, S::Scalar, A::NoArgs, 1},
    {"sc", {}, S::Scalar, A::NoArgs, 1},
    {"lines", {}, S::Scalar, A::NoArgs, 1},
    {"words", {}, S::Scalar, A::NoArgs, 1},
    {"ngrams", {}, S::Aggregate, A::Sized, 1},
    {"levenshtein", {}, S::Scalar, A::NoArgs, 1},
    {"jaro_winkler", {}, S::Scalar, A::NoArgs, 1},
    {"tokens", {}, S::Scalar, A::NoArgs, 1},
    {"casefold", {}, S::Scalar, A::NoArgs, 1},
    {"deaccent", {}, S::Scalar, A::NoArgs, 1},
    {"stem", {}, S::Scalar, A::NoArgs, 1},
    {"s", {}, S::Scalar, A::NoArgs, 1},
    {"split", {}, S::Scalar, A::NoArgs, 1},
    {"substr", {}, S::Scalar, A::NoArgs, 1},
    {"pad", {}, S::Scalar, A::NoArgs, 1},
    {"lpad", {}, S::Scalar, A::NoArgs, 1},
    {"rpad", {}, S::Scalar, A::NoArgs, 1},
    {"repeat", {}, S::Scalar, A::NoArgs, 1},
    {"indent", {}, S::Scalar, A::NoArgs, 1},
    {"sentences", {}, S::Scalar, A::NoArgs, 1},
    {"default", {}, S::Scalar, A::NoArgs, 1},
    {"nfc", {}, S::Scalar, A::NoArgs, 1},
    {"nfd", {}, S::Scalar, A::NoArgs, 1},
    {"vowels", {}, S::Scalar, A::NoArgs, 1},
    {"stress", {}, S::Scalar, A::NoArgs, 1},
    {"stress_at", {}, S::Scalar, A::NoArgs, 1},
    {"unstress", {}, S::Scalar, A::NoArgs, 1},
    {"accent", {}, S::Scalar, A::NoArgs, 1},
    {"translit", {}, S::Scalar, A::NoArgs, 1},
    {"modernize", {}, S::Scalar, A::NoArgs, 1},
    {"gc", {}, S::Scalar, A::NoArgs, 1},
    {"number", {}, S::ContextTransform, A::Sized, 1},
    {"round", {}, S::Scalar, A::NoArgs, 1},
    {"floor", {}, S::Scalar, A::NoArgs, 1},
    {"ceil", {}, S::Scalar, A::NoArgs, 1},
    {"abs", {}, S::Scalar, A::NoArgs, 1},
    {"log", {}, S::Scalar, A::NoArgs, 1},
    {"log2", {}, S::Scalar, A::NoArgs, 1},
    {"log10", {}, S::Scalar, A::NoArgs, 1},
    {"exp", {}, S::Scalar, A::NoArgs, 1},
    {"sqrt", {}, S::Scalar, A::NoArgs, 1},
    {"pow", {}, S::Scalar, A::NoArgs, 1},
    {"loglik", {}, S::Scalar, A::NoArgs, 1},
    {"chi2", {}, S::Scalar, A::NoArgs, 1},
    {"mi", {}, S::Scalar, A::NoArgs, 1},
    {"t_score", {}, S::Scalar, A::NoArgs, 1},
    {"log_dice", {}, S::Scalar, A::NoArgs, 1},
    {"logdice", {}, S::Scalar, A::NoArgs, 1},
    {"tscore", {}, S::Scalar, A::NoArgs, 1},
    {"dice", {}, S::Scalar, A::NoArgs, 1},
    {"haversine", {}, S::Scalar, A::NoArgs, 1},
    {"quantity", {}, S::Scalar, A::NoArgs, 1},
    {"convert", {}, S::Scalar, A::NoArgs, 1},
    {"@", {}, S::Aggregate, A::NoArgs, 1},
    {"%", {}, S::Aggregate, A::NoArgs, 1},
    {"transpose", {}, S::Aggregate, A::NoArgs, 1},
    {"#", {}, S::Aggregate, A::NoArgs, 1},
    {"rows", {}, S::Aggregate, A::NoArgs, 1},
    {"columns", {}, S::Aggregate, A::NoArgs, 1},
    {"header", {}, S::Aggregate, A::NoArgs, 1},
    {"dim", {}, S::Aggregate, A::NoArgs, 1},
    {"keys", {}, S::Aggregate, A::NoArgs, 1},
    {"values", {}, S::Aggregate, A::NoArgs, 1},
    {"flatten", {}, S::Aggregate, A::NoArgs, 1},
    {"types", {}, S::Aggregate, A::NoArgs, 1},
    {"[]", {}, S::Aggregate, A::NoArgs, 1},
    {"cell", {}, S::Aggregate, A::NoArgs, 1},
    {"row-to-header", {}, S::Aggregate, A::NoArgs, 1},
    {"header-to-row", {}, S::Aggregate, A::NoArgs, 1},
    {"pivot", {}, S::Aggregate, A::NoArgs, 1},
    {"melt", kMeltOptions, S::Aggregate, A::NoArgs, 1},
    {"json", {}, S::Aggregate, A::NoArgs, 1},
    {"jsonl", {}, S::Aggregate, A::NoArgs, 1},
    {"lusp", {}, S::Aggregate, A::NoArgs, 1},
    {"link", {}, S::Scalar, A::NoArgs, 1},
    {"xml", {}, S::Scalar, A::NoArgs, 1},
    {"markdown", {}, S::Scalar, A::NoArgs, 1},
    {"html", {}, S::Scalar, A::NoArgs, 1},
    {"vemra", {}, S::Scalar, A::NoArgs, 1},
    {"conllu", {}, S::Scalar, A::NoArgs, 1},
    {"bibref", {}, S::Scalar, A::NoArgs, 1},
    {"record", {}, S::Scalar, A::RetiredRecord, 1},
    {"rec", {}, S::Scalar, A::RetiredRecord, 1},
    {"datetime", {}, S::Scalar, A::NoArgs, 1},
    {"epoch", {}, S::Scalar, A::NoArgs, 1},
    {"isoformat", {}, S::Scalar, A::NoArgs, 1},
    {"year", {}, S::Scalar, A::NoArgs, 1},
    {"month", {}, S::Scalar, A::NoArgs, 1},
    {"day", {}, S::Scalar, A::NoArgs, 1},
    {"hour", {}, S::Scalar, A::NoArgs, 1},
    {"minute", {}, S::Scalar, A::NoArgs, 1},
    {"second", {}, S::Scalar, A::NoArgs, 1},
    {"weekday", {}, S::Scalar, A::NoArgs, 1},
    {"date", {}, S::Scalar, A::NoArgs, 1},
    {"isodate", {}, S::Scalar, A::NoArgs, 1},
    {"isomonth", {}, S::Scalar, A::NoArgs, 1},
    {"isoweek", {}, S::Scalar, A::NoArgs, 1},
    {"seconds", {}, S::Scalar, A::NoArgs, 1},
    {"minutes", {}, S::Scalar, A::NoArgs, 1},
    {"hours", {}, S::Scalar, A::NoArgs, 1},
    {"days", {}, S::Scalar, A::NoArgs, 1},
    {"duration", {}, S::Scalar, A::NoArgs, 1},
    {"td", {}, S::Scalar, A::NoArgs, 1},
    {"strptime", {}, S::Scalar, A::NoArgs, 1},
    {"tp", {}, S::Scalar, A::NoArgs, 1},
    {"strftime", {}, S::Scalar, A::NoArgs, 1},
    {"tfmt", {}, S::Scalar, A::NoArgs, 1},
    {"timex", {}, S::Scalar, A::NoArgs, 1},
    {"time_anchor", {}, S::Scalar, A::NoArgs, 1},
    {"period", {}, S::Scalar, A::NoArgs, 1},
    {"grain", {}, S::Scalar, A::NoArgs, 1},
    {"sha256", {}, S::Scalar, A::NoArgs, 1},
    {"base64", {}, S::Scalar, A::NoArgs, 1},
    {"base64url", {}, S::Scalar, A::NoArgs, 1},
    {"base32", {}, S::Scalar, A::NoArgs, 1},
    {"crockford32", {}, S::Scalar, A::NoArgs, 1},
    {"hex", {}, S::Scalar, A::NoArgs, 1},
    {"decode", {}, S::Scalar, A::Scheme, 1},
    {"dec", {}, S::Scalar, A::Scheme, 1},
    {"sh", {}, S::Scalar, A::NoArgs, 1},
    {"count", {}, S::Aggregate, A::NoArgs, 0},
    {"sum", {}, S::Aggregate, A::NoArgs, 0},
    {"product", {}, S::Aggregate, A::NoArgs, 0},
    {"min", {}, S::Aggregate, A::NoArgs, 0},
    {"max", {}, S::Aggregate, A::NoArgs, 0},
    {"mean", {}, S::Aggregate, A::NoArgs, 0},
    {"avg", {}, S::Aggregate, A::NoArgs, 0},
    {"median", {}, S::Aggregate, A::NoArgs, 0},
    {"percentile", {}, S::Aggregate, A::NoArgs, 0},
    {"std", {}, S::Aggregate, A::TwoOperands, 0},
    {"var", {}, S::Aggregate, A::TwoOperands, 0},
    {"stddev", {}, S::Aggregate, A::TwoOperands, 0},
    {"variance", {}, S::Aggregate, A::TwoOperands, 0},
    {"entropy", {}, S::Aggregate, A::NoArgs, 0},
    {"ttr", {}, S::Aggregate, A::NoArgs, 0},
    {"hapax", {}, S::Aggregate, A::NoArgs, 0},
    {"skipgrams", {}, S::Aggregate, A::Sized, 0},
    {"jaccard", {}, S::Aggregate, A::NoArgs, 0},
    {"yule_k", {}, S::Aggregate, A::NoArgs, 0},
    {"mtld", {}, S::Aggregate, A::NoArgs, 0},
    {"bigrams", {}, S::Aggregate, A::Sized, 0},
    {"trigrams", {}, S::Aggregate, A::Sized, 0},
    {"frequencies", {}, S::Aggregate, A::Sized, 0},
    {"combinations", {}, S::Aggregate, A::Sized, 0},
    {"pairs", {}, S::Aggregate, A::Sized, 0},
    {"triples", {}, S::Aggregate, A::Sized, 0},
    {"sort", {}, S::Aggregate, A::Ordering, 0},
    {"unique", {}, S::Aggregate, A::NoArgs, 0},
    {"reverse", {}, S::Aggregate, A::NoArgs, 0},
    {"first", {}, S::Aggregate, A::NoArgs, 0},
    {"last", {}, S::Aggregate, A::NoArgs, 0},
    {"join", {}, S::Aggregate, A::NoArgs, 0},
    {"corr", {}, S::Pairwise, A::TwoOperands, 0},
    {"spearman", {}, S::Pairwise, A::TwoOperands, 0},
    {"cosine", {}, S::Pairwise, A::TwoOperands, 0},
    {"delta", {}, S::Pairwise, A::TwoOperands, 0},
    {"dp", {}, S::Pairwise, A::TwoOperands, 0},
    {"kappa", {}, S::LabelledPairwise, A::TwoOperands, 0},
    {"precision", {}, S::LabelledPairwise, A::TwoOperands, 0},
    {"recall", {}, S::LabelledPairwise, A::TwoOperands, 0},
    {"f1", {}, S::LabelledPairwise, A::TwoOperands, 0},
    {"ungroup", {}, S::ContextTransform, A::NoArgs, 0},
    {"window", {}, S::ContextTransform, A::Sized, 0},
    {"shift", {}, S::ContextTransform, A::Sized, 0},
    {"zscore", {}, S::ContextTransform, A::Sized, 0},
    {"outline", {}, S::ContextTransform, A::Sized, 0},
    {"timeline", {}, S::ContextTransform, A::Sized, 0},
    {"csv", {}, S::ContextTransform, A::Sized, 1},
    {"pretty", {}, S::ContextTransform, A::Sized, 1},
    {"table", {}, S::ContextTransform, A::Sized, 1},
    {"encoding", {}, S::ContextTransform, A::NoArgs, 0},
    {"sort_by", {}, S::Keyed, A::Ordering, 0},
    {"unique_by", {}, S::Keyed, A::Ordering, 0},
    {"min_by", {}, S::Keyed, A::Ordering, 0},
    {"max_by", {}, S::Keyed, A::Ordering, 0},
    {"top", {}, S::Keyed, A::Ordering, 0},
    {"bottom", {}, S::Keyed, A::Ordering, 0},
    {"group", {}, S::Keyed, A::Ordering, 0},
}};

}  // namespace

std::span<const Builtin> builtins() { return kBuiltins; }

const Builtin* find_builtin(std::string_view name) {
  for (const Builtin& b : kBuiltins)
    if (b.name.size() == name.size() && b.name == name) return &b;
  return nullptr;
}

bool builtin_is_pairwise(std::string_view name) {
  const Builtin* b = find_builtin(name);
  return b && static_cast<std::uint8_t>(b->shape) < 2;
}

bool builtin_is_labelled_pairwise(std::string_view name) {
  const Builtin* b = find_builtin(name);
  return b && b->shape == BuiltinShape::LabelledPairwise;
}

bool builtin_is_keyed(std::string_view name) {
  const Builtin* b = find_builtin(name);
  return b && b->shape == BuiltinShape::Keyed;
}

bool builtin_is_non_scalar(std::string_view name) {
  const Builtin* b = find_builtin(name);
  return b && b->shape != BuiltinShape::Scalar;
}

std::uint8_t builtin_value_level(std::string_view name) {
  const Builtin* b = find_builtin(name);
  return b ? b->value_level : 0;
}

}  // namespace tolvo
