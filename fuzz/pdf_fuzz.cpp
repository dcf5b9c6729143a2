// PDF files through both readers: the object tree (every node asked for its
// locator, value, properties, metadata, links and backlinks) and the text
// reader behind `text:` (outline sections, pages and lines). A file either
// opens or is refused as "not a PDF: ...".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "formats/pdf/adapter.h"
#include "text/readers/pdf/pdf_text.h"

namespace {

template <typename Reader, typename Ask>
void walk(const Reader& reader, Ask ask) {
    std::vector<tolvo::NodeId> pending{reader.root()};
    while (!pending.empty()) {
        const tolvo::NodeId node = pending.back();
        pending.pop_back();
        ask(node);
        (void)reader.name(node);
        (void)reader.default_value(node);
        (void)reader.properties(node);
        for (const tolvo::NodeId child : reader.children(node)) {
            if (reader.parent(child) != node) std::abort();
            pending.push_back(child);
        }
    }
}

template <typename Opened>
bool refused_soundly(const Opened& opened) {
    return opened || opened.error().starts_with("not a PDF: ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto tree = tolvo::PdfAdapter::open(bytes);
    if (!refused_soundly(tree)) std::abort();
    if (tree) {
        walk(*tree, [&](tolvo::NodeId node) {
            (void)tree->locator(node);
            (void)tree->metadata(node, "stream-length");
            for (const tolvo::Link& link : tree->links(node))
                if (link.node >= tree->nodes().size()) std::abort();
            (void)tree->backlinks(node);
        });
    }
    auto text = tolvo::PdfText::open(bytes);
    if (!refused_soundly(text)) std::abort();
    if (text) {
        walk(*text, [&](tolvo::NodeId node) {
            (void)text->locator(node);
            for (const char* key : {"page", "level", "x", "y"}) (void)text->metadata(node, key);
        });
    }
    return 0;
}
