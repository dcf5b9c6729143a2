// The Word reader over arbitrary bytes: as a whole package, and as the text
// of each part (body, notes, styles, numbering, relationships, sources).
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/readers/docx/parts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvo::docx;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)tolvo::read_docx_text(bytes, std::nullopt);
    const StyleTable styles = read_docx_styles(bytes);
    const NumberingTables numbering = read_docx_numbering(bytes);
    const RelationshipTable relationships = read_relationships(bytes);
    if (auto blocks = read_docx_body(bytes, "word/document.xml", styles, numbering, relationships)) {
        (void)read_docx_notes(bytes, "word/footnotes.xml", "w:footnote", 0, *blocks);
        (void)tolvo::TextModel::build(std::move(*blocks));
    }
    (void)read_docx_bibliography(bytes);
    return 0;
}
