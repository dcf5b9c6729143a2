// Edit distance and Jaro-Winkler similarity over code points.
#include <algorithm>
#include <cstdint>

#include "core/value/text.h"
#include "exec/builtins/args.h"
#include "exec/builtins/text_family.h"
#include "exec/run/frame.h"
#include "unicode/utf8_text.h"

namespace tolvo::text_family {
namespace {

// Both measures take time in the product of the two lengths.
constexpr std::uint64_t kLengthProductCap = 100'000'000;

// The distance is symmetric, so the one row runs over the shorter text.
std::size_t levenshtein_distance(const std::u32string& first, const std::u32string& second) {
    const std::u32string& a = first.size() >= second.size() ? first : second;
    const std::u32string& b = first.size() >= second.size() ? second : first;
    if (b.empty()) return a.size();
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Jaro similarity with the usual match window of half the longer length less
// one, and Winkler's bonus of 0.1 per common prefix character (at most four)
// above 0.7.
double jaro_winkler_similarity(const std::u32string& a, const std::u32string& b) {
    if (a.empty() && b.empty()) return 1.0;
    if (a.empty() || b.empty()) return 0.0;
    const std::size_t window = std::max(a.size(), b.size()) / 2 == 0 ? 0 : std::max(a.size(), b.size()) / 2 - 1;
    std::vector<bool> a_matched(a.size()), b_matched(b.size());
    std::size_t matches = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::size_t from = i > window ? i - window : 0;
        const std::size_t to = std::min(b.size(), i + window + 1);
        for (std::size_t j = from; j < to; ++j) {
            if (b_matched[j] || a[i] != b[j]) continue;
            a_matched[i] = b_matched[j] = true;
            ++matches;
            break;
        }
    }
    if (matches == 0) return 0.0;
    std::size_t half_transpositions = 0;
    for (std::size_t i = 0, j = 0; i < a.size(); ++i) {
        if (!a_matched[i]) continue;
        while (!b_matched[j]) ++j;
        if (a[i] != b[j]) ++half_transpositions;
        ++j;
    }
    const double m = static_cast<double>(matches);
    const double t = static_cast<double>(half_transpositions / 2);
    const double jaro = (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) + (m - t) / m) / 3.0;
    if (jaro <= 0.7) return jaro;
    std::size_t prefix = 0;
    while (prefix < 4 && prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
    return jaro + 0.1 * static_cast<double>(prefix) * (1.0 - jaro);
}

}  // namespace

std::optional<Values> similarity(const TextCall& c) {
    const std::string& name = c.call.name;
    if (name != "levenshtein" && name != "jaro_winkler") return std::nullopt;
    const ArgLiteral* other = c.call.args.empty() ? nullptr : c.call.args.front().as<ArgLiteral>();
    if (!other) {
        record_run_error(name + " takes the other text \u2014 " + name + "(\"word\"), " + name + "(::name)");
        return one_null();
    }
    if (other->value.is_null()) return one_null();
    if (name == "jaro_winkler" && c.topic.is_null()) return one_null();
    const std::u32string a = code_points(c.text);
    const std::u32string b = code_points(value_display(other->value));
    if (static_cast<std::uint64_t>(a.size()) * b.size() > kLengthProductCap) {
        record_run_error(name + ": texts of " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
                         " characters are too long to compare");
        return one_null();
    }
    if (name == "levenshtein")
        return one_value(Value::make_int(static_cast<std::int64_t>(levenshtein_distance(a, b))));
    return one_value(Value::make_float(jaro_winkler_similarity(a, b)));
}

}  // namespace tolvo::text_family
