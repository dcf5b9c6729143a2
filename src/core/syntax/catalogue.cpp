// The built-in catalogue. Entries are constant data; a lookup walks the
// table from the first entry.
#include "core/syntax/catalogue.h"

#include <array>

namespace tolvo {

namespace {

using S = BuiltinShape;
using A = ArgForm;

constexpr std::array<std::string_view, 2> kMeltOptionNames{"--name", "--value"};
constexpr std::span<const std::string_view> kMeltOptions{kMeltOptionNames};

constexpr std::array<Builtin, 190> kBuiltins{{
    {"upper", "the text in upper case", {}, S::Scalar, A::NoArgs, 1},
    {"lower", "the text in lower case", {}, S::Scalar, A::NoArgs, 1},
    {"title", "the text with each word capitalised", {}, S::Scalar, A::NoArgs, 1},
    {"trim", "the text without leading and trailing whitespace", {}, S::Scalar, A::NoArgs, 1},
    {"ltrim", "the text without leading whitespace", {}, S::Scalar, A::NoArgs, 1},
    {"rtrim", "the text without trailing whitespace", {}, S::Scalar, A::NoArgs, 1},
    {"alpha", "the alphabetic characters of the text", {}, S::Scalar, A::NoArgs, 1},
    {"digit", "the digits of the text", {}, S::Scalar, A::NoArgs, 1},
    {"alnum", "the letters and digits of the text", {}, S::Scalar, A::NoArgs, 1},
    {"cc", "the count of codepoints", {}, S::Scalar, A::NoArgs, 1},
    {"bc", "the count of bytes", {}, S::Scalar, A::NoArgs, 1},
    {"wc", "the count of words", {}, S::Scalar, A::NoArgs, 1},
    {"lc", "the count of lines", {}, S::Scalar, A::NoArgs, 1},
    {"sc", "the count of sentences", {}, S::Scalar, A::NoArgs, 1},
    {"lines", "the lines of the text", {}, S::Scalar, A::NoArgs, 1},
    {"words", "the words of the text", {}, S::Scalar, A::NoArgs, 1},
    {"ngrams", "the word n-grams of the text: ngrams(N); as an aggregate, the adjacent N-windows of the stream, full windows only", {}, S::Aggregate, A::Sized, 1},
    {"levenshtein", "the Levenshtein edit distance to the argument", {}, S::Scalar, A::NoArgs, 1},
    {"jaro_winkler", "the Jaro–Winkler similarity to the argument, 0 to 1", {}, S::Scalar, A::NoArgs, 1},
    {"tokens", "the corpus tier's tokens of the text as a list; tokens(word) the word class alone", {}, S::Scalar, A::NoArgs, 1},
    {"casefold", "Unicode case folding (ß to ss, final sigma)", {}, S::Scalar, A::NoArgs, 1},
    {"deaccent", "the text without combining marks (NFD, marks stripped); deaccent(ru) folds ё too", {}, S::Scalar, A::NoArgs, 1},
    {"stem", "the Snowball stem under a language: stem(en), stem(ru), …", {}, S::Scalar, A::NoArgs, 1},
    {"s", "regex substitution: s/pattern/replacement/mods", {}, S::Scalar, A::NoArgs, 1},
    {"split", "the pieces between a separator (whitespace unless given)", {}, S::Scalar, A::NoArgs, 1},
    {"substr", "the codepoints of a range: substr(a..b)", {}, S::Scalar, A::NoArgs, 1},
    {"pad", "the text centred in a width", {}, S::Scalar, A::NoArgs, 1},
    {"lpad", "the text padded on the left to a width", {}, S::Scalar, A::NoArgs, 1},
    {"rpad", "the text padded on the right to a width", {}, S::Scalar, A::NoArgs, 1},
    {"repeat", "the text repeated N times", {}, S::Scalar, A::NoArgs, 1},
    {"indent", "every line of the text indented", {}, S::Scalar, A::NoArgs, 1},
    {"sentences", "the sentences of the text, under the session's bonds", {}, S::Scalar, A::NoArgs, 1},
    {"default", "the argument where the topic is null", {}, S::Scalar, A::NoArgs, 1},
    {"nfc", "the text in Unicode normalisation form C", {}, S::Scalar, A::NoArgs, 1},
    {"nfd", "the text in Unicode normalisation form D", {}, S::Scalar, A::NoArgs, 1},
    {"vowels", "the count of vowels (syllable nuclei) of the word", {}, S::Scalar, A::NoArgs, 1},
    {"stress", "the word with the stress mark on vowel N", {}, S::Scalar, A::NoArgs, 1},
    {"stress_at", "the position of the stressed vowel of the word", {}, S::Scalar, A::NoArgs, 1},
    {"unstress", "the word without stress marks", {}, S::Scalar, A::NoArgs, 1},
    {"accent", "the stress mark rendered in a style", {}, S::Scalar, A::NoArgs, 1},
    {"translit", "the text transliterated under a scheme", {}, S::Scalar, A::NoArgs, 1},
    {"modernize", "the text in modern orthography under a table", {}, S::Scalar, A::NoArgs, 1},
    {"gc", "the count of grapheme clusters", {}, S::Scalar, A::NoArgs, 1},
    {"number", "the numeric reading of text (per capsa), or the running number of each capsa (@|)", {}, S::ContextTransform, A::Sized, 1},
    {"round", "the number rounded (to N decimals when given)", {}, S::Scalar, A::NoArgs, 1},
    {"floor", "the number rounded down", {}, S::Scalar, A::NoArgs, 1},
    {"ceil", "the number rounded up", {}, S::Scalar, A::NoArgs, 1},
    {"abs", "the absolute value", {}, S::Scalar, A::NoArgs, 1},
    {"log", "the natural logarithm", {}, S::Scalar, A::NoArgs, 1},
    {"log2", "the base-2 logarithm", {}, S::Scalar, A::NoArgs, 1},
    {"log10", "the base-10 logarithm", {}, S::Scalar, A::NoArgs, 1},
    {"exp", "e raised to the number", {}, S::Scalar, A::NoArgs, 1},
    {"sqrt", "the square root", {}, S::Scalar, A::NoArgs, 1},
    {"pow", "the number raised to the argument", {}, S::Scalar, A::NoArgs, 1},
    {"loglik", "the log-likelihood ratio of a contingency record", {}, S::Scalar, A::NoArgs, 1},
    {"chi2", "the chi-squared statistic of a contingency record", {}, S::Scalar, A::NoArgs, 1},
    {"mi", "the pointwise mutual information of a collocation record", {}, S::Scalar, A::NoArgs, 1},
    {"t_score", "the t-score of a collocation record", {}, S::Scalar, A::NoArgs, 1},
    {"log_dice", "the logDice score of a collocation record", {}, S::Scalar, A::NoArgs, 1},
    {"logdice", "log_dice, alias", {}, S::Scalar, A::NoArgs, 1},
    {"tscore", "t_score, alias", {}, S::Scalar, A::NoArgs, 1},
    {"dice", "the Dice coefficient of a collocation record", {}, S::Scalar, A::NoArgs, 1},
    {"haversine", "the great-circle distance between two coordinates, km", {}, S::Scalar, A::NoArgs, 1},
    {"quantity", "the text read as a quantity with its unit", {}, S::Scalar, A::NoArgs, 1},
    {"convert", "the quantity converted to a unit", {}, S::Scalar, A::NoArgs, 1},
    {"@", "the row reading: a library value as its rows, a record of lists as a list of records", {}, S::Aggregate, A::NoArgs, 1},
    {"%", "the column reading: a library value as its columns, a list of records as a record of lists", {}, S::Aggregate, A::NoArgs, 1},
    {"transpose", "a table with rows and columns exchanged", {}, S::Aggregate, A::NoArgs, 1},
    {"#", "the table reading: a list of records as a frame, a list of lists as an array, a list of values as a sample", {}, S::Aggregate, A::NoArgs, 1},
    {"rows", "the row reading of a table or a library value, as '| @'", {}, S::Aggregate, A::NoArgs, 1},
    {"columns", "the column reading of a table or a library value, as '| %'", {}, S::Aggregate, A::NoArgs, 1},
    {"header", "a table's header, the list of column names (null on the array face)", {}, S::Aggregate, A::NoArgs, 1},
    {"dim", "a table's shape, @(rows; columns)", {}, S::Aggregate, A::NoArgs, 1},
    {"keys", "a record's field names as a list; a table's column names", {}, S::Aggregate, A::NoArgs, 1},
    {"values", "a record's values as a list, in order; a table's rows as an array, columns and types kept", {}, S::Aggregate, A::NoArgs, 1},
    {"flatten", "every nested list opened to any depth (flatten(n): n levels), scalars and nulls in order; a table's cells row by row", {}, S::Aggregate, A::NoArgs, 1},
    {"types", "a table's column types, one word per column: boolean, integer, float, instant, duration, period, quantity, text", {}, S::Aggregate, A::NoArgs, 1},
    {"[]", "a row of a table by position, or a slice of its rows (written '| [n]', '| [a..b]')", {}, S::Aggregate, A::NoArgs, 1},
    {"cell", "one cell of a table: cell(i; j), the row by position, the column by position or name", {}, S::Aggregate, A::NoArgs, 1},
    {"row-to-header", "the first row raised into the header, the table then a frame", {}, S::Aggregate, A::NoArgs, 1},
    {"header-to-row", "the header lowered into the first row (as text), the table then an array", {}, S::Aggregate, A::NoArgs, 1},
    {"pivot", "long to wide: pivot(row; column; value) makes one record per row key with a field per column key", {}, S::Aggregate, A::NoArgs, 1},
    {"melt", "wide to long: melt(id; …) makes one record per other field, as name and value", kMeltOptions, S::Aggregate, A::NoArgs, 1},
    {"json", "the topic (per capsa) or the context (@|) as JSON", {}, S::Aggregate, A::NoArgs, 1},
    {"jsonl", "the topic (per capsa) or the context (@|) as JSON Lines", {}, S::Aggregate, A::NoArgs, 1},
    {"lusp", "the topic (per capsa) or the context (@|) as lusp", {}, S::Aggregate, A::NoArgs, 1},
    {"link", "the node's locator", {}, S::Scalar, A::NoArgs, 1},
    {"xml", "the node or the topic as XML", {}, S::Scalar, A::NoArgs, 1},
    {"markdown", "the node as Markdown text", {}, S::Scalar, A::NoArgs, 1},
    {"html", "the node as HTML", {}, S::Scalar, A::NoArgs, 1},
    {"vemra", "the node as vemra text", {}, S::Scalar, A::NoArgs, 1},
    {"conllu", "the node as CoNLL-U lines", {}, S::Scalar, A::NoArgs, 1},
    {"bibref", "the reference text read into its fields under a standard", {}, S::Scalar, A::NoArgs, 1},
    {"record", "retired: the record is %(…)", {}, S::Scalar, A::RetiredRecord, 1},
    {"rec", "retired: the record is %(…)", {}, S::Scalar, A::RetiredRecord, 1},
    {"datetime", "the value read as an instant", {}, S::Scalar, A::NoArgs, 1},
    {"epoch", "the instant's seconds since 1970-01-01T00:00:00Z", {}, S::Scalar, A::NoArgs, 1},
    {"isoformat", "the instant in ISO 8601 form", {}, S::Scalar, A::NoArgs, 1},
    {"year", "the instant's year", {}, S::Scalar, A::NoArgs, 1},
    {"month", "the instant's month", {}, S::Scalar, A::NoArgs, 1},
    {"day", "the instant's day of the month", {}, S::Scalar, A::NoArgs, 1},
    {"hour", "the instant's hour", {}, S::Scalar, A::NoArgs, 1},
    {"minute", "the instant's minute", {}, S::Scalar, A::NoArgs, 1},
    {"second", "the instant's second", {}, S::Scalar, A::NoArgs, 1},
    {"weekday", "the instant's day of the week", {}, S::Scalar, A::NoArgs, 1},
    {"date", "the instant's calendar date", {}, S::Scalar, A::NoArgs, 1},
    {"isodate", "the instant's date in ISO form", {}, S::Scalar, A::NoArgs, 1},
    {"isomonth", "the instant's year and month in ISO form", {}, S::Scalar, A::NoArgs, 1},
    {"isoweek", "the instant's ISO week", {}, S::Scalar, A::NoArgs, 1},
    {"seconds", "the duration in seconds", {}, S::Scalar, A::NoArgs, 1},
    {"minutes", "the duration in minutes", {}, S::Scalar, A::NoArgs, 1},
    {"hours", "the duration in hours", {}, S::Scalar, A::NoArgs, 1},
    {"days", "the duration in days", {}, S::Scalar, A::NoArgs, 1},
    {"duration", "the value read as a duration", {}, S::Scalar, A::NoArgs, 1},
    {"td", "duration, short", {}, S::Scalar, A::NoArgs, 1},
    {"strptime", "the text read as an instant under a format", {}, S::Scalar, A::NoArgs, 1},
    {"tp", "strptime, short", {}, S::Scalar, A::NoArgs, 1},
    {"strftime", "the instant written under a format", {}, S::Scalar, A::NoArgs, 1},
    {"tfmt", "strftime, short", {}, S::Scalar, A::NoArgs, 1},
    {"timex", "the temporal expressions found in the text", {}, S::Scalar, A::NoArgs, 1},
    {"time_anchor", "the instant a temporal expression is anchored to", {}, S::Scalar, A::NoArgs, 1},
    {"period", "the value read as a calendar period", {}, S::Scalar, A::NoArgs, 1},
    {"grain", "the period's calendar grain", {}, S::Scalar, A::NoArgs, 1},
    {"sha256", "the SHA-256 digest in hex", {}, S::Scalar, A::NoArgs, 1},
    {"base64", "the text in base64", {}, S::Scalar, A::NoArgs, 1},
    {"base64url", "the text in URL-safe base64", {}, S::Scalar, A::NoArgs, 1},
    {"base32", "the text in base32", {}, S::Scalar, A::NoArgs, 1},
    {"crockford32", "the text in Crockford's base32", {}, S::Scalar, A::NoArgs, 1},
    {"hex", "the text's bytes in hex", {}, S::Scalar, A::NoArgs, 1},
    {"decode", "the text decoded under a scheme", {}, S::Scalar, A::Scheme, 1},
    {"dec", "decode, short", {}, S::Scalar, A::Scheme, 1},
    {"sh", "the topic through a shell command (refused in a query run from Python)", {}, S::Scalar, A::NoArgs, 1},
    {"count", "the number of values", {}, S::Aggregate, A::NoArgs, 0},
    {"sum", "the sum", {}, S::Aggregate, A::NoArgs, 0},
    {"product", "the product", {}, S::Aggregate, A::NoArgs, 0},
    {"min", "the least value", {}, S::Aggregate, A::NoArgs, 0},
    {"max", "the greatest value", {}, S::Aggregate, A::NoArgs, 0},
    {"mean", "the arithmetic mean", {}, S::Aggregate, A::NoArgs, 0},
    {"avg", "mean, alias", {}, S::Aggregate, A::NoArgs, 0},
    {"median", "the median", {}, S::Aggregate, A::NoArgs, 0},
    {"percentile", "the value at a percentile: percentile(90)", {}, S::Aggregate, A::NoArgs, 0},
    {"std", "the standard deviation (sample with the word sample)", {}, S::Aggregate, A::TwoOperands, 0},
    {"var", "the variance (sample with the word sample)", {}, S::Aggregate, A::TwoOperands, 0},
    {"stddev", "std, alias", {}, S::Aggregate, A::TwoOperands, 0},
    {"variance", "var, alias", {}, S::Aggregate, A::TwoOperands, 0},
    {"entropy", "the Shannon entropy, bits: of a stream of counts, or of the distribution of a stream of values", {}, S::Aggregate, A::NoArgs, 0},
    {"ttr", "the type-token ratio", {}, S::Aggregate, A::NoArgs, 0},
    {"hapax", "the values that occur once, in first-occurrence order", {}, S::Aggregate, A::NoArgs, 0},
    {"skipgrams", "the n-grams with up to k skipped positions: skipgrams(n; k)", {}, S::Aggregate, A::Sized, 0},
    {"jaccard", "the Jaccard similarity of the stream's distinct values to a list", {}, S::Aggregate, A::NoArgs, 0},
    {"yule_k", "Yule's K of the stream's values", {}, S::Aggregate, A::NoArgs, 0},
    {"mtld", "the measure of textual lexical diversity", {}, S::Aggregate, A::NoArgs, 0},
    {"bigrams", "the adjacent pairs of the stream", {}, S::Aggregate, A::Sized, 0},
    {"trigrams", "the adjacent triples of the stream", {}, S::Aggregate, A::Sized, 0},
    {"frequencies", "each distinct value with its count, most frequent first, as records (value, n); frequencies(K) keeps the top K", {}, S::Aggregate, A::Sized, 0},
    {"combinations", "the combinations of N distinct values", {}, S::Aggregate, A::Sized, 0},
    {"pairs", "the combinations of two distinct values", {}, S::Aggregate, A::Sized, 0},
    {"triples", "the combinations of three distinct values", {}, S::Aggregate, A::Sized, 0},
    {"sort", "the capsae sorted by value (sort(LOCALE), sort(atergo))", {}, S::Aggregate, A::Ordering, 0},
    {"unique", "the distinct values, in first-occurrence order", {}, S::Aggregate, A::NoArgs, 0},
    {"reverse", "the values in reverse order", {}, S::Aggregate, A::NoArgs, 0},
    {"first", "the first N (one unless given)", {}, S::Aggregate, A::NoArgs, 0},
    {"last", "the last N (one unless given)", {}, S::Aggregate, A::NoArgs, 0},
    {"join", "the display texts joined with a separator", {}, S::Aggregate, A::NoArgs, 0},
    {"corr", "Pearson's correlation between two expressions", {}, S::Pairwise, A::TwoOperands, 0},
    {"spearman", "Spearman's rank correlation between two expressions", {}, S::Pairwise, A::TwoOperands, 0},
    {"cosine", "the cosine similarity between two expressions", {}, S::Pairwise, A::TwoOperands, 0},
    {"delta", "Burrows's Delta between two expressions", {}, S::Pairwise, A::TwoOperands, 0},
    {"dp", "Gries's deviation of proportions", {}, S::Pairwise, A::TwoOperands, 0},
    {"kappa", "Cohen's kappa agreement of two label expressions", {}, S::LabelledPairwise, A::TwoOperands, 0},
    {"precision", "the precision of a prediction expression against a truth expression", {}, S::LabelledPairwise, A::TwoOperands, 0},
    {"recall", "the recall of a prediction expression against a truth expression", {}, S::LabelledPairwise, A::TwoOperands, 0},
    {"f1", "the F1 score of a prediction expression against a truth expression", {}, S::LabelledPairwise, A::TwoOperands, 0},
    {"ungroup", "the groups' members as the context again", {}, S::ContextTransform, A::NoArgs, 0},
    {"window", "each capsa with its neighbours: window(-2..0), window(3)", {}, S::ContextTransform, A::Sized, 0},
    {"shift", "each capsa's value from N capsae back", {}, S::ContextTransform, A::Sized, 0},
    {"zscore", "each capsa's standard score", {}, S::ContextTransform, A::Sized, 0},
    {"outline", "each capsa's outline number by level", {}, S::ContextTransform, A::Sized, 0},
    {"timeline", "each capsa's time resolved against a running anchor", {}, S::ContextTransform, A::Sized, 0},
    {"csv", "the records as CSV (closing: the tool renders it); after a table value, the table as CSV", {}, S::ContextTransform, A::Sized, 1},
    {"pretty", "the records as an aligned table (closing: the tool renders it); after a value, the value pretty-printed: a table the grid, a record one field per line, a list one item per line", {}, S::ContextTransform, A::Sized, 1},
    {"table", "the aligned table, as 'pretty' (accepted through 0.37; retired after)", {}, S::ContextTransform, A::Sized, 1},
    {"encoding", "the output encoding (closing: the tool applies it)", {}, S::ContextTransform, A::NoArgs, 0},
    {"sort_by", "the capsae sorted by keys", {}, S::Keyed, A::Ordering, 0},
    {"unique_by", "the first capsa of each distinct key", {}, S::Keyed, A::Ordering, 0},
    {"min_by", "the capsae with the least key", {}, S::Keyed, A::Ordering, 0},
    {"max_by", "the capsae with the greatest key", {}, S::Keyed, A::Ordering, 0},
    {"top", "the N capsae with the greatest keys", {}, S::Keyed, A::Ordering, 0},
    {"bottom", "the N capsae with the least keys", {}, S::Keyed, A::Ordering, 0},
    {"group", "the capsae grouped by keys", {}, S::Keyed, A::Ordering, 0},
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
