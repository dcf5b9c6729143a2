#include "core/plan/budget.h"

#include <array>
#include <charconv>
#include <utility>

#include "core/plan/plan.h"
#include "core/text/char_scanners.h"
#include "core/text/white_space.h"

namespace tolvo {

namespace {

std::string piece_message(std::string_view piece) {
    return "budget takes nodes=N, bytes=N, requests=N and strict, comma-separated; got '" + std::string(piece) + "'";
}

std::optional<std::uint64_t> unit_multiplier(std::string_view unit) {
    static constexpr std::array<std::pair<std::string_view, std::uint64_t>, 10> kUnits{{
        {"", 1},
        {"k", 1'000},
        {"K", 1'000},
        {"M", 1'000'000},
        {"G", 1'000'000'000},
        {"T", 1'000'000'000'000},
        {"Ki", 1ull << 10},
        {"Mi", 1ull << 20},
        {"Gi", 1ull << 30},
        {"Ti", 1ull << 40},
    }};
    for (const auto& [word, factor] : kUnits)
        if (word == unit) return factor;
    return std::nullopt;
}

// The three tests shared by the node and the byte range.
std::optional<std::string> check_range(std::pair<std::uint64_t, std::uint64_t> range, std::uint64_t cap, bool strict,
                                       std::string_view what) {
    auto [min, max] = range;
    const std::string allows = " " + std::string(what) + "; the budget allows " + std::to_string(cap);
    if (min > cap) {
        if (min == max) return "the plan estimates " + std::to_string(min) + allows;
        return "the plan reaches at least " + std::to_string(min) + allows;
    }
    if (max == kUnbounded) {
        if (strict)
            return "the plan's " + std::string(what) + " are unbounded (at least " + std::to_string(min) +
                   ") and the budget is strict";
        return std::nullopt;
    }
    if (max > cap) return "the plan estimates up to " + std::to_string(max) + allows;
    return std::nullopt;
}

}  // namespace

std::expected<std::uint64_t, std::string> parse_budget_count(std::string_view field, std::string_view value) {
    const std::string_view v = trim_white_space(value);
    const std::string digits = take_digits(v);
    std::string_view unit = trim_white_space(v.substr(digits.size()));
    while (!unit.empty() && (unit.back() == 'b' || unit.back() == 'B')) unit.remove_suffix(1);
    const std::string quoted = "'" + std::string(v) + "'";
    const std::optional<std::uint64_t> multiplier = unit_multiplier(unit);
    if (!multiplier)
        return std::unexpected("budget " + std::string(field) +
                               ": a count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; got " + quoted);
    std::uint64_t count = 0;
    if (digits.empty() ||
        std::from_chars(digits.data(), digits.data() + digits.size(), count).ec != std::errc{})
        return std::unexpected("budget " + std::string(field) + ": a count is needed; got " + quoted);
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(count, *multiplier, &product))
        return std::unexpected("budget " + std::string(field) + ": " + quoted + " is beyond u64");
    return product;
}

std::expected<Budget, std::string> parse_budget(std::string_view text) {
    Budget budget;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view piece = trim_white_space(text.substr(start, comma - start));
        start = comma + 1;
        if (piece.empty()) continue;
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) {
            if (piece != "strict") return std::unexpected(piece_message(piece));
            budget.strict = true;
            continue;
        }
        const std::string_view key = piece.substr(0, eq);
        const std::string_view value = piece.substr(eq + 1);
        if (key == "nodes" || key == "rows" || key == "bytes") {
            const bool nodes = key != "bytes";
            auto count = parse_budget_count(nodes ? "nodes" : "bytes", value);
            if (!count) return std::unexpected(std::move(count.error()));
            (nodes ? budget.nodes : budget.bytes) = *count;
        } else if (key == "requests") {
            auto count = parse_budget_count("requests", value);
            if (!count) return std::unexpected(std::move(count.error()));
            if (*count > UINT32_MAX) return std::unexpected("budget requests: '" + std::string(value) + "' is beyond u32");
            budget.requests = static_cast<std::uint32_t>(*count);
        } else {
            return std::unexpected(piece_message(piece));
        }
    }
    return budget;
}

std::optional<std::string> check_plan_budget(const Budget& budget, const Plan& plan) {
    const std::optional<Estimate> e = estimate_plan(plan);
    if (!e) {
        if (budget.strict) return "the plan's cost is unknown (no estimator answers) and the budget is strict";
        return std::nullopt;
    }
    if (budget.nodes)
        if (auto refusal = check_range(e->nodes, *budget.nodes, budget.strict, "nodes")) return refusal;
    if (budget.bytes && e->bytes)
        if (auto refusal = check_range(*e->bytes, *budget.bytes, budget.strict, "bytes")) return refusal;
    if (budget.requests && e->requests && *e->requests > *budget.requests)
        return "the plan makes " + std::to_string(*e->requests) + " requests; the budget allows " +
               std::to_string(*budget.requests);
    return std::nullopt;
}

std::optional<DecimalConvention> parse_decimal_mark(std::string_view text) {
    std::string word(trim_white_space(text));
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (word == "." || word == "point") return DecimalConvention::DecimalPoint;
    if (word == "," || word == "comma") return DecimalConvention::DecimalComma;
    return std::nullopt;
}

}  // namespace tolvo
