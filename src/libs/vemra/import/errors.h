// How every importer of a foreign format fails: one error value with no
// location and no inclusion chain, whose text is the importer's prefix and
// the detail. Each importer has its fixed prefix and error kind, so a caller
// that shows the display text shows the two kinds differently.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

enum class Importer : std::uint8_t {
    Markdown,
    Html,
    Rst,
    Djot,
    Tei,
    Org,
    Bibtex,
    Jats,
    Docbook,
    Usx,
    Usfm,
    Osis,
    Dsl,
    Fb2,
    Docx,
};

// "markdown import: ", "tei import: " and their siblings.
std::string_view import_prefix(Importer importer);

// The prefix and the detail under the importer's kind: `Syntax` for
// Markdown, HTML, reStructuredText and FictionBook, `MissingResource` for
// the others.
VemraError import_error(Importer importer, std::string detail);

// The XML tokenizer's own failures keep the TEI form, and the attribute
// parser's the HTML form, whichever importer called them.
VemraError tei_import_error(std::string detail);
VemraError html_import_error(std::string detail);

// Such an error retold as the importer's own, that names the reader the
// user chose: its prefix and kind in place of the TEI or HTML ones. Any other
// error comes back unchanged.
VemraError as_import_error(Importer importer, VemraError error);

}  // namespace tolvo::vemra
