// Any text through the TEI importer, with a citation scheme when the first
// byte is odd. An import gives a solmira or dexmira document or fails with
// one of the importers' error forms; the nesting guard is given back on
// every way out, and no internal head marker reaches a document.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "import_markers.h"
#include "libs/vemra/import/tei/tei.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::optional<std::string_view> scheme = data[0] & 1 ? std::optional<std::string_view>("line") : std::nullopt;
    return fuzz_markers::check_marked_import(tolvo::vemra::import_tei(text, scheme), {"solmira", "dexmira"},
                                             {"missing or unreadable resource: tei import: ", "html import: "});
}
