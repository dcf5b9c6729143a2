#include "relational/sql_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tolvo {

namespace {

// The shortest digits that read back as `x` (|x| > 0 or zero) and the decimal
// exponent of the first digit.
std::pair<std::string, int> shortest_digits(double x) {
    char buf[64];
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    (void)error;  // 64 bytes hold every double
    const std::string_view text(buf, static_cast<std::size_t>(end - buf));
    const std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits.push_back(c);
    return {digits, std::atoi(std::string(text.substr(e + 1)).c_str())};
}

std::string float_literal(double x) {
    auto [digits, exponent] = shortest_digits(x);
    std::string out = std::signbit(x) ? "-" : "";
    const double magnitude = std::fabs(x);
    if (magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
        if (exponent >= 0) {
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= whole) {
                out += digits + std::string(whole - digits.size(), '0') + ".0";
            } else {
                out += digits.substr(0, whole) + "." + digits.substr(whole);
            }
        } else {
            out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        }
        return out;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    return out + "e" + std::to_string(exponent);
}

}  // namespace

std::string sql_quote_ident(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::optional<std::string> sql_literal(const Value& value) {
    if (value.is_int()) return std::to_string(value.as_int());
    if (value.is_float()) {
        if (!std::isfinite(value.as_float())) return std::nullopt;
        return float_literal(value.as_float());
    }
    if (value.is_text()) {
        const std::string& text = value.as_text();
        if (text.find('\\') != std::string::npos || text.find('\0') != std::string::npos) return std::nullopt;
        std::string out = "'";
        for (char c : text) {
            if (c == '\'') out.push_back('\'');
            out.push_back(c);
        }
        out.push_back('\'');
        return out;
    }
    return std::nullopt;
}

std::optional<std::string> sql_condition(const TableSpec& table, std::span<const EqualityFilter> filters,
                                         std::string (*quote_ident)(std::string_view)) {
    if (filters.empty()) return std::nullopt;
    std::string out;
    for (const EqualityFilter& filter : filters) {
        if (filter.column >= table.columns.size()) return std::nullopt;
        std::optional<std::string> literal = sql_literal(filter.value);
        if (!literal) return std::nullopt;
        if (!out.empty()) out += " AND ";
        out += quote_ident(table.columns[filter.column]) + " = " + *literal;
    }
    return out;
}

std::string sql_where_clause(const TableSpec& table, std::span<const EqualityFilter> filters,
                             std::string (*quote_ident)(std::string_view)) {
    std::optional<std::string> condition = sql_condition(table, filters, quote_ident);
    return condition ? " WHERE " + *condition : std::string();
}

}  // namespace tolvo
