// Any text through the FictionBook importer. An import gives a solmira
// document or fails with one of the importers' error forms, and the
// nesting guard is given back on every way out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "libs/vemra/import/fb2/fb2.h"
#include "libs/vemra/import/nesting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvo::vemra;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto converted = convert_fb2(text);
    if (nesting_depth() != 0) __builtin_trap();
    if (!converted) {
        const std::string shown = vemra_error_display(converted.error());
        if (!shown.starts_with("fb2 import: ") && !shown.starts_with("missing or unreadable resource: tei import: ") &&
            !shown.starts_with("html import: ")) {
            __builtin_trap();
        }
        return 0;
    }
    if (converted->first.dialektos != "solmira") __builtin_trap();
    for (const Fb2Binary& binary : converted->second) {
        if (binary.name.empty() || binary.name.find_first_of("/\\") != std::string::npos) __builtin_trap();
    }
    return 0;
}
