// Reading a whole vemra text: the document entry (the optional "#!" line,
// the declaration line, the dialektos it names) and the entry points that
// tell a document from a dialektos definition.
#pragma once

#include <expected>
#include <string_view>
#include <variant>

#include "libs/vemra/dialektos/dialektos.h"
#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

// `text` is valid UTF-8 in NFC; `source_name` is shown in error locations
// and its folder is where the dialektos is looked for.
std::expected<VemraDocument, VemraError> parse_vemra_document(std::string_view text, std::string_view source_name);

// A document, a definition, or the error of reading either.
using ParsedText = std::variant<VemraDocument, Dialektos, VemraError>;

ParsedText parse_vemra_text(std::string_view text, std::string_view file_name);
ParsedText load_vemra_file(std::string_view path);

}  // namespace tolvo::vemra
