// A caller's caps on what a query's static plan may cost, and the check of a
// plan against them before anything is read.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/value/number.h"

namespace tolvo {

struct Plan;
class Adapter;

struct Budget {
    std::optional<std::uint64_t> nodes;
    std::optional<std::uint64_t> bytes;
    std::optional<std::uint32_t> requests;
    // Refuse a plan whose cost is unknown or whose nodes or bytes are unbounded.
    bool strict = false;
    friend bool operator==(const Budget&, const Budget&) = default;
};

// "nodes=10k, bytes=1Mi, strict": comma-separated pieces; the error text on
// a malformed piece. An empty text is a budget with no caps.
std::expected<Budget, std::string> parse_budget(std::string_view text);

// A count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; `field` names the
// budget field in the messages.
std::expected<std::uint64_t, std::string> parse_budget_count(std::string_view field, std::string_view value);

// Nothing when the plan may run, else the refusal text.
std::optional<std::string> check_plan_budget(const Budget& budget, const Plan& plan);

// "." or "point", "," or "comma" (blanks around and letter case ignored);
// nothing for any other word.
std::optional<DecimalConvention> parse_decimal_mark(std::string_view text);

}  // namespace tolvo
