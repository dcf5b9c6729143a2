#include <cmark-gfm.h>

#include "text/readers/markdown/cmark_document.h"
#include "text/readers/markdown/markdown.h"

namespace tolvo {

std::string markdown_html(std::string_view text) {
    CmarkDocument document = parse_cmark(text, CMARK_OPT_UNSAFE);
    const CmarkPool::Use in_pool = document.use();
    char* html = cmark_render_html(document.get(), CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES, cmark_extensions());
    std::string page(html);
    CmarkPool::allocator()->free(html);
    return page;
}

}  // namespace tolvo
