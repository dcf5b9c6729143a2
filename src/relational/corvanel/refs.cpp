#include "relational/corvanel/refs.h"

#include <limits>
#include <optional>
#include <vector>

#include "unicode/normalize.h"

namespace tolvo::corvanel {

namespace {

VaultError refs_malformed(std::string text) { return vault_error(VaultError::Kind::Malformed, std::move(text)); }

bool is_lower_hex(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// One or more ASCII digits after one optional '+', as an unsigned number.
std::optional<std::uint64_t> digit_field(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (n > (UINT64_MAX - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(sep, at);
        parts.push_back(text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (next == std::string_view::npos) return parts;
        at = next + 1;
    }
}

// Days from 1970-01-01 in the proleptic Gregorian calendar.
__int128 days_from_civil(__int128 y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const __int128 era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<__int128>(doe) - 719468;
}

// The offset in seconds of the text's end, which is cut off; nullopt when invalid.
std::optional<std::int64_t> take_offset(std::string_view& text) {
    if (text.ends_with('Z')) {
        text.remove_suffix(1);
        return 0;
    }
    if (text.size() < 11) return 0;
    if ((static_cast<unsigned char>(text[10]) & 0xC0) == 0x80) return std::nullopt;
    const std::size_t sign = text.find_last_of("+-");
    if (sign == std::string_view::npos || sign < 10) return 0;
    const std::string_view rest = text.substr(sign + 1);
    std::string_view hh;
    std::string_view mm;
    if (rest.size() == 2) hh = rest;
    else if (rest.size() == 4) hh = rest.substr(0, 2), mm = rest.substr(2);
    else if (rest.size() == 5 && rest[2] == ':') hh = rest.substr(0, 2), mm = rest.substr(3);
    else return std::nullopt;
    const std::optional<std::uint64_t> h = digit_field(hh);
    const std::optional<std::uint64_t> m = mm.empty() ? std::optional<std::uint64_t>(0) : digit_field(mm);
    if (!h || !m || *h > 23 || *m > 59) return std::nullopt;
    const auto seconds = static_cast<std::int64_t>(*h * 3600 + *m * 60);
    const bool negative = text[sign] == '-';
    text = text.substr(0, sign);
    return negative ? -seconds : seconds;
}

std::optional<std::int64_t> read_iso8601(std::string_view text) {
    const std::optional<std::int64_t> offset = take_offset(text);
    if (!offset) return std::nullopt;
    const std::size_t t = text.find('T');
    const std::string_view date = text.substr(0, t);
    const std::vector<std::string_view> ymd = split(date, '-');
    if (ymd.size() != 3) return std::nullopt;
    const std::optional<std::uint64_t> year = digit_field(ymd[0]);
    const std::optional<std::uint64_t> month = digit_field(ymd[1]);
    const std::optional<std::uint64_t> day = digit_field(ymd[2]);
    if (!year || *year > static_cast<std::uint64_t>(INT64_MAX) || !month || *month < 1 || *month > 12 || !day ||
        *day < 1 || *day > 31)
        return std::nullopt;
    std::uint64_t hour = 0, minute = 0, second = 0, nanos = 0;
    if (t != std::string_view::npos) {
        std::string_view clock = text.substr(t + 1);
        const std::size_t dot = clock.find('.');
        if (dot != std::string_view::npos) {
            const std::string_view fraction = clock.substr(dot + 1);
            if (fraction.empty() || fraction.size() > 9) return std::nullopt;
            for (std::size_t i = 0; i < 9; ++i) {
                const char c = i < fraction.size() ? fraction[i] : '0';
                if (c < '0' || c > '9') return std::nullopt;
                nanos = nanos * 10 + static_cast<std::uint64_t>(c - '0');
            }
            clock = clock.substr(0, dot);
        }
        const std::vector<std::string_view> hms = split(clock, ':');
        if (hms.size() < 2 || hms.size() > 3) return std::nullopt;
        const std::optional<std::uint64_t> h = digit_field(hms[0]);
        const std::optional<std::uint64_t> m = digit_field(hms[1]);
        const std::optional<std::uint64_t> s = hms.size() == 3 ? digit_field(hms[2]) : std::optional<std::uint64_t>(0);
        if (!h || !m || !s || *h > 23 || *m > 59 || *s > 60) return std::nullopt;
        hour = *h, minute = *m, second = *s;
    }
    const __int128 days = days_from_civil(static_cast<__int128>(*year), static_cast<unsigned>(*month),
                                          static_cast<unsigned>(*day));
    const __int128 seconds = days * 86400 + static_cast<__int128>(hour * 3600 + minute * 60 + second);
    const __int128 ns = seconds * 1000000000 + static_cast<__int128>(nanos) - static_cast<__int128>(*offset) * 1000000000;
    if (ns > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
    if (ns < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(ns);
}

}  // namespace

std::expected<std::int64_t, VaultError> parse_iso8601_ns(std::string_view text) {
    if (std::optional<std::int64_t> ns = read_iso8601(text)) return *ns;
    return std::unexpected(refs_malformed("not an ISO-8601 date or date-time: " + std::string(text)));
}

std::expected<StateRef, VaultError> parse_state_ref(std::string_view text) {
    if (text.empty()) return std::unexpected(refs_malformed("not a stateref: "));
    if (text == "current") return RefCurrent{};
    if (text == "~") return RefBack{1};
    if (text.starts_with('~')) {
        std::string_view rest = text.substr(1);
        if (rest.starts_with('+')) rest.remove_prefix(1);
        const std::optional<std::uint64_t> n = rest.starts_with('+') ? std::nullopt : digit_field(rest);
        if (!n) return std::unexpected(refs_malformed("bad relative stateref: " + std::string(text)));
        return RefBack{*n};
    }
    if (is_lower_hex(text)) {
        if (text.size() == 64) return RefHash{*domivel::hash_from_hex(text)};
        if (text.size() >= 8 && text.size() <= 63) return RefPrefix{std::string(text)};
        return std::unexpected(
            refs_malformed("hash prefix must be 8..=63 hex digits (or 64 for a full hash): " + std::string(text)));
    }
    if (text.find('-') != std::string_view::npos) {
        std::expected<std::int64_t, VaultError> ns = parse_iso8601_ns(text);
        if (!ns) return std::unexpected(std::move(ns.error()));
        return RefAt{*ns};
    }
    return std::unexpected(refs_malformed("not a stateref: " + std::string(text)));
}

std::expected<std::string, VaultError> normalize_path(std::string_view path) {
    if (path.empty()) return std::unexpected(refs_malformed("empty path"));
    if (path.find('\0') != std::string_view::npos) return std::unexpected(refs_malformed("path contains NUL"));
    return nfc_text(path);
}

}  // namespace tolvo::corvanel
