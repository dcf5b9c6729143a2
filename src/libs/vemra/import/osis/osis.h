// OSIS, the XML scripture format, as a "ve-usfm" document: book divisions,
// chapter and verse monosims in the running text, titles and speakers as
// typed blocks, line groups as poetry, inline spans, notes, quotations and
// references.
#pragma once

#include <expected>
#include <string_view>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

// The document, or the first error ("osis import: " and the detail; the XML
// tokenizer's own errors as it makes them).
std::expected<VemraDocument, VemraError> import_osis(std::string_view text);

}  // namespace tolvo::vemra
