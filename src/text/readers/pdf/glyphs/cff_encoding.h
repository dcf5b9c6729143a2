// The built-in encoding of a compact (CFF) font program, which an embedded
// Type 1C font keeps when the font dictionary names no encoding.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::pdftext {

// The glyph names by code of the program's first font: its own encoding
// (codes and supplements mapped through its charset and strings), or the
// standard encoding where the program says so; codes it leaves empty keep
// the standard encoding's names. None for data that is no readable CFF
// font, a CID-keyed font, or one with the expert encoding or charsets.
std::optional<std::array<std::string, 256>> cff_builtin_encoding(std::string_view data);

}  // namespace tolvo::pdftext
