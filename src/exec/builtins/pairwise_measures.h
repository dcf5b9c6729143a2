#pragma once

// The measures of how two series go together: correlation, similarity and distance over pairs
// of numbers, and agreement over pairs of labels. Every measure gives a Float, or Null where it
// is not defined for its pairs (too few of them, a zero denominator, a result that is not
// finite, a name that is no measure). None records a failure.

#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "core/syntax/ast.h"
#include "core/value/value.h"

namespace tolvo {

using NumberPair = std::pair<double, double>;
using LabelPair = std::pair<Value, Value>;

// "corr", "spearman", "cosine", "delta" or "dp" over the pairs in context order.
Value eval_pairwise_measure(std::string_view name, std::span<const NumberPair> pairs);

// "kappa", "precision", "recall" or "f1"; the first value of a pair is the prediction, the
// second the truth.
Value eval_agreement_measure(std::string_view name, std::span<const LabelPair> pairs);

// Each present number standardized over the present ones (the variance divided by m - 1 with
// `sample`, by m without), in the input's order; Null for an absent number, and for every position
// when fewer than two numbers are present or the deviation is zero or not finite.
ValueList zscores(std::span<const std::optional<double>> numbers, bool sample);

// Whether one of the call's arguments is the literal text "sample"; an expression never counts.
bool has_sample_option(const Command& call);

}  // namespace tolvo
