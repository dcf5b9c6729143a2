#include "exec/builtins/pairwise_measures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "core/value/order.h"
#include "core/value/text.h"

namespace tolvo {

namespace {

// Every measure's float passes here: a result that is not finite says nothing.
Value finite_or_null(double result) { return std::isfinite(result) ? Value::make_float(result) : Value(); }

// The sums are taken in pair order, so a result is the same bit for bit on every run.
Value pearson(std::span<const double> xs, std::span<const double> ys) {
    const std::size_t n = xs.size();
    if (n < 2) return Value();
    double sum_x = 0.0;
    double sum_y = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sum_x += xs[i];
        sum_y += ys[i];
    }
    const double mean_x = sum_x / static_cast<double>(n);
    const double mean_y = sum_y / static_cast<double>(n);
    double s_xy = 0.0;
    double s_xx = 0.0;
    double s_yy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = xs[i] - mean_x;
        const double dy = ys[i] - mean_y;
        s_xy += dx * dy;
        s_xx += dx * dx;
        s_yy += dy * dy;
    }
    if (s_xx == 0.0 || s_yy == 0.0) return Value();
    return finite_or_null(s_xy / std::sqrt(s_xx * s_yy));
}

// Ties share the mean of their 1-based positions. The order is the total order of floats, so
// NaNs have a place; equal runs use float equality, so -0 and +0 tie and a NaN stands alone.
std::vector<double> pairwise_measures_ranks(const std::vector<double>& values) {
    const std::size_t n = values.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return total_order_bits(values[a]) < total_order_bits(values[b]);
    });
    std::vector<double> out(n, 0.0);
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i;
        while (j + 1 < n && values[order[j + 1]] == values[order[i]]) ++j;
        const double rank = (static_cast<double>(i) + static_cast<double>(j)) / 2.0 + 1.0;
        for (std::size_t k = i; k <= j; ++k) out[order[k]] = rank;
        i = j + 1;
    }
    return out;
}

// The first and the second numbers of the pairs as two series.
std::pair<std::vector<double>, std::vector<double>> split_pairs(std::span<const NumberPair> pairs) {
    std::pair<std::vector<double>, std::vector<double>> out;
    out.first.reserve(pairs.size());
    out.second.reserve(pairs.size());
    for (const auto& [x, y] : pairs) {
        out.first.push_back(x);
        out.second.push_back(y);
    }
    return out;
}

Value correlation(std::span<const NumberPair> pairs) {
    const auto [xs, ys] = split_pairs(pairs);
    return pearson(xs, ys);
}

Value spearman(std::span<const NumberPair> pairs) {
    const auto [xs, ys] = split_pairs(pairs);
    return pearson(pairwise_measures_ranks(xs), pairwise_measures_ranks(ys));
}

Value cosine(std::span<const NumberPair> pairs) {
    double s_xy = 0.0;
    double s_xx = 0.0;
    double s_yy = 0.0;
    for (const auto& [x, y] : pairs) {
        s_xy += x * y;
        s_xx += x * x;
        s_yy += y * y;
    }
    if (s_xx == 0.0 || s_yy == 0.0) return Value();
    return finite_or_null(s_xy / (std::sqrt(s_xx) * std::sqrt(s_yy)));
}

Value burrows_delta(std::span<const NumberPair> pairs) {
    double sum = 0.0;
    for (const auto& [x, y] : pairs) sum += std::fabs(x - y);
    return finite_or_null(sum / static_cast<double>(pairs.size()));
}

// x counts a word in each part, y is the part's size; negative counts or empty totals say
// nothing about dispersion.
Value deviation_of_proportions(std::span<const NumberPair> pairs) {
    double total_x = 0.0;
    double total_y = 0.0;
    for (const auto& [x, y] : pairs) {
        if (x < 0.0 || y < 0.0) return Value();
        total_x += x;
        total_y += y;
    }
    if (!(total_x > 0.0) || !(total_y > 0.0)) return Value();
    double sum = 0.0;
    for (const auto& [x, y] : pairs) sum += std::fabs(x / total_x - y / total_y);
    return finite_or_null(0.5 * sum);
}

