// The DocBook importer: articles, chapters and books into "ve-docbook"
// documents, whose section sims nest. Sections, paragraphs, titles, lists,
// admonitions, block quotes, program listings, images, anchors and
// footnotes are read; every other element is refused, and only inside
// "info" is the rest passed over. Errors read "docbook import: " and the
// detail.
#pragma once

#include <expected>
#include <string_view>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

std::expected<VemraDocument, VemraError> import_docbook(std::string_view text);

}  // namespace tolvo::vemra
