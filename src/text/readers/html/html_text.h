// HTML pages read as prose into the text model: the body as drafts, the head as the
// document's metadata and addresses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/html/document.h"
#include "text/model/model.h"

namespace tolvo {

// The drafts of a parsed page's body: sections, paragraphs, lists, quotes, code, tables and
// notes; navigation, page chrome, media, scripts and hidden regions are left out.
std::vector<DraftBlock> walk_html_body(const html::HtmlDocument& doc);

// The drafts of one HTML or XHTML text, with no metadata (a chapter of a book reads this way).
std::vector<DraftBlock> read_html_drafts(std::string_view text, html::Markup markup = html::Markup::Html);

// The page as a finished model: its body, its head's metadata, its own address (a single
// canonical link) and the base of its relative links.
TextModel read_html_text(std::string_view text);

// What the page's head says of it: title, language, canonical links, meta elements, tag links
// and JSON-LD, with the keywords, category, description, author and dates read from them.
DocumentMeta read_html_meta(const html::HtmlDocument& doc);

// The trimmed href of the page's first base element in its head; none when absent or empty.
std::optional<std::string> html_base_href(const html::HtmlDocument& doc);

}  // namespace tolvo
