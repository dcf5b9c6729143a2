// Bolt answers over arbitrary bytes: the first byte sets how many bytes the
// chunk reader is fed at a time, the rest is the stream. Every message that
// decodes must encode and decode again to the same value, and its values go
// through the typed readings and the JSON form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "graph/memgraph/bolt/chunks.h"
#include "graph/memgraph/bolt/json_form.h"
#include "graph/memgraph/bolt/packstream.h"
#include "graph/memgraph/bolt/structures.h"

namespace {

void read_values(const tolvo::bolt::PackValue& value) {
    (void)tolvo::bolt::json_form(value);
    if (const auto node = tolvo::bolt::read_node(value)) (void)tolvo::bolt::json_form(*node->properties);
    if (const auto relationship = tolvo::bolt::read_relationship(value))
        (void)tolvo::bolt::json_form(*relationship->properties);
    for (const tolvo::bolt::PackValue& item : value.items) read_values(item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = data[0] % 64 + 1;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    tolvo::bolt::ChunkReader reader;
    for (std::size_t at = 0; at < stream.size(); at += step) {
        reader.feed(stream.substr(at, step));
        while (std::optional<std::string> message = reader.next()) {
            const auto value = tolvo::bolt::unpack(*message);
            if (!value) continue;
            std::string packed;
            tolvo::bolt::pack(*value, packed);
            const auto again = tolvo::bolt::unpack(packed);
            if (!again || tolvo::bolt::debug_text(*again) != tolvo::bolt::debug_text(*value)) std::abort();
            read_values(*value);
        }
    }
    return 0;
}
