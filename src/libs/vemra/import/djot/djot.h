// The djot importer: a fixed subset of djot read into a document of the
// "ve-djot" dialektos. ATX headings, fenced code, block quotations and
// footnote bodies (each a nested djot document), "- " and numbered items of
// one line, paragraphs; inline emphasis "_", strong "*", code spans, links,
// autolinks, footnote references and backslash escapes. Image syntax stays
// text: nothing is ever opened.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

std::expected<VemraDocument, VemraError> import_djot(std::string_view text);

// The inline nodes of one text; fails only past the nesting limit.
std::expected<std::vector<EndoNode>, VemraError> parse_djot_inline(std::string_view text);

// The pending lines, joined by spaces, as one paragraph (none when they
// parse to nothing); the pending list is emptied.
std::expected<void, VemraError> flush_djot_paragraph(std::vector<std::string>& pending, std::vector<ParaNode>& blocks);

}  // namespace tolvo::vemra
