// The DjVu text reader over arbitrary bytes: a document opens or is refused
// with the decoder's message, and every node of an opened one answers its
// text, properties, metadata and locator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/readers/djvu/djvu_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A compressed text chunk that declares no text makes libdjvulibre write
    // through a null pointer, and nothing before the library's own decoding
    // can tell (see the README). Compressed chunks are read here as
    // uncompressed ones instead, whose empty text the reader does catch; the
    // library's text and zone decoding stays under the fuzzer that way.
    std::string copy(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = copy.find("TXTz"); at != std::string::npos; at = copy.find("TXTz", at + 4))
        copy[at + 3] = 'a';
    const std::string_view bytes(copy);
    std::expected<tolvo::DjvuText, std::string> text = tolvo::DjvuText::read(bytes, "fuzz");
    if (!text) {
        if (!text.error().starts_with("not a DjVu document: ")) std::abort();
        return 0;
    }
    std::vector<tolvo::NodeId> pending{text->root()};
    while (!pending.empty()) {
        const tolvo::NodeId node = pending.back();
        pending.pop_back();
        (void)text->default_value(node);
        (void)text->properties(node);
        (void)text->property(node, "lemma");
        for (const char* key : {"n-pages", "text-layer", "level", "page", "width", "height", "dpi", "x", "y"})
            (void)text->metadata(node, key);
        (void)text->locator(node);
        for (const tolvo::NodeId child : text->children(node)) {
            if (text->parent(child) != node) std::abort();
            pending.push_back(child);
        }
    }
    return 0;
}
