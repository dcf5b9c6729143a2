// The canonical shape of a parsed document, brought about before the tree
// is built from it.
#pragma once

#include <expected>
#include <string_view>

#include "libs/vemra/dialektos/dialektos.h"
#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

// Checks the document against its dialektos and rewrites it in place;
// `base_dir` is where its dialektos was resolved.
std::expected<void, VemraError> canonicalise_document(VemraDocument& document, const Dialektos& dialektos,
                                                      std::string_view base_dir);

}  // namespace tolvo::vemra
