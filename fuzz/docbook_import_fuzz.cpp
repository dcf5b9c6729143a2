// Any text through the DocBook importer: a ve-docbook document or one of the
// importers' error forms; the nesting guard is given back on every way out,
// and no title marker is left in a document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "import_markers.h"
#include "libs/vemra/import/docbook/docbook.h"
#include "libs/vemra/import/nesting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvo::vemra;
    auto document = import_docbook(std::string_view(reinterpret_cast<const char*>(data), size));
    if (nesting_depth() != 0) __builtin_trap();
    if (!document) {
        const std::string shown = vemra_error_display(document.error());
        if (!shown.starts_with("missing or unreadable resource: ") && !shown.starts_with("html import: ")) {
            __builtin_trap();
        }
        return 0;
    }
    if (document->dialektos != "ve-docbook" || fuzz_markers::holds_marker(document->blocks)) __builtin_trap();
    return 0;
}
