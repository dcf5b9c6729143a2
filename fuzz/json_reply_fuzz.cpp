// The reader of remote services' JSON replies over arbitrary bytes: a value
// that reads must write back as compact JSON that reads to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/json/reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = tolvo::json::read_reply(text);
    if (!value) return 0;
    const std::string compact = tolvo::json::compact_json(*value);
    const auto again = tolvo::json::read_reply(compact);
    if (!again || tolvo::json::compact_json(*again) != compact) std::abort();
    (void)tolvo::json::at_pointer(*value, "/results/0/data");
    return 0;
}
