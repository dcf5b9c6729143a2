// Any text through the reStructuredText importer. It imports, or fails with
// one of its own three errors; the nesting count is back at zero either
// way, and an imported document kanonizes under ve-rst.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "libs/vemra/dialektos/resolve.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/rst/rst.h"
#include "libs/vemra/kanonizo/kanonize.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvo::vemra;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto document = import_rst(text);
    if (nesting_depth() != 0) __builtin_trap();
    if (!document) {
        std::string shown = vemra_error_display(document.error());
        if (shown != "rst import: nesting deeper than 64 levels" && !shown.starts_with("rst import: unsupported directive `") &&
            !shown.starts_with("rst import: malformed footnote `")) {
            __builtin_trap();
        }
        return 0;
    }
    static const auto dialektos = resolve_dialektos_in(MemorySource{}, "ve-rst");
    if (!dialektos || document->dialektos != "ve-rst") __builtin_trap();
    if (!kanonize_document(*document, *dialektos, "/nonexistent")) __builtin_trap();
    return 0;
}
