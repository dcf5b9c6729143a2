// The draft loop of `TextModel::build`, fed one draft at a time so that a
// reader may stream its drafts instead of holding them all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/model/model.h"

namespace tolvo {

// The note pass: callouts matched to the note bodies they call.
void resolve_note_callouts(std::vector<TextBlock>& blocks);

class TextModelBuilder {
public:
    TextModelBuilder();
    void add(DraftBlock&& draft);
    void reserve_text(std::size_t bytes) { model_.reserve_text(bytes); }
    void reserve_blocks(std::size_t count) { model_.reserve_blocks(count); }
    // Runs the finishing passes and hands over the model.
    TextModel finish() &&;

private:
    struct SpanHost {
        BlockIndex block;
        std::string_view text;
    };
    std::optional<SpanHost> span_host() const;
    void on(draft::Heading& d);
    void on(draft::Paragraph& d);
    void on(draft::Speech& d);
    void on(draft::DialogueLine& d);
    void on(draft::Span& d);
    void on(draft::HiddenSpan& d);
    void on(draft::Milestone& d);
    void on(draft::Attrs& d);
    void on(draft::Analysis& d);
    void on(draft::SentenceMark& d);
    void on(draft::Character& d);
    void on(draft::Classes& d);
    void on(draft::Text& d);
    void on(draft::Open& d);
    void on(draft::Close& d);
    void on(draft::Verbatim& d);
    void on(draft::Callout& d);
    void on(draft::IndexMark& d);
    void on(draft::Ref& d);
    void on(draft::Anchor& d);
    void on(draft::Cit& d);
    void on(draft::Bib& d);
    void on(draft::Id& d);
    void on(draft::Verse& d);
    void on(draft::Table& d);
    // A table under `parent`, and the tables nested in its cells under their cells.
    void add_table(draft::Table& d, BlockIndex parent);
    void add_callout(draft::Callout& d, BlockIndex parent);
    void add_ref(draft::Ref& d, BlockIndex parent);
    void on(draft::Strophe& d);
    void on(draft::VerseLine& d);
    // A line of verse under the strophe, numbered `ord` and of class `cls` when it has one; none
    // for a blank line unless it is `kept`.
    std::optional<BlockIndex> add_stichos(BlockIndex strophe, std::string_view text, std::uint64_t ord, std::string cls,
                                          bool kept = false);

    BlockIndex current_parent() const;
    BlockIndex current_block_or_root() const { return current_block_ != kNoBlock ? current_block_ : 0; }
    BlockIndex push(TextBlockKind kind, BlockIndex parent) { return model_.push_block(kind, parent); }
    BlockIndex span_parent(BlockIndex host, std::uint32_t start, std::uint32_t end, bool point) const;
    void append_to_own_text(BlockIndex b, std::string_view text);

    TextModel model_;
    std::vector<BlockIndex> sections_;
    std::vector<BlockIndex> containers_;
    BlockIndex current_block_ = kNoBlock;
    BlockIndex current_element_ = kNoBlock;
    // The last draft was a paragraph without text: the callouts right after
    // it are all it holds, and they make it a block.
    bool empty_paragraph_ = false;
    // The last verse, its last stanza and the numbers its stanzas and lines
    // have reached, for a verse given line by line.
    BlockIndex verse_ = kNoBlock;
    BlockIndex strophe_ = kNoBlock;
    std::uint64_t verse_strophes_ = 0;
    std::uint64_t verse_lines_ = 0;
};

}  // namespace tolvo
