// Any text through the Markdown importer. It imports, or fails only with the
// nesting error; the nesting count is back at zero either way, and an
// imported document kanonizes under ve-markdown, or fails there only with the
// kanonizer's nesting error: inline spans take no level of the importer's
// guard, so spans under the deepest quotes it imports can pass 64 levels.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "libs/vemra/dialektos/resolve.h"
#include "libs/vemra/import/markdown/markdown.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/kanonizo/kanonize.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvo::vemra;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto document = import_markdown(text);
    if (nesting_depth() != 0) __builtin_trap();
    if (!document) {
        if (vemra_error_display(document.error()) != "markdown import: nesting deeper than 64 levels") __builtin_trap();
        return 0;
    }
    static const auto dialektos = resolve_dialektos_in(MemorySource{}, "ve-markdown");
    if (!dialektos || document->dialektos != "ve-markdown") __builtin_trap();
    auto kanonized = kanonize_document(*document, *dialektos, "/nonexistent");
    if (!kanonized && vemra_error_display(kanonized.error()) != "nesting deeper than 64 levels") __builtin_trap();
    return 0;
}
