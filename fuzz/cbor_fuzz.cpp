// CBOR bytes into the node arena, in the plain and the member-key form: a
// tree whose every node answers, or the decoder's description of the fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/cbor/adapter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (bool json2 : {false, true}) {
        auto adapter = tolvo::CborAdapter::open(bytes, json2);
        if (!adapter) continue;
        for (tolvo::NodeId node = 0; adapter->contains(node); ++node) {
            (void)adapter->locator(node);
            (void)adapter->properties(node);
            (void)adapter->default_value(node);
            (void)adapter->metadata(node, "length");
        }
    }
    return 0;
}
