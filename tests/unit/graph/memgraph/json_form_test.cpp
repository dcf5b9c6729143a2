#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "formats/json/reply.h"
#include "graph/memgraph/bolt/json_form.h"
#include "graph/memgraph/bolt/structures.h"

namespace tolvo::bolt {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

PackValue num(std::int64_t n) { return PackValue::of_int(n); }
PackValue str(std::string s) { return PackValue::of_text(std::move(s)); }

PackValue st(std::uint8_t tag, std::vector<PackValue> fields) {
    PackValue out = PackValue::structure(tag);
    out.items = std::move(fields);
    return out;
}

PackValue list(std::vector<PackValue> items) {
    PackValue out = PackValue::list();
    out.items = std::move(items);
    return out;
}

PackValue map(std::vector<std::pair<std::string, PackValue>> entries) {
    PackValue out = PackValue::map();
    out.entries = std::move(entries);
    return out;
}

PackValue bytes(std::string data) {
    PackValue out = PackValue::of_text(std::move(data));
    out.kind = PackValue::Kind::Bytes;
    return out;
}

struct FormCase {
    std::string what;
    PackValue value;
    std::string json;  // the compact JSON text, or "none"
};

class Forms : public ::testing::TestWithParam<FormCase> {};

TEST_P(Forms, Value) {
    const std::optional<json::JsonValue> got = json_form(GetParam().value);
    EXPECT_EQ(got ? json::compact_json(*got) : "none", GetParam().json) << GetParam().what;
}

using namespace tag;

INSTANTIATE_TEST_SUITE_P(
    Cases, Forms,
    ::testing::Values(
        FormCase{"null", PackValue(), "null"},
        FormCase{"integer", num(-7), "-7"},
        FormCase{"float", PackValue::of_float(2.5), "2.5"},
        FormCase{"not a number", PackValue::of_float(std::nan("")), "null"},
        FormCase{"infinity", PackValue::of_float(-INFINITY), "null"},
        FormCase{"bytes", bytes(std::string("\x00\xFF", 2)), "[0,255]"},
        FormCase{"list", list({num(1), str("a"), PackValue::of_float(NAN)}), "[1,\"a\",null]"},
        // Keys in byte order, so one map always reads as one text.
        FormCase{"map", map({{"b", num(1)}, {"a", list({})}, {"B", PackValue()}}), "{\"B\":null,\"a\":[],\"b\":1}"},
        FormCase{"date", st(kDate, {num(19782)}), "\"2024-02-29\""},
        FormCase{"date before 1970", st(kDate, {num(-1)}), "\"1969-12-31\""},
        FormCase{"date of year 1", st(kDate, {num(-719162)}), "\"0001-01-01\""},
        FormCase{"date beyond the calendar", st(kDate, {num(1'000'000'000)}), "none"},
        FormCase{"local time", st(kLocalTime, {num(45'296'000'000'000)}), "\"12:34:56\""},
        FormCase{"milliseconds", st(kLocalTime, {num(45'296'789'000'000)}), "\"12:34:56.789\""},
        FormCase{"microseconds", st(kLocalTime, {num(45'296'000'001'000)}), "\"12:34:56.000001\""},
        FormCase{"nanoseconds", st(kLocalTime, {num(45'296'000'000'001)}), "\"12:34:56.000000001\""},
        FormCase{"time past midnight", st(kLocalTime, {num(86'400'000'000'000)}), "none"},
        FormCase{"negative time", st(kLocalTime, {num(-1)}), "none"},
        // A time keeps its offset.
        FormCase{"time with offset", st(kTime, {num(45'296'500'000'000), num(7200)}), "\"12:34:56.500+02:00\""},
        FormCase{"time west of UTC", st(kTime, {num(0), num(-19800)}), "\"00:00:00-05:30\""},
        FormCase{"time at UTC", st(kTime, {num(0), num(0)}), "\"00:00:00+00:00\""},
        FormCase{"offset of a day", st(kTime, {num(0), num(86400)}), "none"},
        FormCase{"local date and time", st(kLocalDateTime, {num(1704110400), num(5'000'000)}), "\"2024-01-01T12:00:00.005\""},
        FormCase{"before 1970", st(kLocalDateTime, {num(-1), num(0)}), "\"1969-12-31T23:59:59\""},
        FormCase{"a leap second", st(kLocalDateTime, {num(1483228799), num(1'000'000'000)}), "none"},
        FormCase{"negative nanoseconds", st(kLocalDateTime, {num(0), num(-1)}), "none"},
        // The older form counts wall-clock seconds, the newer one UTC seconds.
        FormCase{"offset, wall clock", st(kDateTimeLocal, {num(1704110400), num(0), num(3600)}), "\"2024-01-01T12:00:00+01:00\""},
        FormCase{"offset, UTC", st(kDateTimeUtc, {num(1704110400), num(0), num(3600)}), "\"2024-01-01T13:00:00+01:00\""},
        FormCase{"UTC itself", st(kDateTimeUtc, {num(0), num(0), num(0)}), "\"1970-01-01T00:00:00+00:00\""},
        FormCase{"leap second with offset", st(kDateTimeLocal, {num(1483228799), num(1'500'000'000), num(0)}), "none"},
        FormCase{"summer in Paris", st(kDateTimeZoneLocal, {num(1719835200), num(0), str("Europe/Paris")}),
                 "\"2024-07-01T12:00:00+02:00\""},
        FormCase{"winter in Paris", st(kDateTimeZoneLocal, {num(1704110400), num(0), str("Europe/Paris")}),
                 "\"2024-01-01T12:00:00+01:00\""},
        FormCase{"a wall-clock time the clocks skip", st(kDateTimeZoneLocal, {num(1711852200), num(0), str("Europe/Paris")}),
                 "none"},
        FormCase{"a wall-clock time passed twice: the earlier",
                 st(kDateTimeZoneLocal, {num(1729996200), num(0), str("Europe/Paris")}), "\"2024-10-27T02:30:00+02:00\""},
        FormCase{"zone, UTC", st(kDateTimeZoneUtc, {num(1719828000), num(0), str("Europe/Paris")}),
                 "\"2024-07-01T12:00:00+02:00\""},
        FormCase{"UTC by name", st(kDateTimeZoneUtc, {num(0), num(0), str("UTC")}), "\"1970-01-01T00:00:00+00:00\""},
        FormCase{"an unknown zone", st(kDateTimeZoneUtc, {num(0), num(0), str("Mars/Olympus_Mons")}), "none"},
        FormCase{"a path for a zone", st(kDateTimeZoneUtc, {num(0), num(0), str("../../etc/passwd")}), "none"},
        FormCase{"a month", st(kDuration, {num(1), num(0), num(0), num(0)}), "[2629800,0]"},
        FormCase{"days and seconds", st(kDuration, {num(-1), num(1), num(30), num(5)}), "[-2543370,5]"},
        FormCase{"saturated", st(kDuration, {num(kMax), num(1), num(1), num(0)}), "[9223372036854775807,0]"},
        FormCase{"point", st(kPoint2D, {num(7203), PackValue::of_float(1), PackValue::of_float(2)}), "none"},
        FormCase{"point in a list", list({num(1), st(kPoint3D, {num(9157), num(1), num(2), num(3)})}), "none"},
        FormCase{"point in a map", map({{"p", st(kPoint2D, {num(7203), num(1), num(2)})}}), "none"},
        FormCase{"node", st(kNode, {num(1), list({}), map({})}), "none"},
        FormCase{"date of the wrong kind", st(kDate, {str("2024-01-01")}), "none"}));

}  // namespace
}  // namespace tolvo::bolt
