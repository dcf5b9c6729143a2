#include "logs/options.h"

#include <limits>

#include "core/encoding/decoders.h"
#include "core/url/url_parts.h"
#include "core/time/instant.h"

namespace tolvo::logs {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::int64_t> unit_seconds(char unit) {
    switch (unit) {
        case 's': return 1;
        case 'm': return 60;
        case 'h': return 3600;
        case 'd': return 86400;
        default: return std::nullopt;
    }
}

// Decimal digits, none when empty, not all digits or above `limit`.
std::optional<std::uint64_t> read_digits(std::string_view digits, std::uint64_t limit) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : digits) {
        if (!is_digit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (n > (limit - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

// The product, saturated: a count that fits 64 bits times its unit may not.
std::int64_t saturating_times(std::int64_t n, std::int64_t factor) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    if (n > 0 && n > kMax / factor) return kMax;
    if (n < 0 && n < kMin / factor) return kMin;
    return n * factor;
}

}  // namespace

bool is_duration(std::string_view text) {
    if (text.size() < 2 || !unit_seconds(text.back())) return false;
    for (const char c : text.substr(0, text.size() - 1))
        if (!is_digit(c)) return false;
    return true;
}

std::optional<std::int64_t> parse_duration_secs(std::string_view text) {
    if (text.size() < 2) return std::nullopt;
    const std::optional<std::int64_t> factor = unit_seconds(text.back());
    if (!factor) return std::nullopt;
    std::string_view number = text.substr(0, text.size() - 1);
    const bool negative = number.starts_with('-');
    if (negative || number.starts_with('+')) number.remove_prefix(1);
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::optional<std::uint64_t> count = read_digits(number, negative ? kMax + 1 : kMax);
    if (!count) return std::nullopt;
    // Negated in unsigned arithmetic, so that the most negative count is exact.
    const auto value = negative ? static_cast<std::int64_t>(0 - *count) : static_cast<std::int64_t>(*count);
    return saturating_times(value, *factor);
}

std::optional<std::int64_t> parse_duration_millis(std::string_view text) {
    const std::optional<std::int64_t> seconds = parse_duration_secs(text);
    if (!seconds) return std::nullopt;
    return saturating_times(*seconds, 1000);
}

std::string percent_decode(std::string_view text) {
    const std::string bytes = url::percent_decode(text);
    std::string out;
    std::uint64_t replaced = 0;
    encoding_detail::decode_into(bytes, utf8_encoding(), out, replaced);
    return out;
}

std::optional<std::string> target_option(std::string_view query, std::string_view key) {
    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t amp = query.find('&', start);
        const std::string_view piece = query.substr(start, amp == std::string_view::npos ? amp : amp - start);
        if (piece.size() > key.size() && piece.starts_with(key) && piece[key.size()] == '=')
            return percent_decode(piece.substr(key.size() + 1));
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return std::nullopt;
}

std::optional<std::int64_t> instant_millis(std::string_view text) {
    const std::optional<Instant> instant = parse_iso_instant(text);
    if (!instant) return std::nullopt;
    return saturating_times(instant->secs, 1000) + static_cast<std::int64_t>(instant->nanos / 1'000'000);
}

std::optional<std::uint64_t> parse_limit(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    return read_digits(text, std::numeric_limits<std::uint64_t>::max());
}

std::string since_refusal(std::string_view value) {
    return "since=" + std::string(value) + ": not a duration (30m, 1h, 2d) or an ISO instant";
}

std::string until_refusal(std::string_view value) { return "until=" + std::string(value) + ": not an ISO instant"; }

std::string limit_refusal(std::string_view value) { return "limit=" + std::string(value) + ": not a number"; }

}  // namespace tolvo::logs
