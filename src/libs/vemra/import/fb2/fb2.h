// Import of FictionBook 2 books into solmira documents: the title, authors
// and annotation open the document, the main bodies follow, and the notes
// bodies become footnotes that the text points at. Only read, never written.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

// A binary object of the book, decoded; its name is a plain file name.
struct Fb2Binary {
    std::string name;
    std::string content_type;
    std::string data;
};

std::expected<VemraDocument, VemraError> import_fb2(std::string_view text);

// The document and the book's binaries; nothing is written anywhere.
std::expected<std::pair<VemraDocument, std::vector<Fb2Binary>>, VemraError> convert_fb2(std::string_view text);

// Standard base64 with blanks skipped and the first "=" ending the data;
// none for any other character.
std::optional<std::string> decode_fb2_base64(std::string_view text);

}  // namespace tolvo::vemra
