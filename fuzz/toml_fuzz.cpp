// TOML texts into the value tree in document order.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/toml/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = tolvo::toml::read_toml(text);
    if (!value) (void)value.error().text();
    return 0;
}
