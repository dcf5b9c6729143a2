// TEI P5 import: a text edition becomes a "solmira" document (header and
// front matter as its first blocks, the body, and the bibliography lists as
// a closing "refmira" island), and a text holding dictionary entries a
// "dexmira" document. The text is read with the importers' own lenient XML
// tokenizer; failures read "tei import: " and the detail, of kind
// MissingResource, and nothing partial is returned.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

// `scheme`, when given, names the citation scheme of the line milestones
// added after every line numbered 1 or a multiple of 5.
std::expected<VemraDocument, VemraError> import_tei(std::string_view text, std::optional<std::string_view> scheme);

// The entry of the document readers: no citation scheme.
std::expected<VemraDocument, VemraError> import_tei_text(std::string_view text);

}  // namespace tolvo::vemra
