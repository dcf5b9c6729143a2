// Any text through the JATS importer: a solmira document or one of the
// importers' error forms; the nesting guard is given back on every way out,
// and no title marker is left in a document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "import_markers.h"
#include "libs/vemra/import/jats/jats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    return fuzz_markers::check_marked_import(tolvo::vemra::import_jats(text), {"solmira"},
                                             {"missing or unreadable resource: ", "html import: "});
}
