#include "text/readers/markdown/cmark_document.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <array>
#include <mutex>

namespace tolvo {

namespace {

constexpr std::array<const char*, 3> kExtensions{"table", "strikethrough", "tasklist"};

struct Registered {
    cmark_llist* list = nullptr;
};

// The library's registry is global: it is filled once, on first use.
const Registered& registered() {
    static std::once_flag once;
    static Registered r;
    std::call_once(once, [] {
        cmark_gfm_core_extensions_ensure_registered();
        for (const char* name : kExtensions) {
            if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
                r.list = cmark_llist_append(cmark_get_default_mem_allocator(), r.list, ext);
        }
    });
    return r;
}

}  // namespace

cmark_llist* cmark_extensions() { return registered().list; }

// The library reads inlines with one table of special characters for the
// whole process: each parse marks its extensions' characters (strikethrough's
// "~") there when it starts reading inlines and clears them when it is done,
// so a parse finishing on one thread would unmark them under another still
// reading. Parses read their blocks at once; their inlines one at a time.
std::mutex& inline_pass() {
    static std::mutex mutex;
    return mutex;
}

CmarkDocument parse_cmark(std::string_view text, int options, std::string_view appended) {
    auto pool = std::make_unique<CmarkPool>();
    const CmarkPool::Use in_pool(*pool);
    cmark_parser* parser = cmark_parser_new_with_mem(options | CMARK_OPT_FOOTNOTES, CmarkPool::allocator());
    for (cmark_llist* item = cmark_extensions(); item != nullptr; item = item->next)
        cmark_parser_attach_syntax_extension(parser, static_cast<cmark_syntax_extension*>(item->data));
    cmark_parser_feed(parser, text.data(), text.size());
    if (!appended.empty()) cmark_parser_feed(parser, appended.data(), appended.size());
    cmark_node* root = nullptr;
    {
        const std::lock_guard<std::mutex> alone(inline_pass());
        root = cmark_parser_finish(parser);
    }
    cmark_parser_free(parser);
    return CmarkDocument(std::move(pool), root);
}

}  // namespace tolvo
