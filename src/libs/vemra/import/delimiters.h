// Delimiter tests of the lightweight-markup importers' inline parsers,
// over the characters of a text as code points.
#pragma once

#include <cstddef>
#include <string_view>

namespace tolvo::vemra {

// Whether the emphasis marker at `i` can open: it stands at the start or
// after white space, a quote, "(", "[" or "{", and is followed by a
// character that is neither white space nor the same marker.
bool emphasis_can_open(std::u32string_view chars, std::size_t i);

}  // namespace tolvo::vemra
