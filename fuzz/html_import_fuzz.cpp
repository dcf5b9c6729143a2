// Any text through the HTML importer: a ve-html document or an error of its
// own form; the nesting guard is given back on every way out, and no line
// break marker is left in a document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "import_markers.h"
#include "libs/vemra/import/html/html.h"
#include "libs/vemra/import/nesting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvo::vemra;
    auto document = import_html(std::string_view(reinterpret_cast<const char*>(data), size));
    if (nesting_depth() != 0) __builtin_trap();
    if (!document) {
        if (!vemra_error_display(document.error()).starts_with("html import: ")) __builtin_trap();
        return 0;
    }
    if (document->dialektos != "ve-html" || fuzz_markers::holds_marker(document->blocks)) __builtin_trap();
    return 0;
}
