// PDF files into the object tree: a tree or a "not a PDF: " refusal, with
// every node's locator and links readable.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/pdf/adapter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto adapter = tolvo::PdfAdapter::open(bytes);
    if (!adapter) return 0;
    for (tolvo::NodeId node = 0; node < adapter->nodes().size(); ++node) {
        (void)adapter->locator(node);
        (void)adapter->backlinks(node);
    }
    return 0;
}
