// The djot importer: a fixed subset of djot read into a document of the
// "ve-djot" dialektos. ATX headings, fenced code, block quotations and
// footnote bodies (each a nested djot document), "- " and numbered items of
// one line, paragraphs, reference definitions; inline emphasis "_", strong
// "*", code spans, links (inline and reference links), autolinks, footnote
// references and backslash escapes. Raw blocks and raw inlines ("=format")
// are for their format alone and give no text. Image syntax stays text:
// nothing is ever opened.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

std::expected<VemraDocument, VemraError> import_djot(std::string_view text);

// The inline nodes of one text; fails only past the nesting limit.
std::expected<std::vector<EndoNode>, VemraError> parse_djot_inline(std::string_view text);

// While it lives, reference links on this thread find their URLs among
// `references` (label, URL), the first definition of a label binding; the
// outermost import sets one up for its nested documents.
class DjotReferencesScope {
public:
    explicit DjotReferencesScope(std::vector<std::pair<std::string, std::string>> references);
    ~DjotReferencesScope();
    DjotReferencesScope(const DjotReferencesScope&) = delete;
    DjotReferencesScope& operator=(const DjotReferencesScope&) = delete;

    std::vector<std::pair<std::string, std::string>> references;

private:
    DjotReferencesScope* outer_;
};

bool djot_references_known();
// A label as definitions and references are matched by it: its white space
// runs made one space, trimmed.
std::string djot_reference_label(std::string_view label);
// The URL defined for the label; empty without one.
std::string djot_reference_url(std::string_view label);

// The pending lines, joined by spaces, as one paragraph (none when they
// parse to nothing); the pending list is emptied.
std::expected<void, VemraError> flush_djot_paragraph(std::vector<std::string>& pending, std::vector<ParaNode>& blocks);

}  // namespace tolvo::vemra
