// XML texts into the element arena and into decoded values. A document that parses is asked
// for each node's locator, text and attributes, which must stay inside the arena.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/xml/adapter.h"
#include "formats/xml/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto adapter = tolvo::parse_xml(text);
    if (adapter) {
        const std::size_t nodes = adapter->document().nodes.size();
        for (tolvo::NodeId n = 0; n < nodes && n < 256; ++n) {
            (void)adapter->locator(n);
            (void)adapter->default_value(n);
            for (const std::string& name : adapter->member_names(n)) {
                if (!adapter->property(n, name)) __builtin_trap();
                (void)adapter->resolve(n, name, std::nullopt);
            }
            (void)adapter->traits(n);
            (void)adapter->metadata(n, "local-name");
        }
    }
    (void)tolvo::decode_xml(text);
    return 0;
}
