// The cmark-gfm parse shared by the prose reader and the HTML rendering.
#pragma once

#include <cmark-gfm.h>

#include <memory>
#include <string_view>

namespace tolvo {

struct CmarkNodeFree {
    void operator()(cmark_node* node) const;
};
using CmarkDocument = std::unique_ptr<cmark_node, CmarkNodeFree>;

// The document with tables, footnotes, strikethrough and task lists on.
CmarkDocument parse_cmark(std::string_view text, int options);

// The extensions parse_cmark attaches, for the renderer.
cmark_llist* cmark_extensions();

}  // namespace tolvo
