// Any text through the HTML importer: a ve-html document or an error of its
// own form; the nesting guard is given back on every way out, and no line
// break marker is left in a document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "import_markers.h"
#include "libs/vemra/import/html/html.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    return fuzz_markers::check_marked_import(tolvo::vemra::import_html(text), {"ve-html"}, {"html import: "});
}
