// YAML texts through libfyaml's events into the value tree.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/yaml/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = tolvo::yaml::read_yaml(text);
    if (!value) (void)value.error().text();
    return 0;
}
