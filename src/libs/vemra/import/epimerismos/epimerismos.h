// Import of annotated corpora into solmira documents of the parsing pack:
// PROIEL treebanks, the XML export of the Russian National Corpus and
// OpenCorpora texts. Each sentence becomes a diaphane opened by its
// `periodos`, each analysed token a diaphane of its parsings and its form.
#pragma once

#include <expected>
#include <string_view>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

std::expected<VemraDocument, VemraError> import_proiel(std::string_view text);
std::expected<VemraDocument, VemraError> import_rnc(std::string_view text);
std::expected<VemraDocument, VemraError> import_opencorpora(std::string_view text);

}  // namespace tolvo::vemra
