#include "net/http/http_date.h"

#include <array>
#include <chrono>

#include "core/time/instant.h"

namespace tolvo::http {

namespace {

void append_two(std::string& out, std::uint32_t n) {
    out.push_back(static_cast<char>('0' + n / 10 % 10));
    out.push_back(static_cast<char>('0' + n % 10));
}

}  // namespace

std::optional<std::string> rfc1123_date(std::int64_t unix_seconds) {
    static constexpr std::array<std::string_view, 7> kWeekdays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (unix_seconds < 0) return std::nullopt;
    const CivilDateTime t = civil_from_secs(unix_seconds);
    if (t.year > 9999) return std::nullopt;
    std::string out(kWeekdays[iso_weekday(unix_seconds) - 1]);
    out += ", ";
    append_two(out, t.day);
    out += ' ';
    out += kMonths[t.month - 1];
    out += ' ';
    out += std::to_string(t.year);
    out += ' ';
    append_two(out, t.hour);
    out += ':';
    append_two(out, t.minute);
    out += ':';
    append_two(out, t.second);
    out += " GMT";
    return out;
}

std::optional<std::int64_t> unix_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t seconds = std::chrono::floor<std::chrono::seconds>(since).count();
    if (seconds < 0) return std::nullopt;
    return seconds;
}

}  // namespace tolvo::http
