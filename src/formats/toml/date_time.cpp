#include "formats/toml/date_time.h"

namespace tolvo::toml {

namespace {

// The number written by `count` digits at `at`, or -1.
int digits_at(std::string_view t, std::size_t at, std::size_t count) {
    if (at + count > t.size()) return -1;
    int n = 0;
    for (std::size_t k = at; k < at + count; ++k) {
        if (t[k] < '0' || t[k] > '9') return -1;
        n = n * 10 + (t[k] - '0');
    }
    return n;
}

bool char_at(std::string_view t, std::size_t at, char c) { return at < t.size() && t[at] == c; }

int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

constexpr const char* kBadDate = "invalid date";
constexpr const char* kBadTime = "invalid time";
constexpr const char* kBadOffset = "invalid time offset";

// hh:mm:ss with an optional fraction at `k`; moves `k` past it.
std::optional<DateTimeFault> time_fault(std::string_view t, std::size_t& k) {
    int hour = digits_at(t, k, 2);
    if (hour < 0 || hour > 23 || !char_at(t, k + 2, ':')) return DateTimeFault{k, kBadTime};
    int minute = digits_at(t, k + 3, 2);
    if (minute < 0 || minute > 59) return DateTimeFault{k + 3, kBadTime};
    if (!char_at(t, k + 5, ':')) return DateTimeFault{k + 5, kBadTime};
    // 60 is a leap second.
    int second = digits_at(t, k + 6, 2);
    if (second < 0 || second > 60) return DateTimeFault{k + 6, kBadTime};
    k += 8;
    if (char_at(t, k, '.')) {
        std::size_t first = ++k;
        while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k;
        if (k == first) return DateTimeFault{k, kBadTime};
    }
    return std::nullopt;
}

// "Z" or ±hh:mm at `k`, when there is anything; moves `k` past it.
std::optional<DateTimeFault> offset_fault(std::string_view t, std::size_t& k) {
    if (k == t.size()) return std::nullopt;
    if (t[k] == 'Z' || t[k] == 'z') {
        ++k;
        return std::nullopt;
    }
    if (t[k] != '+' && t[k] != '-') return std::nullopt;
    int hour = digits_at(t, k + 1, 2);
    int minute = digits_at(t, k + 4, 2);
    if (hour < 0 || hour > 23 || !char_at(t, k + 3, ':') || minute < 0 || minute > 59)
        return DateTimeFault{k, kBadOffset};
    k += 6;
    return std::nullopt;
}

}  // namespace

bool looks_like_date_time(std::string_view token) {
    return digits_at(token, 0, 4) >= 0 ? char_at(token, 4, '-') : digits_at(token, 0, 2) >= 0 && char_at(token, 2, ':');
}

std::optional<DateTimeFault> date_time_fault(std::string_view t) {
    std::size_t k = 0;
    if (!char_at(t, 2, ':')) {
        int year = digits_at(t, 0, 4);
        int month = digits_at(t, 5, 2);
        if (year < 0 || !char_at(t, 4, '-') || month < 1 || month > 12 || !char_at(t, 7, '-'))
            return DateTimeFault{5, kBadDate};
        int day = digits_at(t, 8, 2);
        if (day < 1 || day > days_in_month(year, month)) return DateTimeFault{8, kBadDate};
        k = 10;
        if (k == t.size()) return std::nullopt;
        if (t[k] != 'T' && t[k] != 't' && t[k] != ' ') return DateTimeFault{k, "invalid date-time"};
        ++k;
        if (auto fault = time_fault(t, k)) return fault;
        if (auto fault = offset_fault(t, k)) return fault;
    } else if (auto fault = time_fault(t, k)) {
        return fault;
    }
    if (k != t.size()) return DateTimeFault{k, "invalid date-time"};
    return std::nullopt;
}

}  // namespace tolvo::toml
