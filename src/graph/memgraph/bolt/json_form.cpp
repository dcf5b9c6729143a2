#include "graph/memgraph/bolt/json_form.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "graph/memgraph/bolt/structures.h"
#include "graph/memgraph/bolt/zones.h"
#include "core/time/instant.h"
#include "core/time/text_digits.h"

namespace tolvo::bolt {

namespace {

using JsonFormKind = PackValue::Kind;
using json::JsonValue;

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// About 270,000 years either side of 1970: every calendar sum stays far from overflow.
constexpr std::int64_t kMaxDays = 100'000'000;
constexpr std::int64_t kMaxSeconds = kMaxDays * kSecondsPerDay;

std::optional<std::int64_t> int_field(const PackValue& value, std::size_t index) {
    if (index >= value.items.size() || value.items[index].kind != JsonFormKind::Int) return std::nullopt;
    return value.items[index].integer;
}

void append_date(std::string& out, const CivilDateTime& civil) {
    append_year(out, civil.year, civil.year < 0 ? 3 : 4);
    out += '-';
    append_two_digits(out, civil.month);
    out += '-';
    append_two_digits(out, civil.day);
}

// HH:MM:SS, then the fraction in 3, 6 or 9 digits, as few as hold it.
void append_time(std::string& out, std::int64_t second_of_day, std::int64_t nanos) {
    append_two_digits(out, static_cast<std::uint32_t>(second_of_day / 3600));
    out += ':';
    append_two_digits(out, static_cast<std::uint32_t>(second_of_day / 60 % 60));
    out += ':';
    append_two_digits(out, static_cast<std::uint32_t>(second_of_day % 60));
    if (nanos == 0) return;
    out += '.';
    if (nanos % 1'000'000 == 0) append_padded(out, static_cast<std::uint64_t>(nanos / 1'000'000), 3);
    else if (nanos % 1'000 == 0) append_padded(out, static_cast<std::uint64_t>(nanos / 1'000), 6);
    else append_padded(out, static_cast<std::uint64_t>(nanos), 9);
}

// "+HH:MM" (UTC too); seconds of an offset are dropped.
std::optional<std::string> offset_text(std::int64_t seconds) {
    if (seconds <= -kSecondsPerDay || seconds >= kSecondsPerDay) return std::nullopt;
    std::string out(1, seconds < 0 ? '-' : '+');
    const std::int64_t minutes = (seconds < 0 ? -seconds : seconds) / 60;
    append_two_digits(out, static_cast<std::uint32_t>(minutes / 60));
    out += ':';
    append_two_digits(out, static_cast<std::uint32_t>(minutes % 60));
    return out;
}

std::optional<std::string> date_text(std::int64_t days) {
    if (days < -kMaxDays || days > kMaxDays) return std::nullopt;
    std::string out;
    append_date(out, civil_from_secs(days * kSecondsPerDay));
    return out;
}

std::optional<std::string> time_text(std::int64_t nanos_of_day) {
    if (nanos_of_day < 0 || nanos_of_day >= kSecondsPerDay * kNanosPerSecond) return std::nullopt;
    std::string out;
    append_time(out, nanos_of_day / kNanosPerSecond, nanos_of_day % kNanosPerSecond);
    return out;
}

// The wall-clock date and time; nanoseconds beyond a second (a leap second) are refused.
std::optional<std::string> local_date_time_text(std::int64_t seconds, std::int64_t nanos) {
    if (seconds < -kMaxSeconds || seconds > kMaxSeconds || nanos < 0 || nanos >= kNanosPerSecond) return std::nullopt;
    const CivilDateTime civil = civil_from_secs(seconds);
    std::string out;
    append_date(out, civil);
    out += 'T';
    append_time(out, floor_mod(seconds, kSecondsPerDay), nanos);
    return out;
}

std::optional<std::string> offset_date_time_text(std::int64_t local_seconds, std::int64_t nanos,
                                                 std::optional<std::int64_t> offset) {
    if (!offset) return std::nullopt;
    std::optional<std::string> local = local_date_time_text(local_seconds, nanos);
    std::optional<std::string> zone = offset_text(*offset);
    if (!local || !zone) return std::nullopt;
    return *local + *zone;
}

std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_mul_overflow(a, b, &out)) return out;
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    return b < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

std::optional<JsonValue> text_form(std::optional<std::string> text) {
    if (!text) return std::nullopt;
    return JsonValue::of_text(std::move(*text));
}

