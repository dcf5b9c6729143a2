#include "text/readers/rtf/rtf.h"

#include "core/text/white_space.h"
#include "text/readers/rtf/reader.h"

namespace tolvo {

std::optional<RtfDrafts> rtf_to_drafts(std::string_view bytes) {
    using namespace rtf;
    if (!bytes.starts_with("{\\rtf")) return std::nullopt;
    RtfReader reader(bytes);
    reader.tokens.next();  // the document's outermost brace
    RtfParagraph paragraph;
    run_document(reader, paragraph);
    // What is left after the last paragraph end is a paragraph only when it holds something: it
    // keeps the last paragraph's properties, and would otherwise make an empty list item.
    if (!trim_white_space(paragraph.text).empty() || !paragraph.pieces.empty() || paragraph.anchor)
        end_paragraph(reader, paragraph);
    close_lists(reader, 0);
    close_quote(reader);
    flush_table(reader);
    RtfDrafts out{std::move(reader.blocks), std::move(reader.meta)};
    for (RtfNote& note : reader.notes) {
        out.blocks.push_back(draft::Open{std::nullopt, container::Note{note.label, false, note.endnote ? std::uint8_t{1} : std::uint8_t{0}}});
        for (DraftBlock& d : note.blocks) out.blocks.push_back(std::move(d));
        out.blocks.push_back(draft::Close{});
    }
    return out;
}

std::expected<TextModel, NotRtfError> read_rtf_text(std::string_view bytes) {
    std::optional<RtfDrafts> drafts = rtf_to_drafts(bytes);
    if (!drafts) return std::unexpected(NotRtfError{});
    TextModel model = TextModel::build(std::move(drafts->blocks));
    model.set_meta(std::move(drafts->meta));
    return model;
}

}  // namespace tolvo
