// Whether a cell's number format shows its number as a date or a time: the
// xlsx and xls readers both decide by it which numbers are date serials.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvo {

// A built-in format id of the date and time formats.
bool builtin_date_format(std::uint32_t id);

// A number format shows a date or a time when its first section, outside
// quoted text, escapes and bracketed colours or locales, has a date or time letter.
bool custom_date_format(std::string_view code);

}  // namespace tolvo
