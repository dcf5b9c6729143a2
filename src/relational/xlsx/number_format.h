// How a cell's number format shows its number: the xlsx and xls readers
// both decide by it which numbers are date serials and which spans of time.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvo {

enum class NumberShow : std::uint8_t { Number, DateTime, Elapsed };

// What a built-in format id shows.
NumberShow builtin_format_show(std::uint32_t id);

// What a format code shows, by its first section outside quoted text and
// escapes: an elapsed-time field ([h], [mm], [ss]) makes a span of time,
// otherwise a date or time letter a date-time. Colours and locales in
// brackets show neither.
NumberShow custom_format_show(std::string_view code);

}  // namespace tolvo
