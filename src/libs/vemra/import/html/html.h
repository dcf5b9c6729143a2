// The HTML importer: the ve-html subset of HTML into a vemra document. It is
// strict: an element outside the subset stops the import with an error
// ("html import: " and the detail), nothing is skipped silently but the
// head, comments, declarations, the html and body tags, blank text between
// blocks and what a table holds besides captions, rows and cells.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "libs/vemra/import/xml/token.h"
#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

// A document declaring "ve-html" whose body is the converted text.
std::expected<VemraDocument, VemraError> import_html(std::string_view text);

// The tokens of the whole text: element and attribute names ASCII
// lower-cased, texts raw (a CDATA section's "&" kept as "&amp;").
std::expected<std::vector<XmlToken>, VemraError> tokenize_html(std::string_view text);

}  // namespace tolvo::vemra