std::optional<JsonValue> structure_form(const PackValue& value) {
    const std::optional<std::int64_t> a = int_field(value, 0);
    const std::optional<std::int64_t> b = int_field(value, 1);
    const std::optional<std::int64_t> c = int_field(value, 2);
    switch (value.tag) {
        case tag::kDate:
            if (!a) return std::nullopt;
            return text_form(date_text(*a));
        case tag::kLocalTime:
            if (!a) return std::nullopt;
            return text_form(time_text(*a));
        case tag::kTime: {
            if (!a || !b) return std::nullopt;
            std::optional<std::string> time = time_text(*a);
            std::optional<std::string> zone = offset_text(*b);
            if (!time || !zone) return std::nullopt;
            return JsonValue::of_text(*time + *zone);
        }
        case tag::kLocalDateTime:
            if (!a || !b) return std::nullopt;
            return text_form(local_date_time_text(*a, *b));
        case tag::kDateTimeLocal:
            if (!a || !b || !c) return std::nullopt;
            return text_form(offset_date_time_text(*a, *b, *c));
        case tag::kDateTimeUtc:
            if (!a || !b || !c || *a < -kMaxSeconds || *a > kMaxSeconds || !offset_text(*c)) return std::nullopt;
            return text_form(offset_date_time_text(*a + *c, *b, *c));
        case tag::kDateTimeZoneLocal:
        case tag::kDateTimeZoneUtc: {
            if (!a || !b || value.items.size() < 3 || value.items[2].kind != JsonFormKind::String) return std::nullopt;
            const std::string& zone = value.items[2].text;
            if (value.tag == tag::kDateTimeZoneLocal)
                return text_form(offset_date_time_text(*a, *b, zone_offset_of_wall_clock(zone, *a)));
            const std::optional<std::int64_t> offset = zone_offset_at(zone, *a);
            if (!offset) return std::nullopt;
            return text_form(offset_date_time_text(*a + *offset, *b, offset));
        }
        case tag::kDuration: {
            const std::optional<std::int64_t> nanos = int_field(value, 3);
            if (!a || !b || !c || !nanos) return std::nullopt;
            const std::int64_t seconds =
                saturating_add(saturating_add(saturating_mul(*a, 2'629'800), saturating_mul(*b, kSecondsPerDay)), *c);
            JsonValue out = JsonValue::array();
            out.items.push_back(JsonValue::of_int(seconds));
            out.items.push_back(JsonValue::of_int(*nanos));
            return out;
        }
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<JsonValue> json_form(const PackValue& value) {
    switch (value.kind) {
        case JsonFormKind::Null: return JsonValue::null();
        case JsonFormKind::Bool: return JsonValue::of_bool(value.boolean);
        case JsonFormKind::Int: return JsonValue::of_int(value.integer);
        case JsonFormKind::Float: return std::isfinite(value.number) ? JsonValue::of_float(value.number) : JsonValue::null();
        case JsonFormKind::String: return JsonValue::of_text(value.text);
        case JsonFormKind::Bytes: {
            JsonValue out = JsonValue::array();
            out.items.reserve(value.text.size());
            for (const char byte : value.text) out.items.push_back(JsonValue::of_int(static_cast<unsigned char>(byte)));
            return out;
        }
        case JsonFormKind::List: {
            JsonValue out = JsonValue::array();
            out.items.reserve(value.items.size());
            for (const PackValue& item : value.items) {
                std::optional<JsonValue> form = json_form(item);
                if (!form) return std::nullopt;
                out.items.push_back(std::move(*form));
            }
            return out;
        }
        case JsonFormKind::Map: {
            // Keys in byte order, so one map always gives one text.
            std::vector<const std::pair<std::string, PackValue>*> entries;
            entries.reserve(value.entries.size());
            for (const auto& entry : value.entries) entries.push_back(&entry);
            std::stable_sort(entries.begin(), entries.end(),
                             [](const auto* a, const auto* b) { return a->first < b->first; });
            JsonValue out = JsonValue::object();
            out.members.reserve(entries.size());
            for (const auto* entry : entries) {
                std::optional<JsonValue> form = json_form(entry->second);
                if (!form) return std::nullopt;
                out.members.emplace_back(entry->first, std::move(*form));
            }
            return out;
        }
        case JsonFormKind::Struct: return structure_form(value);
    }
    return std::nullopt;
}

}  // namespace tolvo::bolt
