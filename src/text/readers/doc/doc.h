// Word 97-2003 binary documents read into the text model: the compound
// file's WordDocument and table streams, the piece table decoded into one
// sequence of characters, cut into paragraphs and footnotes, with the
// summary information as metadata.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/encoding/encoding.h"
#include "text/model/model.h"
#include "formats/cfb/compound_file.h"

namespace tolvo {

struct DocError {
    enum class Kind : std::uint8_t { Container, NoWordDocument, BadIdent, MissingTableStream, BadPieceTable };
    Kind kind = Kind::Container;
    std::string detail;  // the container's text, the table stream's name or the piece-table detail
    std::uint16_t ident = 0;

    std::string display() const;
};

// What the streams hold, decoded.
struct DocContent {
    std::u32string chars;                   // every piece, in character-position order
    std::vector<std::uint32_t> footnote_bounds;
    // Where the footnote reference marks of the main text stand, one per
    // footnote in the order of the footnote texts; none when the document
    // does not list them.
    std::optional<std::vector<std::uint32_t>> footnote_refs;
    DocumentMeta meta;
    std::uint32_t ccp_text = 0;
    std::uint32_t ccp_ftn = 0;
};

std::expected<TextModel, DocError> read_doc_text(std::string_view bytes);

std::expected<DocContent, DocError> parse_word_document(std::string_view bytes);

// The characters and footnote tables of a WordDocument stream and its table
// stream (the FIB's ident already checked); no metadata.
std::expected<DocContent, DocError> parse_word_streams(std::string_view word, std::string_view table);

std::vector<DraftBlock> layout_doc_text(const DocContent& content);

// A reference mark inside a paragraph: where it stands among the
// paragraph's characters, and the id of its footnote when the document
// pairs marks and footnotes itself.
struct DocMark {
    std::size_t at = 0;
    std::string id;
};

struct CleanParagraph {
    std::string text;
    std::vector<std::pair<std::uint32_t, std::optional<std::string>>> references;  // byte offset, id
};

// One paragraph's characters (without its mark) as text: field
// instructions and control characters dropped, white space collapsed.
// With `marks`, the listed characters are the reference marks; without,
// every auto-numbered mark (0x02) is one.
CleanParagraph clean_doc_paragraph(std::u32string_view chars, const std::vector<DocMark>* marks);

// The 8-bit encoding a language id implies.
const Encoding& doc_encoding_for_lid(std::uint16_t lid);

DocumentMeta read_summary_information(const cfb::CompoundFile& file, const Encoding& fallback);

}  // namespace tolvo
