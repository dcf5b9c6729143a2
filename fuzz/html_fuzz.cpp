// HTML texts into the element arena: every text parses. Each node is asked for its text and
// locator, which must stay inside the arena, and each attribute for its value and references.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/html/adapter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tolvo::HtmlAdapter adapter = tolvo::parse_html(text);
    const std::size_t nodes = adapter.document().nodes.size();
    if (nodes < 4) __builtin_trap();  // the document, html, head and body are always there
    for (tolvo::NodeId n = 0; n < nodes; ++n) {
        (void)adapter.locator(n);
        if (!adapter.default_value(n)) __builtin_trap();
        for (const std::string& name : adapter.member_names(n)) {
            if (!adapter.property(n, name)) __builtin_trap();
            (void)adapter.resolve(n, name, std::nullopt);
            (void)adapter.resolve_all(n, name, std::nullopt);
        }
        (void)adapter.traits(n);
        (void)adapter.metadata(n, "classes");
    }
    return 0;
}
