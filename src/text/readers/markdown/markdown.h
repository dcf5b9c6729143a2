// Markdown read as prose into the text model, and Markdown rendered to an
// HTML page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/model/model.h"

namespace tolvo {

class HtmlAdapter;

// A citation found in brackets: "[see @doe99, p. 33]" gives doe99 with the
// locator "p. 33".
struct MarkdownCitation {
    std::string key;
    std::optional<std::string> locator;
};

// The anchor ids a document's headings have used, with how often each was
// asked for again.
using HeadingIds = std::unordered_map<std::string, std::uint32_t>;

std::vector<DraftBlock> markdown_to_drafts(std::string_view text);
TextModel read_markdown_text(std::string_view text);

// Appends the citations of one paragraph's or heading's text.
void scan_citations(std::string_view text, std::vector<MarkdownCitation>& out);

// The generated id of a heading, entered in `ids`: "Intro" gives intro, then
// intro-1; an id already used, even a suffixed one, counts on.
std::string heading_slug(std::string_view text, HeadingIds& ids);

// The Markdown's HTML rendering (tables, footnotes, strikethrough, task
// lists; raw HTML kept), as an HTML page.
std::string markdown_html(std::string_view text);

}  // namespace tolvo
