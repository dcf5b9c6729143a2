// Reading CoNLL-U texts into one text model.
#pragma once

#include <expected>
#include <span>
#include <string>

#include "text/model/model.h"

namespace tolvo {

// The documents in order, each named one under a section of its name; as a
// corpus, with their annotated tokens. No model when any text fails.
std::expected<TextModel, std::string> read_conllu(std::span<const ConlluSource> documents, bool corpus);

}  // namespace tolvo
