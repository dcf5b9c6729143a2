// The Org-mode importer: a useful subset of Org read into a document of the
// "ve-org" dialektos. Headlines, the title keyword, source, example, quote
// and verse blocks, pipe tables kept row by row, plain, numbered and
// description items (never grouped), footnote definitions and image lines;
// inline emphasis, verbatim and code, links, footnote references and
// dedicated targets. Anything else stays paragraph text; media paths are
// kept as text and never opened.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

std::expected<VemraDocument, VemraError> import_org(std::string_view text);

// The inline nodes of one text; fails only past the nesting limit.
std::expected<std::vector<EndoNode>, VemraError> parse_org_inline(std::string_view text);

// Whether a footnote label ("[fn:label]") may hold the character: ASCII
// letters and digits, "-" and "_".
bool is_org_footnote_label_char(char32_t c);

// The pending lines, joined by spaces, as one paragraph (none when they
// parse to nothing); the pending list is emptied.
std::expected<void, VemraError> flush_org_paragraph(std::vector<std::string>& pending, std::vector<ParaNode>& body);

}  // namespace tolvo::vemra
