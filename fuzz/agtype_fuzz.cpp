// The agtype reader over arbitrary text: a text that reads must write back as
// compact JSON that reads, as agtype again, to the same text, and the
// readers of vertices and edges must take whatever it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/json/reply.h"
#include "graph/age/agtype.h"
#include "graph/cypher/json_values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = tolvo::age::parse_agtype(text);
    if (!value) return 0;
    const std::string compact = tolvo::json::compact_json(*value);
    const auto again = tolvo::age::parse_agtype(compact);
    if (!again || tolvo::json::compact_json(*again) != compact) std::abort();
    (void)tolvo::age::agtype_id(*value);
    (void)tolvo::age::agtype_label(*value);
    (void)tolvo::age::agtype_properties(*value);
    (void)tolvo::cypher::json_result_value(*value);
    return 0;
}
