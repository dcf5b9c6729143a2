// A page's text zones as nodes: columns, regions, paragraphs and lines,
// with the words of a line folded into its text.
#pragma once

#include <cstdint>
#include <vector>

#include <libdjvu/miniexp.h>

#include "text/readers/djvu/djvu_text.h"

namespace tolvo::djvu {

// Adds the zones of a page's text (the decoder's page zone) under `parent`.
// Whether the page's text holds anything but white space.
bool add_text_zones(std::vector<DjvuTextNode>& nodes, miniexp_t page_text, std::uint32_t page, NodeId parent);

}  // namespace tolvo::djvu
