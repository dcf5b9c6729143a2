// The date and time values of TOML: offset and local date-times, local dates
// and local times, in the forms of RFC 3339 as TOML takes them (a blank or
// "t" may stand for "T", the seconds are required).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tolvo::toml {

// Whether a value token is meant as a date or a time: four digits and "-",
// or two digits and ":", which no number begins with.
bool looks_like_date_time(std::string_view token);

// Where and why a token that looks like a date or a time is not a valid one.
struct DateTimeFault {
    std::size_t at;  // byte offset in the token
    const char* message;
};

// None for a valid date or time.
std::optional<DateTimeFault> date_time_fault(std::string_view token);

}  // namespace tolvo::toml
