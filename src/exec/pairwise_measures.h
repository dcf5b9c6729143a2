#pragma once

// The measures of how two series go together: correlation, similarity and distance over pairs
// of numbers, and agreement over pairs of labels. Every measure gives a Float, or Null where it
// is not defined for its pairs (too few of them, a zero denominator, a result that is not
// finite, a name that is no measure). None records a failure.

#include <span>
#include <string_view>
#include <utility>

#include "core/value.h"

namespace tolvo {

using NumberPair = std::pair<double, double>;
using LabelPair = std::pair<Value, Value>;

// "corr", "spearman", "cosine", "delta" or "dp" over the pairs in context order.
Value eval_pairwise_measure(std::string_view name, std::span<const NumberPair> pairs);

// "kappa", "precision", "recall" or "f1"; the first value of a pair is the prediction, the
// second the truth.
Value eval_agreement_measure(std::string_view name, std::span<const LabelPair> pairs);

}  // namespace tolvo
