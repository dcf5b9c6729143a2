// Any bytes through the DOCX importer: with an even first byte the rest as
// a Word package, with an odd one the rest as the main document part of a
// package that also holds notes and relationships made from it, so that
// the body walk sees arbitrary XML. An import gives a solmira document whose
// pictures are named by file names alone, or fails with one of the
// importers' error forms; the nesting guard is given back on every way out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/readers/koine_docx/import.h"
#include "libs/vemra/import/nesting.h"
#include "../tests/unit/support/stored_zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvo::vemra;
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string bytes = (data[0] & 1) == 0 ? rest
                                                 : tolvo::test::stored_zip({{"word/document.xml", rest},
                                                                            {"word/footnotes.xml", rest},
                                                                            {"word/comments.xml", rest},
                                                                            {"word/_rels/document.xml.rels", rest},
                                                                            {"customXml/item1.xml", rest},
                                                                            {"word/media/image1.png", "PNG"}});
    auto parts = import_docx_parts(bytes);
    if (nesting_depth() != 0) __builtin_trap();
    if (!parts) {
        const std::string shown = vemra_error_display(parts.error());
        if (!shown.starts_with("missing or unreadable resource: docx import: ") &&
            !shown.starts_with("missing or unreadable resource: tei import: ") && !shown.starts_with("html import: ")) {
            __builtin_trap();
        }
        return 0;
    }
    if (parts->first.dialektos != "solmira") __builtin_trap();
    for (const MediaFile& file : parts->second) {
        if (file.name.empty() || file.name.find_first_of("/\\") != std::string::npos) __builtin_trap();
    }
    return 0;
}
