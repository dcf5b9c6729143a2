// JSON Lines texts into the node arena, in both dialects.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/json/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool json2 : {false, true}) {
        auto doc = tolvo::json::read_json_lines(text, json2);
        if (!doc) (void)doc.error().text();
    }
    return 0;
}