// Labels are equal when their display texts are equal byte for byte, so 1 and "1" agree.
Value cohen_kappa(std::span<const LabelPair> pairs) {
    const double n = static_cast<double>(pairs.size());
    std::map<std::string, std::size_t, std::less<>> index;
    std::vector<std::uint64_t> first_counts;
    std::vector<std::uint64_t> second_counts;
    auto category = [&](std::string text) {
        auto [it, added] = index.try_emplace(std::move(text), first_counts.size());
        if (added) {
            first_counts.push_back(0);
            second_counts.push_back(0);
        }
        return it->second;
    };
    std::uint64_t agreeing = 0;
    for (const auto& [a, b] : pairs) {
        std::string text_a = value_display(a);
        std::string text_b = value_display(b);
        if (text_a == text_b) ++agreeing;
        ++first_counts[category(std::move(text_a))];
        ++second_counts[category(std::move(text_b))];
    }
    const double observed = static_cast<double>(agreeing) / n;
    double expected = 0.0;
    for (std::size_t k = 0; k < first_counts.size(); ++k)
        expected += (static_cast<double>(first_counts[k]) / n) * (static_cast<double>(second_counts[k]) / n);
    if (std::fabs(1.0 - expected) < 2.220446049250313e-16) return Value();
    return finite_or_null((observed - expected) / (1.0 - expected));
}

// Precision is the share of positive predictions that are true, recall the share of true
// cases that were predicted.
Value retrieval_measure(std::string_view name, std::span<const LabelPair> pairs) {
    std::uint64_t both = 0;
    std::uint64_t predicted = 0;
    std::uint64_t actual = 0;
    for (const auto& [a, b] : pairs) {
        const bool prediction = value_truthy(a);
        const bool truth = value_truthy(b);
        if (prediction) ++predicted;
        if (truth) ++actual;
        if (prediction && truth) ++both;
    }
    const double b = static_cast<double>(both);
    if (name == "precision") return predicted == 0 ? Value() : finite_or_null(b / static_cast<double>(predicted));
    if (name == "recall") return actual == 0 ? Value() : finite_or_null(b / static_cast<double>(actual));
    if (predicted == 0 || actual == 0) return Value();
    const double p = b / static_cast<double>(predicted);
    const double r = b / static_cast<double>(actual);
    if (p + r == 0.0) return Value::make_float(0.0);
    return finite_or_null(2.0 * p * r / (p + r));
}

}  // namespace

Value eval_pairwise_measure(std::string_view name, std::span<const NumberPair> pairs) {
    if (pairs.size() < 2) return Value();
    if (name == "corr") return correlation(pairs);
    if (name == "spearman") return spearman(pairs);
    if (name == "cosine") return cosine(pairs);
    if (name == "delta") return burrows_delta(pairs);
    if (name == "dp") return deviation_of_proportions(pairs);
    return Value();
}

Value eval_agreement_measure(std::string_view name, std::span<const LabelPair> pairs) {
    if (pairs.empty()) return Value();
    if (name == "kappa") return cohen_kappa(pairs);
    if (name == "precision" || name == "recall" || name == "f1") return retrieval_measure(name, pairs);
    return Value();
}

ValueList zscores(std::span<const std::optional<double>> numbers, bool sample) {
    ValueList out(numbers.size());
    std::size_t m = 0;
    double sum = 0.0;
    for (const std::optional<double>& x : numbers)
        if (x) {
            ++m;
            sum += *x;
        }
    if (m < 2) return out;
    const double mean = sum / static_cast<double>(m);
    double squares = 0.0;
    for (const std::optional<double>& x : numbers)
        if (x) squares += (*x - mean) * (*x - mean);
    const double variance = squares / static_cast<double>(sample ? m - 1 : m);
    const double sd = std::sqrt(variance);
    if (variance == 0.0 || !std::isfinite(sd)) return out;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        if (numbers[i]) out[i] = finite_or_null((*numbers[i] - mean) / sd);
    return out;
}

bool has_sample_option(const Command& call) {
    for (const CommandArg& arg : call.args) {
        const ArgLiteral* literal = arg.as<ArgLiteral>();
        if (literal && literal->value.is_text() && literal->value.as_text() == "sample") return true;
    }
    return false;
}

}  // namespace tolvo
