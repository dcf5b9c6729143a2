// The date form of HTTP headers (RFC 1123), as request signatures carry it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolvo::http {

// "Sun, 06 Nov 1994 08:49:37 GMT" for the UTC time that many seconds after
// 1970-01-01T00:00:00Z; none before 1970 or past the year 9999.
std::optional<std::string> rfc1123_date(std::int64_t unix_seconds);

// The system clock in whole seconds since 1970; none when it reads earlier.
std::optional<std::int64_t> unix_now();

}  // namespace tolvo::http
