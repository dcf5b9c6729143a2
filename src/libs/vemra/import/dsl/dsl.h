// Import of ABBYY Lingvo DSL dictionaries into dexmira documents: one entry
// per card, after the title, the languages line and, when the dictionary
// includes a companion file of abbreviations, the list of its cards. The
// caller reads (and decompresses) both files; names are never resolved here.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

// The file name of the dictionary's "#INCLUDE" header line, if any.
std::expected<std::optional<std::string>, VemraError> dsl_header(std::string_view bytes);

std::expected<VemraDocument, VemraError> import_dsl(std::string_view bytes);

// The companion's cards become the abbreviations block.
std::expected<VemraDocument, VemraError> import_dsl_with_companion(std::string_view bytes,
                                                                   std::string_view companion);

}  // namespace tolvo::vemra
