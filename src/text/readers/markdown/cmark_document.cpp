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
    const cmark_syntax_extension* strikethrough = nullptr;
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
        r.strikethrough = cmark_find_syntax_extension("strikethrough");
    });
    return r;
}

// The library reads inlines with one table of special characters for the
// whole process: each parse marks its extensions' characters there when it
// starts reading inlines and clears them when it is done, so a parse
// finishing on one thread would unmark them under another still reading.
// Of the extensions only strikethrough has such a character, "~", and a text
// without one reads the same without it: such a parse leaves the table alone
// and reads only its other entries. The parses that mark it read their
// inlines one at a time.
std::mutex& inline_pass() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

cmark_llist* cmark_extensions() { return registered().list; }

CmarkDocument parse_cmark(std::string_view text, int options, std::string_view appended,
                          std::unique_ptr<CmarkPool> pool) {
    if (!pool) pool = std::make_unique<CmarkPool>();
    const CmarkPool::Use in_pool(*pool);
    cmark_parser* parser = cmark_parser_new_with_mem(options | CMARK_OPT_FOOTNOTES, CmarkPool::allocator());
    const bool tildes = text.find('~') != std::string_view::npos || appended.find('~') != std::string_view::npos;
    for (cmark_llist* item = cmark_extensions(); item != nullptr; item = item->next) {
        auto* extension = static_cast<cmark_syntax_extension*>(item->data);
        if (tildes || extension != registered().strikethrough) cmark_parser_attach_syntax_extension(parser, extension);
    }
    cmark_parser_feed(parser, text.data(), text.size());
    if (!appended.empty()) cmark_parser_feed(parser, appended.data(), appended.size());
    cmark_node* root = nullptr;
    if (tildes) {
        const std::lock_guard<std::mutex> alone(inline_pass());
        root = cmark_parser_finish(parser);
    } else {
        root = cmark_parser_finish(parser);
    }
    cmark_parser_free(parser);
    return CmarkDocument(std::move(pool), root);
}

}  // namespace tolvo
