// The JATS importer: one journal article into a "solmira" document, from
// the front matter the title, contributors and abstract, from the body the
// sections, paragraphs and display quotes, and from the back matter the
// reference list as one embedded "refmira" bibliography. Errors read
// "jats import: " and the detail.
#pragma once

#include <expected>
#include <string_view>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

std::expected<VemraDocument, VemraError> import_jats(std::string_view text);

}  // namespace tolvo::vemra
