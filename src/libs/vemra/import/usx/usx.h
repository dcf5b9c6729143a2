// USX, the XML form of the USFM scripture model, as a "ve-usfm" document:
// one book division per `book`, chapters and verses as monosims in the
// running text, typed blocks, poetry, character spans, notes, references
// and quotations.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

// The document, or the first error ("usx import: " and the detail; the XML
// tokenizer's own errors as it makes them).
std::expected<VemraDocument, VemraError> import_usx(std::string_view text);

// The target of a reference's "loc": each ";"-separated reference in the
// OSIS form, joined by ","; the slug of the whole value when any fails.
std::string usx_ref_target(std::string_view loc);

}  // namespace tolvo::vemra
