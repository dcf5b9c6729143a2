// USFM, the backslash-marker text form of scripture, as a "ve-usfm"
// document, the same model the USX importer writes.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

// The document, or the first error ("usfm import: " and the detail).
std::expected<VemraDocument, VemraError> import_usfm(std::string_view text);

// The inline content of a record's rest, a note segment or a character
// marker: verses, character markers and notes.
std::expected<std::vector<EndoNode>, VemraError> convert_usfm_inline(std::string_view text);

}  // namespace tolvo::vemra
