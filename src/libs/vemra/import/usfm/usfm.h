// USFM, the backslash-marker text form of scripture, as a "ve-usfm"
// document, the same model the USX importer writes.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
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

// A milestone at the backslash (\ts\*, \qt-s |who="Pilate"\*, \qt1-e\*):
// where the text after it starts. Milestones mark points
// (translators' sections, the bounds of a quotation) and hold no text. None
// for any other marker.
std::optional<std::size_t> usfm_milestone_end(std::string_view text, std::size_t backslash);

}  // namespace tolvo::vemra
