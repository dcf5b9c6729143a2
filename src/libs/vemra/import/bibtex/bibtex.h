// The BibTeX importer: the plain subset of entries ("@type{key, name =
// value, ...}" with braced, quoted or numeric values) and comment entries,
// any text between entries being a comment as BibTeX reads it, read into a "refmira" document of one entry sim "&" per entry and one
// field sim ":" per field, in the order written. String macros, preambles,
// concatenation and bare macro values are refused with a message rather
// than guessed at. Types and field names are lowercased; values stay text.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

std::expected<VemraDocument, VemraError> import_bibtex(std::string_view text);

// Trimmed of white space, each inner run of it as one space; braces and
// backslashes stay as written.
std::string trim_collapse_white_space(std::u32string_view chars);

}  // namespace tolvo::vemra
