// The DOCX importer of the vemra library over the project's own zip and
// JSON readers: the entry the koine route calls with a package's bytes.
#pragma once

#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/vemra/import/docx/docx.h"

namespace tolvo::vemra {

// The zip reader (every entry checked against its CRC) and the strict JSON
// reader, as the importer asks for them.
const DocxPlatform& docx_platform();

// The document and the pictures it shows, one per file name.
std::expected<std::pair<VemraDocument, std::vector<MediaFile>>, VemraError> import_docx_parts(std::string_view bytes);

// The document alone.
std::expected<VemraDocument, VemraError> import_docx(std::string_view bytes);

}  // namespace tolvo::vemra
