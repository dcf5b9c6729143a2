// Any text through the BibTeX importer. It imports or fails with a bibtex
// import error; an imported document is a list of entry sims, each with its
// type as its one genos and field sims of one paragraph each, and kanonizes
// under refmira.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "libs/vemra/dialektos/resolve.h"
#include "libs/vemra/import/bibtex/bibtex.h"
#include "libs/vemra/kanonizo/kanonize.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvo::vemra;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto document = import_bibtex(text);
    if (!document) {
        if (!vemra_error_display(document.error()).starts_with("missing or unreadable resource: bibtex import: ")) {
            __builtin_trap();
        }
        return 0;
    }
    for (const ParaNode& block : document->blocks) {
        const auto* entry = block.node.get_if<para::SimBlock>();
        if (!entry || entry->sim != "&" || entry->genoses().size() != 1 || entry->lemma().size() != 1) __builtin_trap();
        for (const ParaNode& child : entry->grammata) {
            const auto* field = child.node.get_if<para::SimBlock>();
            if (!field || field->sim != ":" || field->grammata.size() != 1) __builtin_trap();
        }
    }
    static const auto dialektos = resolve_dialektos_in(MemorySource{}, "refmira");
    if (!dialektos || document->dialektos != "refmira") __builtin_trap();
    if (!kanonize_document(*document, *dialektos, "/nonexistent")) __builtin_trap();
    return 0;
}
