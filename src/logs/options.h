// The target options every cloud-log adapter reads alike: relative durations
// ("30m", "1h", "2d"), percent-decoded option values, and the forms and
// refusals of since=, until= and limit=.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::logs {

// Digits and one unit letter of "smhd": the form a since= duration has.
bool is_duration(std::string_view text);

// An optionally signed count of one of the units "s", "m", "h", "d", as
// seconds, and as milliseconds; none for any other text or an overflowing count.
std::optional<std::int64_t> parse_duration_secs(std::string_view text);
std::optional<std::int64_t> parse_duration_millis(std::string_view text);

// "%" and two hexadecimal digits as the byte they name, every other byte kept
// ("+" too); bytes that are not UTF-8 then read as U+FFFD, one a sequence.
std::string percent_decode(std::string_view text);

// The decoded value of the first "&"-separated piece of the query text that
// begins with the key and "="; none without one.
std::optional<std::string> target_option(std::string_view query, std::string_view key);

// The milliseconds since 1970 of an ISO instant (nanoseconds truncated).
std::optional<std::int64_t> instant_millis(std::string_view text);

// A limit= count: a whole number of 64 bits, an optional leading "+".
std::optional<std::uint64_t> parse_limit(std::string_view text);

// Why a since=, until= or limit= value (decoded) is refused.
std::string since_refusal(std::string_view value);
std::string until_refusal(std::string_view value);
std::string limit_refusal(std::string_view value);

}  // namespace tolvo::logs
