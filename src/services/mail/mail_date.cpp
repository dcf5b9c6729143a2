#include <charconv>

#include "core/time/instant.h"
#include "core/text/white_space.h"
#include "services/mail/message.h"

namespace tolvo::mail {

namespace {

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A whole signed decimal text, a leading "+" allowed.
std::optional<std::int64_t> signed_number(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    text = trim_white_space(text);
    while (!text.empty()) {
        std::size_t end = 0;
        while (end < text.size() && white_space_prefix(text.substr(end)) == 0) ++end;
        out.push_back(text.substr(0, end));
        text = trim_leading_white_space(text.substr(end));
    }
    return out;
}

// a * b + c without overflow.
std::optional<std::int64_t> mul_add(std::int64_t a, std::int64_t b, std::int64_t c) {
    std::int64_t product = 0;
    std::int64_t sum = 0;
    if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum)) return std::nullopt;
    return sum;
}

}  // namespace

std::optional<MailDate> parse_mail_date(std::string_view text) {
    if (const std::size_t comma = text.find(','); comma != std::string_view::npos) text = text.substr(comma + 1);
    const std::vector<std::string_view> pieces = words(text);
    if (pieces.size() < 4) return std::nullopt;
    const std::optional<std::int64_t> day = signed_number(pieces[0]);
    const std::optional<std::int64_t> year = signed_number(pieces[2]);
    std::uint32_t month = 0;
    for (std::uint32_t m = 0; m < 12; ++m)
        if (pieces[1] == kMonths[m]) month = m + 1;
    if (!day || !year || month == 0 || *day < 1 || *day > 31 || *year < 0 || *year > 9999) return std::nullopt;

    std::int64_t clock[3] = {0, 0, 0};
    std::string_view time = pieces[3];
    for (int part = 0; part < 3; ++part) {
        const std::size_t colon = time.find(':');
        const std::optional<std::int64_t> number = signed_number(time.substr(0, colon));
        if (!number) return std::nullopt;
        clock[part] = *number;
        if (colon == std::string_view::npos) {
            if (part == 0) return std::nullopt;  // hours and minutes at least
            break;
        }
        time = time.substr(colon + 1);
    }

    std::int64_t offset_minutes = 0;
    const std::string_view zone = pieces.size() > 4 ? pieces[4] : std::string_view("+0000");
    if (zone.starts_with('+') || zone.starts_with('-')) {
        const std::optional<std::int64_t> n = signed_number(zone.substr(1));
        if (!n || *n < -9999 || *n > 9999) return std::nullopt;
        offset_minutes = (zone.front() == '-' ? -1 : 1) * (*n / 100 * 60 + *n % 100);
    }

    const std::int64_t days = days_from_civil(*year, month, 1) + (*day - 1);
    std::optional<std::int64_t> seconds = mul_add(days, 86400, 0);
    if (seconds) seconds = mul_add(clock[0], 3600, *seconds);
    if (seconds) seconds = mul_add(clock[1], 60, *seconds);
    if (seconds) seconds = mul_add(clock[2], 1, *seconds);
    if (seconds) seconds = mul_add(offset_minutes, -60, *seconds);
    if (!seconds) return std::nullopt;
    return MailDate{*seconds, static_cast<std::int16_t>(offset_minutes)};
}

}  // namespace tolvo::mail
