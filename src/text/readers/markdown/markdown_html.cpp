#include <cmark-gfm.h>

#include <cstdlib>

#include "text/readers/markdown/cmark_document.h"
#include "text/readers/markdown/markdown.h"

namespace tolvo {

std::string markdown_html(std::string_view text) {
    CmarkDocument document = parse_cmark(text, CMARK_OPT_UNSAFE);
    char* html = cmark_render_html(document.get(), CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES, cmark_extensions());
    std::string page(html);
    cmark_get_default_mem_allocator()->free(html);
    return page;
}

}  // namespace tolvo
