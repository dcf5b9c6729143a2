// What the memory build reads of one saved page's HTML: its declared
// address and the links of its body.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/url/url.h"
#include "formats/html/document.h"

namespace tolvo {

// The absolute address of the page's first canonical link, else of its first
// version-of link; a relative href gives none.
std::optional<Url> canonical_link_url(const html::HtmlDocument& doc);

struct FoundLink {
    std::string href;     // trimmed, never empty
    bool marked_new = false;  // the class list holds "new"
};

// The links of the body in document order, leaving out navigation, page
// chrome, scripts and styles.
std::vector<FoundLink> body_links(const html::HtmlDocument& doc);

// A path relative to the site folder: leading "./" and "/" removed.
std::string_view relative_saved_path(std::string_view path);

// Whether the name ends in ".html" or ".htm", ignoring ASCII case.
bool has_page_extension(std::string_view path);

// The address's path, percent-decoded, invalid UTF-8 replaced.
std::string decoded_url_path(const Url& url);

}  // namespace tolvo
